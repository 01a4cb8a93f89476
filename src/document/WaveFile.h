#pragma once
// Twavefile: the one open audio document. It owns the current sample store, the format fields,
// the peak index, the undo/redo history and the single background operation that may run.
//
// Threads: created, configured and closed on the GUI thread. Entry points (Open, Cut, ...) are
// called on the GUI thread and return at once; each does nothing while Busy. The operation's
// routine runs on the worker (CThread) and writes the fields; the GUI reads Progress at any time
// and the other fields only while Ready is set or after OnReady. Signals are always emitted on
// the GUI thread. Positions and lengths are frames ("Samples"); store indexes are samples.
#include "audio/AudioTags.h"
#include "document/ExportOperation.h"
#include "audio/LoudnessFigures.h"
#include "core/EngineError.h"
#include "core/MarkerList.h"
#include "document/MetadataHistory.h"
#include "audio/Mp3Settings.h"
#include "audio/OpusSettings.h"
#include "audio/VorbisSettings.h"
#include "document/SaveReport.h"
#include "core/PeakIndex.h"
#include "document/Stack.h"
#include "core/WaveFormat.h"
#include "document/Operation.h"
#include "document/OperationParams.h"
#include "dsp/NoiseProfile.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CThread;
class TDocumentWorkspaces;
struct TRecoveryOffer;
class TIndexCache;
class TLargeFile;
class TOpeningPeaks;
class TPlayGate;
enum class TWorkspaceMaker;

class Twavefile : public QObject {
    Q_OBJECT
public:
    explicit Twavefile(QObject *parent = nullptr);
    ~Twavefile() override;

    // ---- Entry points (GUI thread; nothing while Busy) ----
    void Open(const QString &FileName);                       // operation 2
    // Deletes the document's files (in the background) and empties the fields: Samples,
    // Channels, SampleRate, Index and the peaks are 0 until the next open.
    void Close();
    // Operation 3, 4 or 5; true when started. Save writes the whole document to SourceName,
    // SaveAs to FileName (SourceName becomes FileName only when the save succeeded); both clear
    // Modified on success. SaveRange writes frames [Start, Stop) and leaves Modified alone.
    bool Save();
    bool SaveAs(const QString &FileName);
    bool SaveRange(const QString &FileName, int64_t Start, int64_t Stop);
    void Cut(int64_t Start, int64_t Stop);                    // 6
    void Copy(int64_t Start, int64_t Stop);                   // 7
    void Paste(int64_t Position);                             // 8
    void Delete(int64_t Start, int64_t Stop);                 // 9
    void InsertSilence(int64_t Position, int64_t Frames);     // 10; negative Frames refused
    void Normalize(int Percent);                              // 11, the whole document
    void Normalize(int Percent, int64_t Start, int64_t Stop); // 11, frames Start … Stop
    void FadeIn(int64_t Start, int64_t Stop);                 // 12
    void FadeOut(int64_t Start, int64_t Stop);                // 13
    void Reverse();                                           // 14, the whole document
    void Reverse(int64_t Start, int64_t Stop);                // 14, frames Start … Stop
    void Invert();                                            // 15, the whole document
    void Invert(int64_t Start, int64_t Stop);                 // 15, frames Start … Stop
    void Amplify(int Percent, int64_t Start, int64_t Stop);   // 16
    // 17: Loudness := the figures of frames Start … Stop; the document is left as it is.
    void MeasureLoudness(int64_t Start, int64_t Stop);
    // 18: frames Start … Stop brought to Target LUFS, the true peak kept at or below Ceiling
    // dBTP; OperationResult says what was reached.
    void NormalizeLoudness(double Target, double Ceiling, int64_t Start, int64_t Stop);
    // 24: Routine (an effect's rewrite, e.g. DspOperations') run on frames Start … Stop.
    void RunEffect(std::function<void(Twavefile &)> Routine, int64_t Start, int64_t Stop);
    // 19: the whole document at Rate frames per second; Quality 0 … 4, quick … very high.
    void Resample(uint32_t Rate, int Quality = 4);
    // 20: the whole document with Count channels (see ConversionOperations::ChangeChannels);
    // Normalized: a down-mix scaled so that it cannot clip.
    void ChangeChannels(int Count, bool Normalized = false);
    // 21: every region (or span between markers) as a file of its own (see ExportOperation);
    // false when nothing started, Problem saying why ('' when the user declined).
    bool ExportRegions(const TExportSettings &Settings, QString *Problem = nullptr);
    // 22: frames Start … Stop with another tempo and pitch; 23: played Ratio times as fast
    // (see TempoOperations). The length of the range becomes round(length / ratio).
    void ChangeTempo(const TStretchSettings &Settings, int64_t Start, int64_t Stop);
    void ChangeSpeed(double Ratio, int64_t Start, int64_t Stop);
    // 25: frames Start … Stop with noise and hum reduced (see NoiseOperations::Reduce).
    void ReduceNoise(const TNoiseReductionSettings &Settings, int64_t Start, int64_t Stop);
    // 26: NoiseProfile := learnt from frames Start … Stop; the document is left as it is.
    void LearnNoiseProfile(int64_t Start, int64_t Stop);
    // Reopen the previous / next state, then operation 1. When its file cannot be opened (gone
    // or damaged outside the program) the document stays on its current state and EngineError
    // is thrown to the caller (GUI thread: the application shows "Operation failed: ...").
    void Undo();
    void Redo();
    // Replaces the tags (the document Ready and not Busy): one history step that changes only
    // the tags, undone and redone at once without an operation or a new store. Equal tags
    // change nothing. False when refused or equal.
    bool SetTags(const TAudioTags &NewTags);
    // Replaces the markers and regions (the document Ready and not Busy; also while playing):
    // one cheap history step like a tag change. Equal lists change nothing. False when refused
    // or equal. OnMarkers follows every change of Markers, by this or by any edit, undo or redo.
    bool SetMarkers(const TMarkerList &NewMarkers);
    // Whether Undo / Redo has a step, of the stores or of the tags and markers.
    bool CanUndo() const { return !UndoStack.IsEmpty() || Metadata.CanUndo(); }
    bool CanRedo() const { return !RedoStack.IsEmpty() || Metadata.CanRedo(); }
    // Starts the operation named by Operation (GUI thread); returns at once.
    void RunOperation();

