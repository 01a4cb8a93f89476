#include "document/EditOperations.h"

#include "document/ClipImage.h"
#include "core/EngineError.h"
#include "document/FrameRange.h"
#include "core/IndexScan.h"
#include "core/LargeFile.h"
#include "document/Rewrite.h"
#include "document/WaveClipboard.h"
#include "document/WaveFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace {

QString messageOf(const std::exception &e)
{
    if (const auto *engine = dynamic_cast<const EngineError *>(&e))
        return engine->message();
    return QString::fromLocal8Bit(e.what());
}

// The WAV image of the document's range: its Header with the sizes of the clip, then the samples.
QByteArray buildClip(Twavefile &Doc)
{
    const FrameRange range = FrameRange::of(Doc);
    const int64_t samples = range.Length() * Doc.Channels;
    const int64_t bytes = samples * Doc.Kind().bytes();
    TWaveHeader header = Doc.Header;  // a float document's clip is a 32-bit float WAV
    SetStoreSizes(header, bytes);

    QByteArray clip(qsizetype(sizeof header) + qsizetype(bytes), '\0');
    std::memcpy(clip.data(), &header, sizeof header);
    Doc.Progress = 5;
    if (samples > 0)
        Doc.Store->ReadBlock(clip.data() + sizeof header, range.Start * Doc.Channels, samples);
    return clip;
}

// A new state made of Pieces of the current store and silence: the pieces are copied in the
// kernel while a second thread builds the new index from the current one and the old samples.
void rewritePieces(Twavefile &Doc, const std::vector<IndexScan::Piece> &Pieces,
                   std::function<void(TMarkerList &)> MarkerChange)
{
    const int channels = Doc.Channels;
    const int64_t frames = Doc.Samples;
    int64_t total = 0;
    for (const IndexScan::Piece &piece : Pieces)
        total += piece.Frames;
    const TIndexData *oldIndex = Doc.IndexedStore == Doc.StoreName ? &Doc.Index : nullptr;
    TLargeFile *old = Doc.Store.get();

    Rewrite rewrite(Doc);
    rewrite.SetMarkerChange(std::move(MarkerChange));
    rewrite.Begin(total * channels * Doc.Kind().bytes());
    TIndexData index;
    std::exception_ptr indexError;
    std::atomic<bool> stop{false};
    std::thread indexer;
    if (old) {
        indexer = std::thread([&] {
            try {
                index = IndexScan::ofPieces(*old, frames, oldIndex, channels, Pieces, [&] {
                    return stop.load() || Doc.CancelRequested.load();
                });
            } catch (...) {
                indexError = std::current_exception();
            }
        });
    }
    // Joins the indexer on every way out: it reads the current store, which a failure closes.
    const auto join = [&] {
        if (indexer.joinable())
            indexer.join();
    };
    try {
        int64_t at = 0;
        for (const IndexScan::Piece &piece : Pieces) {
            if (piece.Source >= 0)
                rewrite.Copy(piece.Source, piece.Frames, at);
            at += piece.Frames;
            Doc.Progress = int(at * 100 / std::max<int64_t>(total, 1));
        }
    } catch (...) {
        stop = true;
        join();
        throw;
    }
    join();
    if (indexError)
        std::rethrow_exception(indexError);
    Doc.ThrowIfCancelled();
    rewrite.Finish(total, -1, old ? &index : nullptr);
}

std::function<void(TMarkerList &)> movedThrough(const TMarkerEdit &Edit)
{
    return [Edit](TMarkerList &markers) { markers.MoveThrough(Edit); };
}

void pasteClip(Twavefile &Doc)
{
    bool offered = false;
    Doc.RunOnGuiThread([&] { offered = WaveClipboard::HasWave(); });
    if (!offered)
        throw EngineError(QCoreApplication::translate("EditOperations", "Clipboard does not contain WAV data."));

    Rewrite rewrite(Doc);
    QByteArray clip;
    Doc.RunOnGuiThread([&] { clip = WaveClipboard::Take(); });
    if (clip.isEmpty())
        return;  // nothing could be had: the document stays as it was
    const ClipImage image(clip, Doc.Channels);

    const int64_t channels = Doc.Channels;
    const int64_t frames = Doc.Samples;
    const int64_t pos = FrameRange::position(Doc);
    const int64_t pasted = image.Frames();
    rewrite.SetMarkerEdit(TMarkerEdit::inserted(pos, pasted));
    // A header claiming gigabytes fails in the store's free-space check, not here.
    TLargeFile &out = rewrite.Begin((frames + pasted) * channels * Doc.Kind().bytes());
    Doc.Progress = 5;
    out.CopyFrom(Doc.Store.get(), 0, channels * pos, 0);
    Doc.Progress = 30;
    // A clip holding less than its header claims leaves those frames silent (the file is zeroed).
    // A clip of the other kind is converted to the document's.
    if (image.Samples())
        out.WriteBlock(image.SamplesAs(Doc.Kind()).constData(), channels * pos, pasted * channels);
    Doc.Progress = 60;
    out.CopyFrom(Doc.Store.get(), channels * pos, channels * (frames - pos),
                 channels * (pos + pasted));
    rewrite.Finish(frames + pasted, 100);
}

} // namespace

void EditOperations::RewritePieces(Twavefile &Doc, const std::vector<IndexScan::Piece> &Pieces,
                                   std::function<void(TMarkerList &)> MarkerChange)
{
    rewritePieces(Doc, Pieces, std::move(MarkerChange));
}

void EditOperations::Cut(Twavefile &Doc)
{
    Copy(Doc);
    Delete(Doc);
}

void EditOperations::Copy(Twavefile &Doc)
{
    try {
        const QByteArray clip = buildClip(Doc);
        QString error;
        bool put = false;
        Doc.RunOnGuiThread([&] { put = WaveClipboard::Put(clip, error); });
        if (!put)
            throw EngineError(error);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        Doc.Progress = 0;
        throw EngineError(QCoreApplication::translate("EditOperations", "Clipboard error: ") + messageOf(e));
    }
    Doc.Progress = 0;
}

void EditOperations::Paste(Twavefile &Doc)
{
    try {
        pasteClip(Doc);
    } catch (const EAbort &) {
        throw;
    } catch (const std::exception &e) {
        Doc.Progress = 0;
        throw EngineError(QCoreApplication::translate("EditOperations", "Paste error: ") + messageOf(e));
    }
}

void EditOperations::Delete(Twavefile &Doc)
{
    const FrameRange range = FrameRange::of(Doc);
    const int64_t frames = Doc.Samples;
    rewritePieces(Doc, {{range.Start, 0}, {frames - range.Stop, range.Stop}},
                  movedThrough(TMarkerEdit::removed(range.Start, range.Stop)));
}

void EditOperations::InsertSilence(Twavefile &Doc)
{
    // The entry point refuses a negative length; a routine handed one leaves the document alone.
    if (Doc.SilenceLength < 0)
        return;
    const int64_t frames = Doc.Samples;
    const int64_t pos = FrameRange::position(Doc);
    const int64_t length = Doc.SilenceLength;
    // The silence is the new store's own zeros: nothing is written there.
    rewritePieces(Doc, {{pos, 0}, {length, -1}, {frames - pos, pos}},
                  movedThrough(TMarkerEdit::inserted(pos, length)));
}
