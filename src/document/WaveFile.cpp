/*
 * Implements the single audio document: each entry point stores its range and parameters in the
 * public fields, then starts one worker thread (CThread) whose routine RunRoutine hands to the
 * operation modules. OperationDone then finishes on the GUI thread: it sets Ready, Modified and
 * SourceName, writes the recovery record and emits the signals. Undo and Redo move store names
 * between the two stacks and reopen the store, then run the index operation, which reuses a cached
 * index or rebuilds it. A failed rebuild takes the move back. Worker code reaches GUI-only state
 * through RunOnGuiThread, a queued call it waits on that the destructor can release.
 */
#include "document/WaveFile.h"

#include "document/DocumentRecovery.h"
#include "document/DocumentWorkspaces.h"
#include "document/EditOperations.h"
#include "document/ConversionOperations.h"
#include "document/EffectOperations.h"
#include "core/EngineError.h"
#include "document/HistoryDeleter.h"
#include "document/IndexCache.h"
#include "core/IndexScan.h"
#include "core/LargeFile.h"
#include "document/LoudnessOperations.h"
#include "document/OpenOperation.h"
#include "audio/OpeningPeaks.h"
#include "core/PlayGate.h"
#include "document/RecoveryScan.h"
#include "document/SaveOperation.h"
#include "document/WorkerThread.h"
#include "document/Workspace.h"
#include "document/TempoOperations.h"
#include "document/NoiseOperations.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace {

// Samples per read of the index rebuild (256 KiB): large reads keep the per-call cost low.
constexpr uint32_t ReadPieceSamples = 131072;
// Stack size given to every worker thread through setStackSize in RunOperation.
constexpr int WorkerStackBytes = 4194304;

} // namespace

// Refuses a reopened store whose header cannot be trusted: channels and rate must lie within the
// limits. RiffSize must be at least 36, because SetHeader subtracts 36 from it. The samples the
// header claims must not exceed the samples the file holds.
bool Twavefile::usableStore(const TLargeFile &Store, const TWaveHeader &Header)
{
    const bool formatUsable = Header.nChannels >= 1 && Header.nChannels <= MaxChannels
        && Header.nSamplesPerSec >= 1 && Header.nSamplesPerSec <= MaxSampleRate;
    const int64_t bytes = Store.Kind().bytes();
    // The file's size as header plus the samples it holds; for example, 1000 stored 16-bit samples
    // give 44 + 1000 * 2 = 2044 bytes.
    const int64_t fileBytes = 44 + Store.Count() * bytes;
    return formatUsable && Header.RiffSize >= 36
        && StoreDataBytes(Header, fileBytes) / bytes <= Store.Count();
}

Twavefile::Twavefile(QObject *parent)
    : QObject(parent),
      PlayGate(std::make_unique<TPlayGate>()),
      TempFolder(TWorkspace::DefaultFolder())
{
    // Both helpers exist from construction on: Close, the destructor and every history step use
    // them without checking for null.
    m_indexCache = std::make_unique<TIndexCache>();
    m_workspaces = std::make_unique<TDocumentWorkspaces>();
}

Twavefile::~Twavefile()
{
    // A running worker is stopped first: the cancel flag ends its loops at the next check.
    // m_abandoned makes a pending or later RunOnGuiThread throw EAbort instead of waiting forever.
    // Only then is the thread joined and deleted.
    if (m_running) {
        // The worker may be waiting for this thread or for the play gate: release it first.
        CancelRequested = true;
        {
            std::lock_guard lock(m_callMutex);
            m_abandoned = true;
        }
        m_callCv.notify_all();
        m_running->wait();
        delete m_running;
        m_running = nullptr;
    }
    // The stores are released before the history files are dealt with, so no open store still
    // refers to a file about to be deleted.
    PlayGate.reset();
    Index.clear();
    IndexedStore.clear();
    Output.reset();
    Store.reset();
    // Set by KeepUnsavedForRecovery: the names are popped without deleting their files and the
    // workspaces are kept, so the next start can offer them.
    if (m_keepFiles) {
        // The history's files stay with their workspace: the stacks forget them unread.
        while (!UndoStack.IsEmpty())
            UndoStack.Pop();
        while (!RedoStack.IsEmpty())
            RedoStack.Pop();
        m_workspaces->KeepAll();
        return;
    }
    RedoStack.Clear(StoreName);
    UndoStack.Clear(StoreName);
    // The workspaces go with everything still in them, the current store included.
    m_workspaces->Clear();
}

// ---- Entry points ----

void Twavefile::Open(const QString &FileName)
{
    if (Busy)
        return;
    SourceName = FileName;
    // Made before the worker starts, so the view can draw the peaks decoded so far while the open
    // runs.
    Opening = std::make_unique<TOpeningPeaks>();
    startOperation(TOperation::Open);
}