    // ---- Steps shared by the routines (worker thread unless stated) ----
    // True when cancellation was requested; then sets ErrorText and clears Succeeded, and the
    // operation ends as cancelled (OnCancelled instead of OnMessage).
    bool CheckCancel();
    // Throws EngineError("Operation cancelled by user") when CheckCancel() is true.
    void ThrowIfCancelled();
    // Takes a store's header: the format fields, Samples, DataSize, Duration, Unsupported. The
    // large store's 0xFFFFFFFF sizes are taken from Store (see TWaveHeader).
    void SetHeader(const TWaveHeader &NewHeader);
    // The kind of the current store's samples, as its header declares it.
    TStoreKind Kind() const;
    // Rebuilds the peak index and peaks from Store (operation 1 and the end of every rewrite).
    void BuildIndex();
    // Takes Index as the document's peak index (Channels entries per block of the current store,
    // as BuildIndex makes them) and derives Peaks, MaxPeak and MaxLevel; Progress := 0. For
    // routines that scanned the new samples while writing them.
    void SetIndex(TIndexData &&Index);
    // StoreName := a fresh temporary name; Output := a writable store of Bytes + 44 bytes over it,
    // of the document's Kind(). Throws "Cannot create temporary file." or the store's message
    // (the reserved file removed).
    void NewOutput(int64_t Bytes);
    // Frees Store and Output, then opens StoreName read-only as Store.
    void ReopenStore();
    // The current store becomes the newest undo entry, then MarkChanged and OnAction.
    void PushUndo();
    // Markers := Change applied to them, on the GUI thread; OnMarkers follows when the operation
    // ends. With KeepFor set, the markers as they were stay with that store (the one that just
    // became the newest undo entry), so undoing the edit brings them back. Worker thread.
    void ChangeMarkers(const std::function<void(TMarkerList &)> &Change, const QString &KeepFor = {});
    // A new state was made: the redo history (stores, tags and markers) is deleted and Modified := true.
    // Called only once the new state is complete, so a failed or cancelled change keeps both.
    void MarkChanged();
    // Emits OnAction on the GUI thread (blocking when called from the worker).
    void NotifyAction();
    // A fresh "~tv" + 8 hex digits + ".tmp" name in the document's workspace inside TempFolder
    // (both created on demand), reserved by creating the file empty, exclusively, mode 0600;
    // '' when none can be made. Any thread.
    QString TempFileName() const;
    // The workspace folder for TempFolder (ending in '/'), created on demand; '' when it cannot
    // be made. Any thread.
    QString WorkspaceFolder() const;
    // Why the last workspace could not be made ('' when it could): the user's message.
    QString WorkspaceProblem() const;

