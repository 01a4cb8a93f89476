#pragma once
// The per-sample arithmetic of the effects, kept pure so the exact results can be tested alone.
// Samples are signed 16-bit; gains are plain factors (1 = unchanged).
#include <cmath>
#include <cstdint>

namespace EffectMath {

// Clamps a computed value to the 16-bit range, truncating any fraction toward zero. Saturates in
// floating point, so a product far outside 32 bits (a huge amplification) still ends at full
// scale instead of wrapping.
inline int16_t saturate(double Value)
{
    if (Value >= 32767.0)
        return 32767;
    if (Value <= -32768.0)
        return -32768;
    return static_cast<int16_t>(Value);
}

// Value rounded to the nearest integer, ties to even. Below 2^51 in magnitude, adding and taking
// away 1.5 × 2^52 leaves no fraction bits, so the sum is rounded by the FPU's default mode: much
// cheaper than a call to nearbyint, which the rare larger values still take.
inline double roundHalfEven(double Value)
{
    constexpr double shifter = 6755399441055744.0;  // 1.5 × 2^52
    if (!(std::fabs(Value) < 2251799813685248.0))   // 2^51
        return std::nearbyint(Value);
    return (Value + shifter) - shifter;
}

// Sample × Gain rounded to the nearest integer, ties to even, then clipped (fades, normalize).
inline int16_t scaleRounded(int16_t Sample, double Gain)
{
    return saturate(roundHalfEven(Sample * Gain));
}

// Sample × Scale truncated toward zero, then clipped (amplify): saturate() truncates. The
// product is taken in double: with Scale a single-precision 1.01 (slightly below 1.01), 100
// stays 100 and 1000 gives 1009.
inline int16_t scaleTruncated(int16_t Sample, float Scale)
{
    return saturate(Sample * static_cast<double>(Scale));
}

// Gain of frame I (0 ≤ I < Frames) of a quarter-sine fade over Frames frames: the angle goes
// from 0 up to one step short of 90 degrees. Fade in = sin (0 … just below 1), fade out = cos
// (1 … just above 0).
inline double fadeRadians(int64_t I, int64_t Frames)
{
    const double step = 90.0 / double(Frames);  // degrees per frame
    return (double(I) * step) * M_PI / 180.0;
}
inline double fadeGain(bool FadeIn, int64_t I, int64_t Frames)
{
    const double radians = fadeRadians(I, Frames);
    return FadeIn ? std::sin(radians) : std::cos(radians);
}

// Normalize gain: brings MaxPeak (0 … 32768) to Percent of full scale (32768); 1 for silence.
inline double normalizeGain(int32_t Percent, int32_t MaxPeak)
{
    if (MaxPeak == 0)
        return 1.0;
    return (Percent / 100.0) * 32768.0 / MaxPeak;
}

// Amplify factor held in single precision, as the exact results depend on it.
inline float amplifyScale(uint32_t Percent)
{
    return static_cast<float>(Percent / 100.0);
}

// Polarity reversal in 16-bit two's complement: −32768 stays −32768.
inline int16_t invert(int16_t Sample)
{
    return static_cast<int16_t>(-static_cast<uint16_t>(Sample));
}

} // namespace EffectMath