void Twavefile::Close()
{
    if (Busy)
        return;
    Ready = false;
    Store.reset();
    Output.reset();
    SourceName.clear();
    Tags = {};
    Metadata.Clear();
    // Taken before the clear so that OnMarkers is emitted only when there was a list to empty.
    const bool hadMarkers = !Markers.IsEmpty();
    Markers.Clear();
    Modified = false;
    RedoStack.Clear();
    UndoStack.Clear();
    // The current store is not in either stack, so it is removed on its own after the stacks are
    // cleared.
    THistoryDeleter::Remove(StoreName);
    StoreName.clear();
    // Without a document the fields say so: nothing may divide by a stale format or read
    // frames that no longer exist.
    Header = TWaveHeader{};
    DataSize = 0;
    Channels = 0;
    SampleRate = 0;
    Samples = 0;
    Duration = 0.0;
    Unsupported = false;
    Index.clear();
    IndexedStore.clear();
    m_indexCache->Clear();
    std::fill(std::begin(Peaks), std::end(Peaks), 0);
    MaxPeak = 0;
    MaxLevel = -90;
    // Writes the emptied state into the workspace record, so a later start offers nothing for this
    // document.
    RecordState();
    if (hadMarkers)
        emit OnMarkers();
}

bool Twavefile::Save()
{
    // The whole document, frames 0 to Samples, to its own name; OperationDone clears Modified on
    // success.
    return startSave(SourceName, 0, Samples, TSaveKind::Whole);
}

bool Twavefile::SaveAs(const QString &FileName)
{
    return startSave(FileName, 0, Samples, TSaveKind::WholeRenamed);
}

bool Twavefile::SaveRange(const QString &FileName, int64_t Start, int64_t Stop)
{
    return startSave(FileName, Start, Stop, TSaveKind::Part);
}

bool Twavefile::startSave(const QString &FileName, int64_t Start, int64_t Stop, TSaveKind Kind)
{
    if (Busy)
        return false;
    // These fields are read by SaveOperation through *this; m_saveKind is read again by
    // OperationDone to decide on Modified and the new name.
    TargetName = FileName;
    RangeStart = Start;
    RangeStop = Stop;
    m_saveKind = Kind;
    return SaveOperation::Start(*this);
}

// Each range entry point leaves the Busy check and the storing of the range to startRange; the
// overloads without a range below use frames 0 to Samples.
void Twavefile::Cut(int64_t Start, int64_t Stop) { startRange(TOperation::Cut, Start, Stop); }
void Twavefile::Copy(int64_t Start, int64_t Stop) { startRange(TOperation::Copy, Start, Stop); }
void Twavefile::Delete(int64_t Start, int64_t Stop) { startRange(TOperation::Delete, Start, Stop); }
void Twavefile::FadeIn(int64_t Start, int64_t Stop) { startRange(TOperation::FadeIn, Start, Stop); }
void Twavefile::FadeOut(int64_t Start, int64_t Stop) { startRange(TOperation::FadeOut, Start, Stop); }
void Twavefile::Reverse() { Reverse(0, Samples); }
void Twavefile::Reverse(int64_t Start, int64_t Stop) { startRange(TOperation::Reverse, Start, Stop); }
void Twavefile::Invert() { Invert(0, Samples); }
void Twavefile::Invert(int64_t Start, int64_t Stop) { startRange(TOperation::Invert, Start, Stop); }

void Twavefile::Paste(int64_t Position)
{
    if (Busy)
        return;
    // Only RangeStart is used, as the insertion position; RangeStop keeps whatever it held.
    RangeStart = Position;
    startOperation(TOperation::Paste);
}

void Twavefile::InsertSilence(int64_t Position, int64_t Frames)
{
    // Zero frames are passed on; only a negative length is refused here.
    if (Busy || Frames < 0)
        return;
    RangeStart = Position;
    SilenceLength = Frames;
    startOperation(TOperation::InsertSilence);
}

void Twavefile::Normalize(int Percent)
{
    Normalize(Percent, 0, Samples);
}

void Twavefile::Normalize(int Percent, int64_t Start, int64_t Stop)
{
    if (Busy)
        return;
    NormLevel = Percent;
    startRange(TOperation::Normalize, Start, Stop);
}

void Twavefile::Amplify(int Percent, int64_t Start, int64_t Stop)
{
    if (Busy)
        return;
    // The percentage is held in Factor for EffectOperations::Amplify.
    Factor = static_cast<uint32_t>(Percent);
    startRange(TOperation::Amplify, Start, Stop);
}

void Twavefile::MeasureLoudness(int64_t Start, int64_t Stop)
{
    startRange(TOperation::MeasureLoudness, Start, Stop);
}