    // ---- Crash recovery ----
    // Writes the document's state (source, current store, history, Modified, format) into the
    // record of its workspace, so a later start can recover it. GUI thread; done after every
    // operation, undo, redo and close.
    void RecordState();
    // A save file being written at Path (beside its target) is listed in the record until
    // unregistered, so a start after a crash removes it. Any thread.
    void RegisterPartial(const QString &Path);
    void UnregisterPartial(const QString &Path);
    // The registered save file at Path now holds the whole new file: a start after a crash
    // keeps it instead of removing it.
    void MarkPartialComplete(const QString &Path);
    // Makes StoreFile (a complete store left by a process that died) the document: the file is
    // moved into this document's workspace and opens as a modified document named SourceName;
    // the index is built as after an open and OnLoaded(true) follows. GUI thread, not Busy, no
    // document open. Throws EngineError when the file cannot be taken over.
    void Recover(const QString &StoreFile, const QString &SourceName);
    // The same for an offer of the scan, its undo and redo entries taken over too. The record
    // naming the moved files is written before anything is moved, so a crash at any point leaves
    // the changes offered again. When the store cannot be opened, the files stay where they were
    // and EngineError says so.
    void Recover(const TRecoveryOffer &Offer);
    // For a process told to end (SIGTERM): when the document has unsaved changes, its
    // workspaces stay when it goes, with the record, the store and the history, for the next
    // start to offer; otherwise it goes as on every close. GUI thread, not Busy.
    void KeepUnsavedForRecovery();
    // A take is being recorded into TakeFile (a name TempFileName reserved; '' = no take any
    // more): the record says so, and a later start offers the take up to its durable frames.
    // Any thread.
    void RecordTake(const QString &TakeFile);
    // Who makes this document's workspaces (tarvelo-cli marks its own); set before the first.
    void SetWorkspaceMaker(TWorkspaceMaker Maker);
    // Sets the worker's result code: 0 = the routine reported a failure in ErrorText.
    void SetResultCode(int Code);

    // The parameters the entry point of the running operation set (worker thread: its routine).
    // Throws EngineError when the operation was started with other ones.
    template <class P> const P &ParamsOf() const
    {
        if (const P *held = std::get_if<P>(&Params))
            return *held;
        throw EngineError(QStringLiteral("The operation was started without its parameters."));
    }

    // Runs `fn` on the GUI thread and waits for it (directly when already there). An exception
    // of `fn` is rethrown here; throws EAbort when the document is destroyed meanwhile.
    void RunOnGuiThread(const std::function<void()> &fn);

    // ---- Hooks the application installs ----
    // Asked by Save/SaveRange for an MP3 target; false = cancelled (nothing starts).
    std::function<bool(TMP3Settings &Settings)> AskMp3Settings;
    // Asked by Save/SaveRange for an Opus or an Ogg Vorbis target, with the document's settings
    // for the format; false = cancelled (nothing starts).
    std::function<bool(TOpusSettings &Settings)> AskOpusSettings;
    std::function<bool(TVorbisSettings &Settings)> AskVorbisSettings;
    // Asked by Save/SaveRange when the target exists and is read-only: true = replace it anyway
    // (false = nothing starts). Without it such a save fails with a message (tarvelo-cli).
    std::function<bool(const QString &FileName)> AskReplaceReadOnly;
    // Asked (on the GUI thread) by a normalize to loudness that needs more than +40 dB of gain;
    // false or absent: nothing changes (absent: the operation fails saying why).
    std::function<bool(double GainDb)> AskLargeGain;
    // Asked (GUI thread) by ExportRegions when some of its files exist: true = replace them.
    // Without it such an export does not start (tarvelo-cli).
    std::function<bool(const QStringList &Files)> AskOverwrite;
    // The consent the running save was given to replace a read-only target.
    bool ReplaceReadOnly = false;

