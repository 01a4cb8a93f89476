#pragma once
// Rounding and unit conversions shared by the waveform view's pieces. Pure functions.
#include <cmath>
#include <cstdint>

// v rounded to the nearest integer, halves to the even neighbour (the default FP rounding mode).
inline int64_t ViewRound(long double v)
{
    return static_cast<int64_t>(std::nearbyintl(v));
}

// Frames to milliseconds at Rate frames/s, rounded halves to even; 0 when Rate is 0.
// (Milliseconds stay 32-bit: 49 days.)
inline uint32_t FramesToMs(int64_t Frames, uint32_t Rate)
{
    if (Rate == 0)
        return 0;
    const int64_t ms = ViewRound(static_cast<long double>(Frames) / Rate * 1000);
    return static_cast<uint32_t>(ms < 0 ? 0 : ms > int64_t(UINT32_MAX) ? UINT32_MAX : ms);
}

// Milliseconds to frames at Rate frames/s, rounded halves to even.
inline int64_t MsToFrames(uint32_t Ms, uint32_t Rate)
{
    return ViewRound(static_cast<long double>(Ms) / 1000 * Rate);
}