void Twavefile::NormalizeLoudness(double Target, double Ceiling, int64_t Start, int64_t Stop)
{
    if (Busy)
        return;
    // Params holds one parameter type at a time; ParamsOf in the routine throws when the type it
    // expects is not the one stored here.
    Params = TLoudnessParams{Target, Ceiling};
    startRange(TOperation::NormalizeLoudness, Start, Stop);
}

void Twavefile::RunEffect(std::function<void(Twavefile &)> Routine, int64_t Start, int64_t Stop)
{
    if (Busy)
        return;
    Params = TEffectParams{std::move(Routine)};
    startRange(TOperation::RunEffect, Start, Stop);
}

void Twavefile::Resample(uint32_t Rate, int Quality)
{
    if (Busy)
        return;
    Params = TResampleParams{Rate, Quality};
    startOperation(TOperation::Resample);
}

void Twavefile::ChangeChannels(int Count, bool Normalized)
{
    if (Busy)
        return;
    Params = TChannelParams{Count, Normalized};
    startOperation(TOperation::ChangeChannels);
}

void Twavefile::ChangeTempo(const TStretchSettings &Settings, int64_t Start, int64_t Stop)
{
    if (Busy)
        return;
    Params = Settings;
    startRange(TOperation::ChangeTempo, Start, Stop);
}

void Twavefile::ChangeSpeed(double Ratio, int64_t Start, int64_t Stop)
{
    if (Busy)
        return;
    Params = TSpeedParams{Ratio};
    startRange(TOperation::ChangeSpeed, Start, Stop);
}

void Twavefile::ReduceNoise(const TNoiseReductionSettings &Settings, int64_t Start, int64_t Stop)
{
    if (Busy)
        return;
    Params = Settings;
    startRange(TOperation::ReduceNoise, Start, Stop);
}

void Twavefile::LearnNoiseProfile(int64_t Start, int64_t Stop)
{
    startRange(TOperation::LearnNoiseProfile, Start, Stop);
}

bool Twavefile::ExportRegions(const TExportSettings &Settings, QString *Problem)
{
    return ExportOperation::Start(*this, Settings, Problem);
}

void Twavefile::startRange(TOperation Code, int64_t Start, int64_t Stop)
{
    // Checked again so that a refused call does not overwrite the range of the operation still
    // running.
    if (Busy)
        return;
    RangeStart = Start;
    RangeStop = Stop;
    startOperation(Code);
}

void Twavefile::startOperation(TOperation Code)
{
    if (Busy)
        return;
    Operation = Code;
    RunOperation();
}

// ---- History ----

void Twavefile::Undo()
{
    if (Busy)
        return;
    // A tag or marker step lying above the store steps is undone on its own, without any store
    // change; with neither kind of step nothing happens.
    if (takeMetadataStep(false) || UndoStack.IsEmpty())
        return;
    // The current store's markers are saved under its name before it moves onto the redo stack, so
    // Redo can bring them back.
    Metadata.KeepMarkers(StoreName, Markers);
    RedoStack.Push(StoreName);
    StoreName = UndoStack.Pop();
    // Throws (after going back) when the previous store cannot be opened; otherwise starts the
    // index operation.
    restoreHistoryState(UndoStack, RedoStack);
}

void Twavefile::Redo()
{
    if (Busy)
        return;
    if (takeMetadataStep(true) || RedoStack.IsEmpty())
        return;
    Store.reset();
    Metadata.KeepMarkers(StoreName, Markers);
    UndoStack.Push(StoreName);
    StoreName = RedoStack.Pop();
    restoreHistoryState(RedoStack, UndoStack);
}

bool Twavefile::SetTags(const TAudioTags &NewTags)
{
    if (Busy || !Ready || NewTags == Tags)
        return false;
    // The old tags and markers are recorded as the step's Before state before they are replaced.
    metadataChanged({Tags, Markers});
    Tags = NewTags;
    NotifyAction();
    RecordState();
    return true;
}

bool Twavefile::SetMarkers(const TMarkerList &NewMarkers)
{
    if (Busy || !Ready || NewMarkers == Markers)
        return false;
    metadataChanged({Tags, Markers});
    Markers = NewMarkers;
    NotifyAction();
    RecordState();
    emit OnMarkers();
    return true;
}

void Twavefile::metadataChanged(const TMetadata &Before)
{
    // The undo stack's depth fixes where this step lies among the store steps, which
    // takeMetadataStep later compares against.
    Metadata.Changed(Before, UndoStack.Names().size());
    // A new step makes the stored redo states unreachable, so their files are deleted.
    RedoStack.Clear(StoreName);
    Modified = true;
}

