#include "audio/DepthConverter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace {

// What one unit of a sample type stands for: 16-bit samples count in steps of 2^-15.
template <typename Sample> constexpr double UnitOf = 1.0;
template <> constexpr double UnitOf<int16_t> = 1.0 / 32768.0;

// Nearest integer, ties to even, for |v| < 2^51: adding and removing 1.5 * 2^52 leaves the
// rounding to the double addition (no library call, so the loop stays plain arithmetic).
inline double roundToEven(double v)
{
    constexpr double Shifter = 6755399441055744.0;
    return (v + Shifter) - Shifter;
}

template <int Bytes> inline void storeLittleEndian(uint8_t *out, int32_t value)
{
    if constexpr (Bytes == 2) {
        const auto v = int16_t(value);
        std::memcpy(out, &v, 2);
    } else if constexpr (Bytes == 4) {
        std::memcpy(out, &value, 4);
    } else {
        const auto v = uint32_t(value);
        out[0] = uint8_t(v);
        out[1] = uint8_t(v >> 8);
        out[2] = uint8_t(v >> 16);
    }
}

} // namespace

TDepthConverter::TDepthConverter(TSampleDepth Target, int Resolution, bool Dither)
    : m_target(Target),
      m_reduces(!SampleDepth::IsFloat(Target) && SampleDepth::Bits(Target) < Resolution),
      m_dither(m_reduces && Dither),
      m_random(0x9E3779B97F4A7C15ull)
{
}

double TDepthConverter::NextDither()
{
    // xorshift64*: fast, and plenty for noise; two 24-bit uniform values from one step.
    m_random ^= m_random >> 12;
    m_random ^= m_random << 25;
    m_random ^= m_random >> 27;
    const uint64_t r = m_random * 0x2545F4914F6CDD1Dull;
    constexpr double Step = 1.0 / 16777216.0;
    return double(r >> 40) * Step - double((r >> 16) & 0xFFFFFF) * Step;
}

void TDepthConverter::Convert(const int16_t *In, size_t Count, uint8_t *Out)
{
    convert(In, Count, Out);
}

void TDepthConverter::Convert(const float *In, size_t Count, uint8_t *Out)
{
    convert(In, Count, Out);
}

template <typename Sample> void TDepthConverter::convert(const Sample *In, size_t Count, uint8_t *Out)
{
    switch (m_target) {
    case TSampleDepth::Int16:
        if constexpr (std::is_same_v<Sample, int16_t>)
            std::memcpy(Out, In, Count * 2);
        else
            m_dither ? toInteger<Sample, 2, true>(In, Count, Out) : toInteger<Sample, 2, false>(In, Count, Out);
        return;
    case TSampleDepth::Int24:
        m_dither ? toInteger<Sample, 3, true>(In, Count, Out) : toInteger<Sample, 3, false>(In, Count, Out);
        return;
    case TSampleDepth::Int32:
        m_dither ? toInteger<Sample, 4, true>(In, Count, Out) : toInteger<Sample, 4, false>(In, Count, Out);
        return;
    case TSampleDepth::Float32:
        toFloat(In, Count, Out);
        return;
    }
}

template <typename Sample, int OutBytes, bool Dither>
void TDepthConverter::toInteger(const Sample *In, size_t Count, uint8_t *Out)
{
    constexpr double Full = double(1ll << (8 * OutBytes - 1));
    constexpr double Scale = Full * UnitOf<Sample>;
    constexpr double Low = -Full;
    constexpr double High = Full - 1.0;
    int64_t clipped = 0;
    int64_t nonFinite = 0;
    for (size_t i = 0; i < Count; ++i) {
        double v = double(In[i]) * Scale;
        if constexpr (std::is_floating_point_v<Sample>) {
            if (!std::isfinite(v)) {
                ++nonFinite;
                storeLittleEndian<OutBytes>(Out + i * OutBytes, 0);
                continue;
            }
        }
        // Full scale itself (+1.0, and whatever rounds up to it) is written as High, less than
        // a step from it: only values beyond it are clipped. Below, v lands under Low from
        // Low - 0.5 on (Low is even, so that tie stays).
        clipped += (v > Full) | (v < Low - 0.5);
        if constexpr (Dither)
            v += NextDither();
        v = roundToEven(std::clamp(v, Low, High));
        storeLittleEndian<OutBytes>(Out + i * OutBytes, int32_t(v));
    }
    Clipped += clipped;
    NonFinite += nonFinite;
}

template <typename Sample> void TDepthConverter::toFloat(const Sample *In, size_t Count, uint8_t *Out)
{
    if constexpr (std::is_same_v<Sample, float>) {
        if (!ZeroNonFinite) {
            std::memcpy(Out, In, Count * sizeof(float));
            return;
        }
    }
    int64_t nonFinite = 0;
    for (size_t i = 0; i < Count; ++i) {
        float x = float(double(In[i]) * UnitOf<Sample>);
        if constexpr (std::is_floating_point_v<Sample>) {
            if (!std::isfinite(x)) {
                ++nonFinite;
                x = 0.0f;
            }
        }
        std::memcpy(Out + i * 4, &x, 4);
    }
    NonFinite += nonFinite;
}
