#pragma once
// FrameRange: the document's operation range (RangeStart … RangeStop, frames, half-open) held
// inside 0 … Samples, so a routine never reads or writes past the document whatever it is given.
#include "document/WaveFile.h"

#include <algorithm>
#include <cstdint>

struct FrameRange {
    int64_t Start = 0;
    int64_t Stop = 0;

    int64_t Length() const { return Stop - Start; }

    static FrameRange of(const Twavefile &Doc)
    {
        const int64_t samples = Doc.Samples;
        const int64_t start = std::clamp<int64_t>(Doc.RangeStart, 0, samples);
        const int64_t stop = std::clamp<int64_t>(Doc.RangeStop, start, samples);
        return {start, stop};
    }
    // Position P = RangeStart alone (paste, insert silence): 0 … Samples.
    static int64_t position(const Twavefile &Doc)
    {
        return std::clamp<int64_t>(Doc.RangeStart, 0, Doc.Samples);
    }
};