bool Twavefile::takeMetadataStep(bool Redo)
{
    TMetadata current{Tags, Markers};
    const qsizetype depth = UndoStack.Names().size();
    // On success Metadata has written the state to restore into current; otherwise a store step is
    // next and the caller handles it.
    if (!(Redo ? Metadata.Redo(current, depth) : Metadata.Undo(current, depth)))
        return false;
    // Compared before the move so OnMarkers is emitted only when the markers really differ.
    const bool markersChanged = current.Markers != Markers;
    Tags = std::move(current.Tags);
    Markers = std::move(current.Markers);
    Modified = true;
    NotifyAction();
    RecordState();
    if (markersChanged)
        emit OnMarkers();
    return true;
}

void Twavefile::restoreStoreMarkers()
{
    // The markers kept for this store by KeepMarkers; an unchanged list emits nothing.
    TMarkerList markers = Metadata.MarkersOf(StoreName);
    if (markers == Markers)
        return;
    Markers = std::move(markers);
    emit OnMarkers();
}

void Twavefile::ChangeMarkers(const std::function<void(TMarkerList &)> &Change, const QString &KeepFor)
{
    // The lambda captures by reference, which holds because RunOnGuiThread waits until it has run;
    // OnMarkers is left to OperationDone through m_markersChanged.
    RunOnGuiThread([&] {
        if (!KeepFor.isEmpty())
            Metadata.KeepMarkers(KeepFor, Markers);
        TMarkerList changed = Markers;
        // An empty Change leaves the copy unchanged, so nothing is marked.
        if (Change)
            Change(changed);
        if (changed != Markers) {
            Markers = std::move(changed);
            m_markersChanged = true;
        }
    });
}

void Twavefile::restoreHistoryState(TStack &From, TStack &To)
{
    // Trace for Undo (From = UndoStack, To = RedoStack): Undo already pushed the old current name
    // onto Redo and popped the new one from Undo. On failure the new name goes back onto Undo and
    // the old one is popped from Redo and reopened.
    try {
        openCurrentStore();
    } catch (...) {
        // Go back to the state that was current, so the document and the stacks stay whole;
        // the damaged file stays in its history for a later attempt.
        From.Push(StoreName);
        StoreName = To.Pop();
        try {
            openCurrentStore();
        } catch (...) {
            // The old state cannot be reopened either: the document is no longer Ready.
            Ready = false;
        }
        // The original error goes to the caller of Undo or Redo.
        throw;
    }
    restoreStoreMarkers();
    // Kept until OperationDone, which takes the move back when the index build fails or is
    // cancelled.
    m_pendingMove = HistoryMove{&From, &To};
    Operation = TOperation::BuildIndex;
    RunOperation();
    NotifyAction();
}

void Twavefile::revertHistoryMove()
{
    // The same swap as the failure path in restoreHistoryState, done after the index build has
    // failed.
    const HistoryMove move = *std::exchange(m_pendingMove, std::nullopt);
    // The index of the previous state is still in place: only a complete build replaces it.
    move.from->Push(StoreName);
    StoreName = move.to->Pop();
    try {
        openCurrentStore();
    } catch (...) {
        Ready = false;
    }
    restoreStoreMarkers();
    NotifyAction();
}

void Twavefile::openCurrentStore()
{
    // The previous store is released before StoreName is opened.
    Store.reset();
    Store = std::make_unique<TLargeFile>(StoreName, false, 0);
    TWaveHeader header;
    Store->ReadHeader(&header);
    // A history file damaged outside the program: refused before its format divides anything.
    if (!usableStore(*Store, header)) {
        Store.reset();
        throw EngineError(QCoreApplication::translate("Twavefile", "The history file %1 is damaged.")
                              .arg(StoreName));
    }
    SetHeader(header);
}

void Twavefile::PushUndo()
{
    // The current store name becomes the newest undo entry; the redo history is then dropped as
    // for any new state.
    UndoStack.Push(StoreName);
    MarkChanged();
    NotifyAction();
}

void Twavefile::MarkChanged()
{
    RedoStack.Clear(StoreName);
    Metadata.ClearRedo();
    Modified = true;
}

// ---- The operation worker ----

void Twavefile::RunOperation()
{
    if (Busy)
        return;
    // Busy is set before the checks and cleared when they refuse, so nothing else can start in
    // between.
    Busy = true;
    ErrorText.clear();
    Note.clear();
    Succeeded = true;
    CancelRequested = false;
    m_cancelSeen = false;
    m_markersChanged = false;
    // Every operation but opening works on the current store: without one nothing starts.
    if (Operation < TOperation::BuildIndex || Operation > LastOperation
        || (Operation != TOperation::Open && !Store)) {
        Busy = false;
        return;
    }
    auto *thread = new CThread(this, Operation);
    thread->setStackSize(WorkerStackBytes);
    // Worker keeps pointing at this thread after it ends, while m_running is cleared in the
    // finished handler.
    Worker = thread;
    m_running = thread;
    // Connected with this as context, so the handler runs on the document's thread. wait() makes
    // sure run has returned before the result code is read and the thread is scheduled for
    // deletion.
    connect(thread, &QThread::finished, this, [this, thread] {
        thread->wait();
        const int result = thread->ResultCode();
        m_running = nullptr;
        thread->deleteLater();
        OperationDone(result);
    });
    thread->start();
}

