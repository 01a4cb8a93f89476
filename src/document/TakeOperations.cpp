/*
 * Builds a RunEffect routine that copies the placement. On the worker, the routine opens the take
 * store, checks its header against the document, and rewrites the document as the frames before
 * the range, then the take, then the frames after it.
 */
#include "document/TakeOperations.h"

#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "core/MarkerList.h"
#include "core/WaveFormat.h"
#include "document/FrameRange.h"
#include "document/Rewrite.h"
#include "document/WaveFile.h"

#include <QCoreApplication>

std::function<void(Twavefile &)> TakeOperations::Place(const TTakePlacement &Placement)
{
    return [Placement](Twavefile &Doc) {
        TLargeFile take(Placement.TakeFile, false, 0);
        TWaveHeader header{};
        take.ReadHeader(&header);
        TStoreKind kind;
        // A mismatch throws before any rewrite begins.
        if (!TStoreKind::ofHeader(header, kind) || kind != Doc.Kind()
            || header.nChannels != Doc.Channels || header.nSamplesPerSec != Doc.SampleRate)
            throw EngineError(QCoreApplication::translate(
                "TakeOperations", "The take's format differs from the document's."));
        const int64_t channels = Doc.Channels;
        const int64_t frames = Doc.Samples;
        // Count is in samples; dividing by the channels gives frames.
        const int64_t taken = take.Count() / channels;
        const FrameRange range = FrameRange::of(Doc);
        Rewrite rewrite(Doc);
        // Markers inside a replaced range go with it; those after it move by the difference.
        rewrite.SetMarkerChange([&](TMarkerList &markers) {
            // A point placement (Start == Stop) removes nothing and only inserts.
            if (range.Stop > range.Start)
                markers.MoveThrough(TMarkerEdit::removed(range.Start, range.Stop));
            markers.MoveThrough(TMarkerEdit::inserted(range.Start, taken));
            for (const TDropout &dropout : Placement.Dropouts)
                markers.Add({range.Start + dropout.At, range.Start + dropout.At,
                             TRecorder::DropoutName()});
        });
        // 10000 frames, range 2000…3000 and a take of 1500 give 10000 − 1000 + 1500 = 10500.
        const int64_t total = frames - (range.Stop - range.Start) + taken;
        TLargeFile &out = rewrite.Begin(total * channels * Doc.Kind().bytes());
        rewrite.Copy(0, range.Start, 0);
        Doc.Progress = 30;
        out.CopyFrom(&take, 0, taken * channels, range.Start * channels);
        Doc.Progress = 60;
        // The tail resumes right after the take, at range.Start + taken.
        rewrite.Copy(range.Stop, frames - range.Stop, range.Start + taken);
        rewrite.Finish(total, 100);
    };
}
