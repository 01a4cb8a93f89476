/*
 * Finds silences by streaming a document range as float blocks through TSilenceDetector. Before
 * that, it turns the threshold into a level, and a relative threshold first needs an
 * integrated-loudness pass over the same range. Find and Truncate wrap Detect in routines that
 * Twavefile::RunEffect runs on the worker. Truncate turns the silences into cut spans with
 * Removals, then rewrites the document from the pieces between the cuts and moves the markers
 * through each cut. Marked turns an already found list into markers without touching the audio.
 */
#include "document/SilenceOperations.h"

#include "audio/LoudnessMeter.h"
#include "core/EngineError.h"
#include "core/StoreFrames.h"
#include "document/EditOperations.h"
#include "document/FrameRange.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Frames per read: large reads, a cancel seen within a fraction of a second.
constexpr int64_t StepFrames = 65536;

// The level the threshold stands for: dBFS, or LU above the range's integrated loudness.
double levelOf(Twavefile &Doc, const TSilenceSettings &Settings, const FrameRange &Range)
{
    // Absolute threshold: the dBFS value is converted directly, with no pass over the audio.
    if (!Settings.Relative)
        return TSilenceDetector::LevelOf(Settings.ThresholdDb);
    const TStoreFrames store(*Doc.Store, Doc.Channels);
    LoudnessMeter::Job job;
    job.Channels = Doc.Channels;
    job.Rate = Doc.SampleRate;
    job.Frames = Range.Length();
    // The meter counts frames from the range's start, so the lambda adds Range.Start to read
    // document frames.
    job.Read = [&store, first = Range.Start](int64_t First, uint32_t Frames, float *Out) {
        store.ReadFloats(first + First, Frames, Out);
    };
    job.Cancelled = [&Doc] { return Doc.CancelRequested.load(std::memory_order_relaxed); };
    // The meter's 0…100 percent becomes document progress 0…50.
    job.Progress = [&Doc](int Percent) { Doc.Progress = Percent / 2; };
    const LoudnessFigures figures = LoudnessMeter::measure(job);
    // Checked right after measuring, so figures from a cancelled measurement are never used.
    Doc.ThrowIfCancelled();
    if (!figures.Integrated)
        throw EngineError(QCoreApplication::translate(
            "SilenceOperations",
            "A threshold relative to the loudness needs a loudness: the audio is silent or "
            "shorter than 400 ms."));
    // The threshold is taken in LU against the measured loudness: an integrated −23 LUFS with a
    // threshold of −20 gives a level for −43.
    return TSilenceDetector::LevelOf(*figures.Integrated + Settings.ThresholdDb);
}

} // namespace

std::vector<TSilence> SilenceOperations::Detect(Twavefile &Doc, const TSilenceSettings &Settings,
                                                int ProgressTo)
{
    // The settings are checked before progress is reset or any audio is read.
    if (const QString problem = Settings.problem(); !problem.isEmpty())
        throw EngineError(problem);
    Doc.Progress = 0;
    const FrameRange range = FrameRange::of(Doc);
    // With a relative threshold the detection pass fills only the upper half: with ProgressTo 100
    // it reports 50…100.
    const int progressFrom = Settings.Relative ? ProgressTo / 2 : 0;
    const double level = levelOf(Doc, Settings, range);
    const int channels = Doc.Channels;
    TSilenceDetector detector(Settings, level, channels, Doc.SampleRate);
    const TStoreFrames store(*Doc.Store, channels);
    // One buffer of StepFrames interleaved frames, reused for every block.
    std::vector<float> block(size_t(StepFrames) * size_t(channels));
    for (int64_t first = range.Start; first < range.Stop; first += StepFrames) {
        Doc.ThrowIfCancelled();
        // The last block may be shorter. A range of 70000 frames reads 65536 frames, then 4464.
        const int64_t n = std::min(StepFrames, range.Stop - first);
        store.ReadFloats(first, n, block.data());
        detector.Add(block.data(), n);
        // Progress grows with the frames done: a 131072-frame range with progressFrom 0 and
        // ProgressTo 100 reaches 50 after its first block.
        Doc.Progress = progressFrom
                       + int((first + n - range.Start) * (ProgressTo - progressFrom)
                             / std::max<int64_t>(range.Length(), 1));
    }
    std::vector<TSilence> silences = detector.Finish();
    // The detector's positions count from the first frame it was given, so each silence is shifted
    // by Range.Start into document frames.
    for (TSilence &s : silences) {
        s.Start += range.Start;
        s.Stop += range.Start;
    }
    return silences;
}

SilenceOperations::Found SilenceOperations::Find(Twavefile &Doc, const TSilenceSettings &Settings,
                                                 int64_t Start, int64_t Stop)
{
    // Shared so the result outlives this call: the routine runs later on the worker and fills it,
    // and the caller reads the same vector once the run has ended.
    auto found = std::make_shared<std::vector<TSilence>>();
    Doc.RunEffect(
        [Settings, found](Twavefile &D) {
            *found = Detect(D, Settings, 100);
            D.Progress = 100;
        },
        Start, Stop);
    return found;
}