void Twavefile::RunRoutine(TOperation Code)
{
    switch (Code) {
    case TOperation::BuildIndex:
        // Undo and redo land here too: a cached index of the store saves reading all its samples
        // again.
        if (!takeKeptIndex())
            BuildIndex();
        break;
    case TOperation::Open: OpenOperation::Run(*this); break;
    case TOperation::SaveMp3:
    case TOperation::SaveWav:
    case TOperation::SaveAiff: SaveOperation::Run(*this); break;
    case TOperation::Cut: EditOperations::Cut(*this); break;
    case TOperation::Copy: EditOperations::Copy(*this); break;
    case TOperation::Paste: EditOperations::Paste(*this); break;
    case TOperation::Delete: EditOperations::Delete(*this); break;
    case TOperation::InsertSilence: EditOperations::InsertSilence(*this); break;
    case TOperation::Normalize: EffectOperations::Normalize(*this); break;
    case TOperation::FadeIn: EffectOperations::Fade(*this, true); break;
    case TOperation::FadeOut: EffectOperations::Fade(*this, false); break;
    case TOperation::Reverse: EffectOperations::Reverse(*this); break;
    case TOperation::Invert: EffectOperations::Invert(*this); break;
    case TOperation::Amplify: EffectOperations::Amplify(*this); break;
    case TOperation::MeasureLoudness: LoudnessOperations::Measure(*this); break;
    case TOperation::NormalizeLoudness: LoudnessOperations::Normalize(*this); break;
    case TOperation::Resample: ConversionOperations::Resample(*this); break;
    case TOperation::ChangeChannels: ConversionOperations::ChangeChannels(*this); break;
    case TOperation::ExportRegions: ExportOperation::Run(*this); break;
    case TOperation::ChangeTempo: TempoOperations::Stretch(*this); break;
    case TOperation::ChangeSpeed: TempoOperations::ChangeSpeed(*this); break;
    // ParamsOf throws EngineError when RunEffect did not set TEffectParams, so the operation fails
    // instead of calling an empty routine.
    case TOperation::RunEffect: ParamsOf<TEffectParams>().Routine(*this); break;
    case TOperation::ReduceNoise: NoiseOperations::Reduce(*this); break;
    case TOperation::LearnNoiseProfile: NoiseOperations::Learn(*this); break;
    case TOperation::None:
    default: break;
    }
}

void Twavefile::OperationDone(int ResultCode)
{
    // Success needs both the worker's result code 1 and Succeeded still set; a cancel or a
    // reported error clears Succeeded.
    const bool failed = !(ResultCode == 1 && Succeeded);
    // Recover sets m_loadAfterIndex so its index build ends like an open, with SaveDepth and
    // OnLoaded.
    const bool loaded = Operation == TOperation::Open || m_loadAfterIndex;
    m_loadAfterIndex = false;
    // Taken out at every end, so a depth left by a recovery never carries into a later operation.
    const std::optional<TSampleDepth> recoveredDepth = std::exchange(m_recoveredSaveDepth, {});
    // Done before Ready and the signals, so those see the previous state again.
    if (failed && m_pendingMove)
        revertHistoryMove();
    m_pendingMove.reset();
    if (Operation == TOperation::Open)
        Opening.reset();
    if (!failed) {
        Ready = true;
        if (loaded) {
            // A recovered document keeps the depth its record named; otherwise the source's own
            // depth.
            SaveDepth = recoveredDepth.value_or(SaveOperation::SourceDepth(*this));
            emit OnLoaded(true);
        }
        // Only the whole document written makes it unmodified; Save As also takes the new name,
        // and only now that the file exists.
        if (isSave(Operation) && m_saveKind != TSaveKind::Part)
            Modified = false;
        if (isSave(Operation) && m_saveKind == TSaveKind::WholeRenamed)
            SourceName = TargetName;
    }
    // The record is written after every operation, failed or not.
    RecordState();
    Progress = 0;
    if (std::exchange(m_markersChanged, false))
        emit OnMarkers();
    emit OnReady(true);
    // A cancel the user asked for is no failure to report: the document is as it was.
    if (failed && m_cancelSeen)
        emit OnCancelled(QCoreApplication::translate("Twavefile", "Operation cancelled by user"));
    else if (failed && !ErrorText.isEmpty())
        emit OnMessage(QCoreApplication::translate("Twavefile", "Operation failed: ") + ErrorText);
    // A note is shown after a success, or after a cancel, which leaves the document as it was.
    if (!Note.isEmpty() && (!failed || m_cancelSeen))
        emit OnNote(Note);
    // Busy is cleared last: slots of the signals above that call an entry point are refused.
    Busy = false;
}

