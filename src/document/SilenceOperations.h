#pragma once
// Silence as document operations: find the silences of a range (they become regions, markers at
// their middles, or the regions of the sound between them: one marker step each), and truncate
// them (one rewrite, one undo step, the markers moving with the audio). Each runs on the worker as
// a routine of Twavefile::RunEffect, reading the store as floats (TSilenceDetector); a threshold
// relative to the loudness measures the range first.
#include "core/MarkerList.h"
#include "dsp/SilenceDetector.h"

#include <cstdint>
#include <memory>
#include <vector>

class Twavefile;

// What the silences found become.
enum class TSilenceMarks { Regions, Markers, SoundRegions };

class SilenceOperations {
public:
    using Found = std::shared_ptr<std::vector<TSilence>>;

    // GUI thread: starts finding the silences of frames Start … Stop (nothing while Busy; the
    // settings' problem() makes the operation fail). When it has ended well, the result holds
    // them (frames of the document); the document is left as it is.
    static Found Find(Twavefile &Doc, const TSilenceSettings &Settings, int64_t Start,
                      int64_t Stop);
    // GUI thread: every silence of frames Start … Stop longer than KeepSeconds shortened to
    // KeepSeconds (0: removed), its middle taken out so both its ends stay; the markers move with
    // the audio. One undo step; Doc.Note says how many were shortened and by how much.
    static void Truncate(Twavefile &Doc, const TSilenceSettings &Settings, double KeepSeconds,
                         int64_t Start, int64_t Stop);
    // The markers with the silences added as Marks says (SoundRegions: a region for each stretch
    // of sound between them inside Start … Stop), named "Silence N" or "Sound N".
    static TMarkerList Marked(TMarkerList Markers, const std::vector<TSilence> &Silences,
                              TSilenceMarks Marks, int64_t Start, int64_t Stop);
    // The frames taken out of each silence by a truncation to Keep frames, in order.
    static std::vector<TSilence> Removals(const std::vector<TSilence> &Silences, int64_t Keep);

    // Worker thread: the silences of the document's range (RangeStart … RangeStop), progress
    // 0 … ProgressTo; throws the settings' problem, a loudness that cannot be measured, Cancel.
    static std::vector<TSilence> Detect(Twavefile &Doc, const TSilenceSettings &Settings,
                                        int ProgressTo);
};