std::vector<TSilence> SilenceOperations::Removals(const std::vector<TSilence> &Silences,
                                                  int64_t Keep)
{
    std::vector<TSilence> removed;
    for (const TSilence &s : Silences) {
        // Silences no longer than Keep stay whole; one exactly Keep long would give an empty cut.
        if (s.Length() <= Keep)
            continue;
        // The first half of what stays before the cut, the rest after it.
        const int64_t head = Keep / 2;
        // Silence 1000…5000 with Keep 1000: head 500, cut 1500…4500, and 500 frames stay on each
        // side. With Keep 1001 the side after the cut keeps 501.
        removed.push_back({s.Start + head, s.Stop - (Keep - head)});
    }
    return removed;
}

void SilenceOperations::Truncate(Twavefile &Doc, const TSilenceSettings &Settings,
                                 double KeepSeconds, int64_t Start, int64_t Stop)
{
    Doc.RunEffect(
        [Settings, KeepSeconds](Twavefile &D) {
            // Validated before any detection runs; NaN and infinities fail isfinite.
            if (!std::isfinite(KeepSeconds) || KeepSeconds < 0.0
                || KeepSeconds > TSilenceSettings::MaxSeconds)
                throw EngineError(QCoreApplication::translate(
                                      "SilenceOperations",
                                      "The length silences keep must be from 0 to %1 s.")
                                      .arg(TSilenceSettings::MaxSeconds));
            // 0.25 s at 44100 Hz keeps 11025 frames of each silence.
            const int64_t keep = std::llround(KeepSeconds * D.SampleRate);
            // Detection takes progress 0…50.
            const std::vector<TSilence> removed = Removals(Detect(D, Settings, 50), keep);
            // With nothing to cut, the routine returns before any rewrite and leaves only the
            // note.
            if (removed.empty()) {
                D.Note = QCoreApplication::translate("SilenceOperations",
                                                     "No silence was longer than %1 s.")
                             .arg(QLocale().toString(KeepSeconds));
                D.Progress = 100;
                return;
            }
            // Each piece is {length, old start}. Cuts 1500…4500 and 9000…9500 in 10000 frames give
            // {1500,0}, {4500,4500} and {500,9500}, and taken is 3500.
            std::vector<IndexScan::Piece> pieces;
            int64_t at = 0;
            int64_t taken = 0;
            for (const TSilence &cut : removed) {
                pieces.push_back({cut.Start - at, at});
                at = cut.Stop;
                taken += cut.Length();
            }
            pieces.push_back({D.Samples - at, at});
            // The marker change keeps its own copy of the cuts.
            EditOperations::RewritePieces(D, pieces, [removed](TMarkerList &markers) {
                // From the last cut back, so each cut's frames are those of the old document.
                for (auto cut = removed.rbegin(); cut != removed.rend(); ++cut)
                    markers.MoveThrough(TMarkerEdit::removed(cut->Start, cut->Stop));
            });
            // The total removed is given in seconds to three decimals: 3500 frames at 44100 Hz
            // read 0.079 s.
            D.Note = QCoreApplication::translate("SilenceOperations",
                                                 "Silences shortened: %1, by %2 s in all.")
                         .arg(removed.size())
                         .arg(QLocale().toString(double(taken) / D.SampleRate, 'f', 3));
        },
        Start, Stop);
}

TMarkerList SilenceOperations::Marked(TMarkerList Markers, const std::vector<TSilence> &Silences,
                                      TSilenceMarks Marks, int64_t Start, int64_t Stop)
{
    QList<TMarker> added;
    // Sound regions are the gaps between consecutive silences inside Start…Stop, plus the gaps at
    // both ends.
    if (Marks == TSilenceMarks::SoundRegions) {
        int64_t sound = Start;
        const auto addSound = [&](int64_t End) {
            // An empty gap gives no region: a silence that starts at Start, or two silences that
            // touch. The numbering counts only the regions added.
            if (End > sound)
                added.push_back({sound, End,
                                 QCoreApplication::translate("SilenceOperations", "Sound %1")
                                     .arg(added.size() + 1)});
        };
        for (const TSilence &s : Silences) {
            addSound(s.Start);
            sound = s.Stop;
        }
        // The stretch from the last silence's end to Stop.
        addSound(Stop);
    } else {
        for (const TSilence &s : Silences) {
            const QString name = QCoreApplication::translate("SilenceOperations", "Silence %1")
                                     .arg(added.size() + 1);
            if (Marks == TSilenceMarks::Regions)
                added.push_back({s.Start, s.Stop, name});
            else
                added.push_back({s.Start + s.Length() / 2, s.Start + s.Length() / 2, name});
        }
    }
    // Markers came by value, so the caller's list stays as it was; the copy with the new entries
    // is returned.
    Markers.AddAll(added);
    return Markers;
}
