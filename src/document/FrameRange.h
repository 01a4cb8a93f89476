#pragma once
// FrameRange: the document's operation range (RangeStart … RangeStop, frames, half-open) held
// inside 0 … Samples, so a routine never reads or writes past the document whatever it is given.
#include "WaveFile.h"

#include <algorithm>
#include <cstdint>

struct FrameRange {
    uint32_t Start = 0;
    uint32_t Stop = 0;

    uint32_t Length() const { return Stop - Start; }

    static FrameRange of(const Twavefile &Doc)
    {
        const int64_t samples = Doc.Samples;
        const int64_t start = std::clamp<int64_t>(Doc.RangeStart, 0, samples);
        const int64_t stop = std::clamp<int64_t>(Doc.RangeStop, start, samples);
        return {static_cast<uint32_t>(start), static_cast<uint32_t>(stop)};
    }
    // Position P = RangeStart alone (paste, insert silence): 0 … Samples.
    static uint32_t position(const Twavefile &Doc)
    {
        return static_cast<uint32_t>(std::clamp<int64_t>(Doc.RangeStart, 0, Doc.Samples));
    }
};