    // ---- Fields (public, as the rest of the program reads them) ----
    TStack UndoStack;
    TStack RedoStack;
    // Tag and marker changes among the history's steps, and the markers of each store in it.
    TMetadataHistory Metadata;
    TWaveHeader Header{};
    QString StoreName;
    uint32_t Factor = 100;
    int64_t RangeStart = 0;
    int64_t RangeStop = 0;
    int64_t SilenceLength = 0;
    QString TargetName;
    int32_t NormLevel = 100;
    // The parameters of the running (or last) operation beyond the range; see ParamsOf.
    TOperationParams Params;
    LoudnessFigures Loudness;        // the result of operation 17
    TNoiseProfile NoiseProfile;      // learnt by operation 26 (or loaded); kept with the document
    QString OperationResult;         // what operation 18 reached, in words
    QString Note;                    // a remark on the operation that succeeded ('' = none)
    CThread *Worker = nullptr;
    QString ErrorText;
    bool Succeeded = true;
    std::atomic<bool> CancelRequested{false};
    TOperation Operation = TOperation::None;
    bool Busy = false;
    std::unique_ptr<TLargeFile> Store;
    std::unique_ptr<TLargeFile> Output;
    QString SourceName;
    bool Modified = false;
    int32_t SourceBits = 16;
    bool SourceFloat = false;   // the source stored float samples (SourceBits is then their size)
    TAudioTags Tags;            // the source's tags, written into every save; GUI edits when idle
    TMarkerList Markers;        // markers and regions; moved by every edit; GUI reads when idle
    int32_t Peaks[8] = {};      // largest magnitude per channel (0..32768)
    int32_t MaxPeak = 0;        // largest of Peaks (0..32768)
    int32_t MaxLevel = -90;     // MaxPeak in whole dB; -90 = silence
    bool Unsupported = false;
    std::atomic<bool> Ready{false};
    TIndexData Index;
    // While an open runs: the peak index as far as it is decoded, for drawing before the open
    // ends. Made by Open and dropped when the open ends (GUI thread); null otherwise.
    std::unique_ptr<TOpeningPeaks> Opening;
    // The store file Index was made from ('' = none): a rewrite takes over the entries of blocks
    // it leaves alone only when this is the current StoreName.
    QString IndexedStore;
    int64_t DataSize = 0;     // bytes of samples in the current store
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    int64_t Samples = 0;      // frames
    double Duration = 0.0;
    std::atomic<int> Progress{0};
    std::unique_ptr<TPlayGate> PlayGate;
    WAVEFORMATEX SaveFormat{};
    TMP3Settings Mp3Settings{};
    int32_t FlacLevel = 5;  // FLAC compression level of the saves, 0..8 (the settings' value)
    TOpusSettings OpusSettings{};      // the last Opus save's, as its question answered
    TVorbisSettings VorbisSettings{};  // the last Ogg Vorbis save's
    // The depth the saves write where the target's format holds it (else the deepest it holds
    // below): set at every open to the source's own (SaveOperation::SourceDepth); the Save As
    // dialog and tarvelo-cli --bits set it before a save.
    TSampleDepth SaveDepth = TSampleDepth::Int16;
    // The settings' value: a save that reduces the depth dithers (else rounds to nearest).
    bool Dither = true;
    // What the last save did to the samples (set when it starts, completed when it ends).
    TSaveReport SaveReport;
    // Folder of the temporary store files (the settings' tempfolder); created on demand.
    // Defaults to TWorkspace::DefaultFolder() (the per-user cache folder).
    QString TempFolder;

signals:
    void OnAction(bool CanUndo, bool CanRedo);
    void OnReady(bool Flag);
    void OnLoaded(bool Flag);
    // Markers changed (GUI thread).
    void OnMarkers();
    // A remark on an operation that succeeded (e.g. markers of an opened file that could not be
    // read and were left out), after its OnReady; the application shows it without interrupting.
    void OnNote(const QString &Text);
    // "Operation failed: " + ErrorText, after a failed operation; the application shows it.
    void OnMessage(const QString &Text);
    // Instead of OnMessage when the operation ended because cancellation was requested: not an
    // error, the document is as before. Text is "Operation cancelled by user".
    void OnCancelled(const QString &Text);

private:
    friend class CThread;
    friend class TDocumentRecovery;
    enum class TSaveKind { Whole, WholeRenamed, Part };
    bool startSave(const QString &FileName, int64_t Start, int64_t Stop, TSaveKind Kind);
    // The routine of an operation (worker thread).
    void RunRoutine(TOperation Code);
    // The worker's termination handler (GUI thread).
    void OperationDone(int ResultCode);
    // Entry-point helpers (GUI thread; nothing while Busy).
    void startOperation(TOperation Code);
    void startRange(TOperation Code, int64_t Start, int64_t Stop);
    // Store := StoreName read-only, and its header taken (GUI thread, undo and redo).
    void openCurrentStore();
    // After undo/redo moved StoreName from `From` (the other stack is `To`): opens it and
    // rebuilds the index; when it cannot be opened, goes back to the previous state and rethrows.
    void restoreHistoryState(TStack &From, TStack &To);
    // Undoes (redoes) the newest tag or marker change when it lies above the store steps;
    // false when a store step is next.
    bool takeMetadataStep(bool Redo);
    // Records a tag or marker change that replaced Before as a step of its own.
    void metadataChanged(const TMetadata &Before);
    // Markers := those StoreName had while current (after undo and redo), OnMarkers when changed.
    void restoreStoreMarkers();
    // The markers changed during the running operation: OnMarkers when it ends.
    bool m_markersChanged = false;
    // Set by undo and redo while the index of the state they moved to is being made: when that
    // fails or is cancelled, the move is taken back (the stack the state came from, the other).
    struct HistoryMove {
        TStack *from = nullptr;
        TStack *to = nullptr;
    };
    std::optional<HistoryMove> m_pendingMove;
    // Takes back m_pendingMove's move: the previous state is current again. GUI thread.
    void revertHistoryMove();
    // CheckCancel saw the request during the running operation (worker thread writes, the
    // termination handler reads after the worker ended).
    std::atomic<bool> m_cancelSeen{false};

