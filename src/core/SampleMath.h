#pragma once
// SampleMath<T>: the per-sample arithmetic of the effects for each store kind, so every effect's
// loop is written once over the sample type. T = int16_t: the 16-bit rules of EffectMath
// (rounded or truncated, clipped). T = float: gains and curves in double, each result stored as
// the nearest float (never clipped: values beyond ±1.0 stay); invert is exact negation; NaN and
// infinities pass through the arithmetic as IEEE gives them and never count as a peak.
#include "core/EffectMath.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>

template <typename T>
struct SampleMath;

template <>
struct SampleMath<int16_t> {
    // Full scale of the kind, the unit of Normalize's peak.
    static constexpr double FullScale = 32768.0;
    // Sample × Gain rounded half to even, clipped (fades, normalize).
    static int16_t scaled(int16_t Sample, double Gain) { return EffectMath::scaleRounded(Sample, Gain); }
    // The amplify factor of Percent and the amplified sample (single-precision factor, truncated).
    static double amplifyGain(uint32_t Percent) { return EffectMath::amplifyScale(Percent); }
    static int16_t amplified(int16_t Sample, double Gain) { return EffectMath::saturate(Sample * Gain); }
    static int16_t inverted(int16_t Sample) { return EffectMath::invert(Sample); }
    // Magnitude of a sample for peaks (0 … 32768).
    static double magnitude(int16_t Sample) { return std::abs(int32_t(Sample)); }
};

template <>
struct SampleMath<float> {
    static constexpr double FullScale = 1.0;
    static float scaled(float Sample, double Gain) { return float(double(Sample) * Gain); }
    static double amplifyGain(uint32_t Percent) { return Percent / 100.0; }
    static float amplified(float Sample, double Gain) { return float(double(Sample) * Gain); }
    static float inverted(float Sample) { return -Sample; }
    // |Sample|, or 0 for NaN and infinities (never a peak).
    static double magnitude(float Sample)
    {
        const double m = std::fabs(double(Sample));
        return m <= double(FLT_MAX) ? m : 0.0;
    }
    // True when the double Product lies so close to the midpoint between two floats that a gain
    // off by ~1e-15 (a fade curve's carried gain) could round it the other way; results of
    // subnormal size are always taken as close. Plain bit arithmetic, so loops vectorise.
    static bool nearTie(double Product)
    {
        const uint64_t bits = std::bit_cast<uint64_t>(Product);
        // The 29 mantissa bits below single precision; a tie is exactly 1 << 28.
        const uint64_t below = bits & ((uint64_t(1) << 29) - 1);
        const uint64_t exponent = (bits >> 52) & 0x7FF;
        constexpr uint64_t Margin = 64;  // double ulps: far above the curve's error
        const bool subnormal = exponent < 1023 - 126 && (bits << 1) != 0;
        return below - (uint64_t(1) << 28) + Margin < 2 * Margin || subnormal;
    }
};