bool Twavefile::CheckCancel()
{
    // Only the first call that sees the request needs to set the fields, but repeated calls set
    // them to the same values.
    if (!CancelRequested.load())
        return false;
    ErrorText = QCoreApplication::translate("Twavefile", "Operation cancelled by user");
    Succeeded = false;
    // Lets OperationDone report OnCancelled rather than OnMessage.
    m_cancelSeen = true;
    return true;
}

void Twavefile::ThrowIfCancelled()
{
    if (CheckCancel())
        throw EngineError(QCoreApplication::translate("Twavefile", "Operation cancelled by user"));
}

void Twavefile::SetResultCode(int Code)
{
    // Without a running worker the code has nowhere to go and is dropped.
    if (m_running)
        m_running->SetResultCode(Code);
}

void Twavefile::NotifyAction()
{
    // CanUndo and CanRedo are read on the GUI thread, where the stacks and Metadata are changed.
    RunOnGuiThread([this] { emit OnAction(CanUndo(), CanRedo()); });
}

void Twavefile::RunOnGuiThread(const std::function<void()> &fn)
{
    // Called from the document's own thread: run directly, since a queued call would deadlock
    // waiting on itself.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    struct Call {
        bool done = false;
        std::exception_ptr error;
    };
    // Shared with the posted lambda so the record it writes stays alive even when the waiter left
    // on abandonment.
    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(m_callMutex);
        // Refused at once when the destructor has already released waiters, so nothing new is
        // posted to a dying document.
        if (m_abandoned)
            throw EAbort();
    }
    // Posted to this object: if the document dies first, Qt drops the call unrun.
    QMetaObject::invokeMethod(
        this,
        [this, call, fn] {
            std::exception_ptr error;
            try {
                fn();
            } catch (...) {
                error = std::current_exception();
            }
            // done is written under the mutex so the waiting predicate cannot miss it.
            std::lock_guard lock(m_callMutex);
            call->error = error;
            call->done = true;
            m_callCv.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(m_callMutex);
    // Wakes either when the call ran or when the destructor set m_abandoned.
    m_callCv.wait(lock, [&] { return call->done || m_abandoned; });
    if (!call->done)
        throw EAbort();
    // An exception of fn on the GUI thread is rethrown on the worker, in the routine that asked.
    if (call->error)
        std::rethrow_exception(call->error);
}

// ---- Header, index, stores ----

void Twavefile::SetHeader(const TWaveHeader &NewHeader)
{
    Header = NewHeader;
    TStoreKind kind;
    // Unsupported is only ever set here; Close is what clears it.
    if (!TStoreKind::ofHeader(Header, kind))
        Unsupported = true;
    // Both sizes 0xFFFFFFFF mark a large store whose size comes from the store itself. Otherwise
    // RIFF size minus 36: RiffSize 40036 gives DataSize 40000. With 2 channels of 2-byte samples
    // that is 10000 frames, about 0.227 s at 44100 Hz.
    DataSize = Header.RiffSize == 0xFFFFFFFF && Header.DataSize == 0xFFFFFFFF
        ? (Store ? Store->Count() * kind.bytes() : 0)
        : int64_t(Header.RiffSize) - 36;
    Channels = Header.nChannels;
    SampleRate = Header.nSamplesPerSec;
    Samples = Channels > 0 ? DataSize / (int64_t(Channels) * kind.bytes()) : 0;
    Duration = SampleRate > 0 ? double(Samples) / SampleRate : 0.0;
}

TStoreKind Twavefile::Kind() const
{
    TStoreKind kind;
    TStoreKind::ofHeader(Header, kind);
    return kind;
}

void Twavefile::BuildIndex()
{
    Progress = 0;
    const int channels = Channels;
    // A channel count outside 1..8 (including 0 without a document) yields no frames and so an
    // empty index.
    const uint64_t frames = channels >= 1 && channels <= 8 ? Samples : 0;
    // A reopened store's header may claim gigabytes more than the file holds: fail before the
    // index is sized or a block is read, at the first sample that is not there.
    const int64_t stored = Store ? int64_t(Store->Count()) : 0;
    // Compared in samples, frames times channels, against the store's sample count.
    if (frames * uint64_t(std::max(channels, 1)) > uint64_t(stored))
        throw EngineError(
            QCoreApplication::translate("Twavefile", "Index %1 out of bounds [0..%2]").arg(stored).arg(stored - 1));
    // Blocks rounded up, so a short final block gets its own entries; progress divides by the full
    // blocks (at least 1) instead.
    const uint64_t blocks = (frames + IndexBlockFrames - 1) / IndexBlockFrames;
    const uint64_t fullBlocks = frames / IndexBlockFrames;
    const uint64_t divisor = fullBlocks < 2 ? 1 : fullBlocks;
    const uint64_t blockSamples = uint64_t(IndexBlockFrames) * std::max(channels, 1);
    // As many whole blocks as fit in one read piece of 131072 samples, at least one.
    const uint64_t blocksPerRead = std::max<uint64_t>(1, ReadPieceSamples / blockSamples);
    const TStoreKind kind = Store ? Store->Kind() : TStoreKind();

    // Built aside: the view may draw from Index meanwhile (after undo and redo Ready stays set).
    TIndexData index(blocks * channels);
    // Floats: room and alignment for samples of either kind.
    std::vector<float> buffer(blocks > 0 ? ReadPieceSamples : 0);
    try {
        for (uint64_t k = 0; k < blocks; k += blocksPerRead) {
            const uint64_t firstFrame = k * IndexBlockFrames;
            const uint64_t readFrames
                = std::min<uint64_t>(blocksPerRead * IndexBlockFrames, frames - firstFrame);
            const uint64_t first = firstFrame * channels;
            const uint64_t wanted = readFrames * channels;
            uint64_t got = 0;
            if (Store)
                got = uint64_t(Store->ReadStream(buffer.data(), int64_t(first), int64_t(wanted)))
                    / kind.bytes();
            // A short read fails at the first sample not delivered, naming the store's last index.
            if (got < wanted) {
                const int64_t last = Store ? int64_t(Store->Count()) - 1 : -1;
                throw EngineError(QCoreApplication::translate("Twavefile", "Index %1 out of bounds [0..%2]")
                                      .arg(first + got)
                                      .arg(last));
            }
            for (uint64_t b = 0; b < blocksPerRead && k + b < blocks; ++b) {
                // Cancellation is checked once per block, so a long read piece still stops
                // promptly.
                ThrowIfCancelled();
                Progress = int((k + b) * 100 / divisor);
                const uint64_t offset = b * blockSamples;
                // All blocks are IndexBlockFrames long except possibly the last, which takes what
                // remains of the read.
                const int blockFrames
                    = int(std::min<uint64_t>(IndexBlockFrames, readFrames - b * IndexBlockFrames));
                IndexScan::scanBlock(kind,
                                     reinterpret_cast<const char *>(buffer.data())
                                         + offset * kind.bytes(),
                                     blockFrames, channels, &index[(k + b) * channels]);
            }
        }
    } catch (...) {
        // A failed or cancelled build leaves Progress at 0 and the old index in place.
        Progress = 0;
        throw;
    }
    SetIndex(std::move(index));
}

void Twavefile::SetIndex(TIndexData &&index)
{
    const int channels = std::max<int>(Channels, 1);
    int32_t peaks[8] = {};
    for (size_t i = 0; i < index.size(); ++i) {
        // Entries are stored block by block with one per channel, so i % channels is the entry's
        // channel.
        int32_t &peak = peaks[i % channels];
        peak = std::max({peak, std::abs(int32_t(index[i].Min)), std::abs(int32_t(index[i].Max))});
    }
    // Unused channel slots stay 0, so taking the maximum over all 8 is unaffected.
    const int32_t maxPeak = *std::max_element(peaks, peaks + 8);
    // Silence (peak 0) is reported as -90 dB instead of the logarithm of zero.
    const int32_t maxLevel = maxPeak != 0 ? int32_t(std::lrint(PeakToDb(maxPeak))) : -90;

    RunOnGuiThread([&] {
        // The index being replaced stays at hand while its state is in the history.
        QStringList history = UndoStack.Names();
        history += RedoStack.Names();
        // The outgoing index is cached only when it belongs to another store that is still in the
        // history, so a later undo or redo can take it.
        if (!IndexedStore.isEmpty() && IndexedStore != StoreName && history.contains(IndexedStore))
            m_indexCache->Keep(IndexedStore, std::move(Index));
        // Cached indexes of states no longer in either stack are dropped.
        m_indexCache->Retain(history);
        // After the swap the local holds the old index, which is freed when this method returns.
        Index.swap(index);
        IndexedStore = StoreName;
        std::copy(peaks, peaks + 8, Peaks);
        MaxPeak = maxPeak;
        MaxLevel = maxLevel;
    });
    Progress = 0;
}

bool Twavefile::takeKeptIndex()
{
    TIndexData index;
    bool kept = false;
    // The cache is GUI-thread state, so it is read there.
    RunOnGuiThread([&] { kept = m_indexCache->Take(StoreName, index); });
    // A kept index always fits its store; anything else is built from the samples.
    const uint64_t blocks = (uint64_t(Samples) + IndexBlockFrames - 1) / IndexBlockFrames;
    // An index of another length (a different channel count or frame count) is not used and a
    // rebuild follows.
    if (!kept || index.size() != blocks * Channels)
        return false;
    SetIndex(std::move(index));
    return true;
}

QString Twavefile::TempFileName() const
{
    return m_workspaces->TempFileName(TempFolder);
}

QString Twavefile::WorkspaceFolder() const
{
    return m_workspaces->WorkspaceFolder(TempFolder);
}

void Twavefile::KeepUnsavedForRecovery()
{
    if (Busy || !Modified || !Store)
        return;
    // The record is brought up to date before the files are kept for the next start.
    RecordState();
    m_keepFiles = true;
}

void Twavefile::RecordState()
{
    TDocumentWorkspaces::TRecordedState state;
    state.source = SourceName;
    // With no open store the record names none, whatever StoreName still holds.
    state.store = Store ? StoreName : QString();
    state.history = UndoStack.Names();
    state.redo = RedoStack.Names();
    state.modified = Modified;
    state.tags = Tags;
    state.markers = Markers;
    QStringList history = state.history + state.redo;
    // Metadata entries of stores that left the history are dropped before the markers are copied.
    Metadata.Retain(history);
    // Markers are listed in the same order as the names, one list per history entry.
    for (const QString &name : std::as_const(state.history))
        state.historyMarkers << Metadata.MarkersOf(name);
    for (const QString &name : std::as_const(state.redo))
        state.redoMarkers << Metadata.MarkersOf(name);
    state.tagUndo = Metadata.UndoSteps;
    state.tagRedo = Metadata.RedoSteps;
    state.channels = Channels;
    state.rate = SampleRate;
    state.sourceBits = SourceBits;
    state.sourceFloat = SourceFloat;
    state.saveDepth = SampleDepth::Key(SaveDepth);
    m_workspaces->RecordState(state);
}

void Twavefile::RecordTake(const QString &TakeFile)
{
    m_workspaces->RecordTake(TakeFile);
}

void Twavefile::RegisterPartial(const QString &Path)
{
    m_workspaces->RegisterPartial(Path, TempFolder);
}

void Twavefile::UnregisterPartial(const QString &Path)
{
    m_workspaces->UnregisterPartial(Path);
}

void Twavefile::MarkPartialComplete(const QString &Path)
{
    m_workspaces->MarkPartialComplete(Path);
}

QString Twavefile::WorkspaceProblem() const
{
    return m_workspaces->Problem();
}

void Twavefile::SetWorkspaceMaker(TWorkspaceMaker Maker)
{
    m_workspaces->SetMaker(Maker);
}

void Twavefile::Recover(const QString &StoreFile, const QString &SourceName)
{
    TRecoveryOffer offer;
    // The workspace offered is the folder holding the store file.
    offer.Workspace = QFileInfo(StoreFile).absolutePath();
    offer.StoreName = StoreFile;
    offer.SourceName = SourceName;
    Recover(offer);
}

void Twavefile::Recover(const TRecoveryOffer &Offer)
{
    TDocumentRecovery::Recover(*this, Offer);
}

void Twavefile::NewOutput(int64_t Bytes)
{
    // Checked before a name is reserved: a store that cannot fit leaves nothing behind.
    const QString folder = m_workspaces->WorkspaceFolder(TempFolder);
    // An empty folder means no workspace could be made; the workspaces' problem text explains it
    // when it has one.
    if (folder.isEmpty())
        throw EngineError(noTemporaryFile());
    // Checked before the name is reserved, so a store too large leaves no file behind.
    TLargeFile::CheckSpace(folder, Bytes);
    QString name;
    const int fd = m_workspaces->ReserveTempFile(TempFolder, name);
    StoreName = name;
    if (fd < 0)
        throw EngineError(noTemporaryFile());
    // The store works through the descriptor that reserved the name (and deletes the file when
    // it cannot be set up): the name is never opened a second time.
    Output = std::make_unique<TLargeFile>(name, fd, Bytes + 44, Kind());
}

QString Twavefile::noTemporaryFile() const
{
    const QString problem = m_workspaces->Problem();
    // The workspaces' own reason when there is one, else the generic message.
    return problem.isEmpty()
        ? QCoreApplication::translate("Twavefile", "Cannot create temporary file.")
        : problem;
}

void Twavefile::ReopenStore()
{
    // Both stores are released before StoreName is opened read-only as the current store.
    Store.reset();
    Output.reset();
    Store = std::make_unique<TLargeFile>(StoreName, false, 0);
}