    // The workspaces and the crash-recovery record of this document.
    std::unique_ptr<TDocumentWorkspaces> m_workspaces;
    // Indexes of history states, taken by undo and redo instead of a rebuild. GUI thread.
    std::unique_ptr<TIndexCache> m_indexCache;
    // Operation 1: takes the kept index of StoreName, if any; false when it must be built.
    bool takeKeptIndex();
    // The format a history or recovered store declares is one the document can hold, and the
    // file holds the samples its header promises.
    static bool usableStore(const TLargeFile &Store, const TWaveHeader &Header);
    // Why no temporary file could be made, in the user's words.
    QString noTemporaryFile() const;
    // Set by Recover: the index build that follows announces a loaded document.
    bool m_loadAfterIndex = false;
    // The depth the saves of a recovered document write, taken once its load ends.
    std::optional<TSampleDepth> m_recoveredSaveDepth;
    bool m_keepFiles = false;  // KeepUnsavedForRecovery: the destructor deletes nothing

    TSaveKind m_saveKind = TSaveKind::Whole;
    // The worker thread still running (Worker keeps pointing at the last one, per its contract).
    CThread *m_running = nullptr;
    // RunOnGuiThread's hand-over; m_abandoned releases a waiting worker when the document dies.
    std::mutex m_callMutex;
    std::condition_variable m_callCv;
    bool m_abandoned = false;
};
