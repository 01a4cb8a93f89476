#include "document/SampleBlocks.h"

#include "core/EffectMath.h"
#include "core/SampleMath.h"
#include "core/SimdKernels.h"
#include "core/FixedChannels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// 1.5 × 2^52 and 2^51: see EffectMath::roundHalfEven.
constexpr double Shifter = 6755399441055744.0;
constexpr double ShiftLimit = 2251799813685248.0;

// The 16-bit value of an integral (or truncated) Value, clipped as EffectMath::saturate does.
inline int16_t clip(double Value)
{
    Value = Value > 32767.0 ? 32767.0 : Value;
    Value = Value < -32768.0 ? -32768.0 : Value;
    return static_cast<int16_t>(static_cast<int32_t>(Value));
}

// Fade of N samples, sample i taking the gain Gains[i / PerFrame]: each product rounded as the
// kind rounds (16-bit: by the shifter), and the rare product near a rounding tie recomputed with
// the exact gain. Groups of samples are checked for such products as a whole, so the main loop
// stays branch-free and vectorises.
template <typename T>
void fadeSamples(const T *In, T *Out, size_t N, const double *Gains, int PerFrame, int Channels,
                 const FadeCurve &Curve, int64_t First)
{
    constexpr size_t Group = 256;
    // |Sample − rounded| ≤ 0.5 always, so "within TieMargin of a tie" is one comparison.
    constexpr double NearTie = 0.5 - FadeCurve::TieMargin;
    const bool vector = SimdKernels::Available();
    for (size_t first = 0; first < N; first += Group) {
        const size_t last = std::min(N, first + Group);
        bool nearTie = false;
        if constexpr (std::is_same_v<T, int16_t>) {
            if (vector) {
                nearTie = SimdKernels::RoundedProducts(In + first, Out + first, last - first,
                                                       Gains + first / PerFrame, PerFrame,
                                                       NearTie);
            } else {
                int near = 0;  // PerFrame is 1 here: only the kernel shares gains
                for (size_t i = first; i < last; ++i) {
                    // |product| ≤ 32768: the shift is exact
                    const double product = In[i] * Gains[i];
                    const double rounded = (product + Shifter) - Shifter;
                    Out[i] = clip(rounded);
                    near |= std::fabs(product - rounded) > NearTie;
                }
                nearTie = near != 0;
            }
        } else if (vector) {
            nearTie = SimdKernels::FloatProducts(In + first, Out + first, last - first,
                                                 Gains + first / PerFrame, PerFrame);
        } else {
            int near = 0;
            for (size_t i = first; i < last; ++i) {
                const double product = double(In[i]) * Gains[i / PerFrame];
                Out[i] = T(product);
                near |= SampleMath<T>::nearTie(product);
            }
            nearTie = near != 0;
        }
        if (nearTie)
            for (size_t i = first; i < last; ++i) {
                const double product = double(In[i]) * Gains[i / PerFrame];
                const bool close = std::is_same_v<T, int16_t>
                    ? std::fabs(product - ((product + Shifter) - Shifter)) > NearTie
                    : SampleMath<float>::nearTie(product);
                if (close)
                    Out[i] = Curve.exact(In[i], First + int64_t(i / Channels));
            }
    }
}

// Two samples of T as one word, for moving stereo frames whole.
template <typename T>
using FrameWord = std::conditional_t<sizeof(T) == 2, uint32_t, uint64_t>;

template <int C, typename T>
void reverseFixed(const T *In, T *Out, uint32_t Frames)
{
    if constexpr (C == 2) {
        // One word per frame: a plain reversed copy, which vectorises.
        FrameWord<T> words[256];
        for (uint32_t j = 0; j < Frames;) {
            const uint32_t n = std::min<uint32_t>(256, Frames - j);
            std::memcpy(words, In + size_t(Frames - j - n) * 2, size_t(n) * sizeof words[0]);
            std::reverse(words, words + n);
            std::memcpy(Out + size_t(j) * 2, words, size_t(n) * sizeof words[0]);
            j += n;
        }
    } else {
        for (uint32_t j = 0; j < Frames; ++j) {
            const T *from = In + size_t(Frames - 1 - j) * C;
            T *to = Out + size_t(j) * C;
            for (int c = 0; c < C; ++c)
                to[c] = from[c];
        }
    }
}

} // namespace

template <typename T>
void SampleBlocks::invert(const T *In, T *Out, size_t N)
{
    for (size_t i = 0; i < N; ++i)
        Out[i] = SampleMath<T>::inverted(In[i]);
}

template <typename T>
void SampleBlocks::amplify(const T *In, T *Out, size_t N, double Gain)
{
    if constexpr (std::is_same_v<T, int16_t>) {
        if (SimdKernels::Available())
            return SimdKernels::TruncatedScale(In, Out, N, Gain);
        for (size_t i = 0; i < N; ++i)
            Out[i] = clip(In[i] * Gain);  // the conversion truncates, as saturate() does
    } else {
        for (size_t i = 0; i < N; ++i)
            Out[i] = SampleMath<T>::amplified(In[i], Gain);
    }
}

template <typename T>
void SampleBlocks::scale(const T *In, T *Out, size_t N, double Gain)
{
    if constexpr (std::is_same_v<T, int16_t>) {
        // Every product below 2^51 in magnitude: the shifter rounds it half to even exactly.
        if (!(std::fabs(Gain) * 32768.0 < ShiftLimit)) {
            for (size_t i = 0; i < N; ++i)
                Out[i] = EffectMath::scaleRounded(In[i], Gain);
            return;
        }
        if (SimdKernels::Available())
            return SimdKernels::RoundedScale(In, Out, N, Gain);
        for (size_t i = 0; i < N; ++i)
            Out[i] = clip((In[i] * Gain + Shifter) - Shifter);
    } else {
        for (size_t i = 0; i < N; ++i)
            Out[i] = SampleMath<T>::scaled(In[i], Gain);
    }
}

template <typename T>
void SampleBlocks::fade(const T *In, T *Out, uint32_t Frames, int Channels,
                        const FadeCurve &Curve, int64_t First)
{
    thread_local std::vector<double> frameGains;
    thread_local std::vector<double> gains;
    frameGains.resize(Frames);
    Curve.gains(First, Frames, frameGains.data());
    const double *g = frameGains.data();
    const size_t n = size_t(Frames) * Channels;
    int perFrame = 1;
    if (Channels == 2 && SimdKernels::Available()) {
        perFrame = 2;  // the kernel spreads each frame's gain over its two samples
    } else if (Channels > 1) {
        // One gain per sample, so the fade itself is one flat loop.
        gains.resize(n);
        for (uint32_t j = 0; j < Frames; ++j)
            for (int c = 0; c < Channels; ++c)
                gains[size_t(j) * Channels + c] = frameGains[j];
        g = gains.data();
    }
    fadeSamples(In, Out, n, g, perFrame, Channels, Curve, First);
}

template <typename T>
void SampleBlocks::reverseFrames(const T *In, T *Out, uint32_t Frames, int Channels)
{
    if (withFixedChannels(Channels,
                          [&](auto C) { reverseFixed<decltype(C)::value>(In, Out, Frames); }))
        return;
    for (uint32_t j = 0; j < Frames; ++j)
        std::memcpy(Out + size_t(j) * Channels, In + size_t(Frames - 1 - j) * Channels,
                    size_t(Channels) * sizeof(T));
}

#define TARVELO_SAMPLE_BLOCKS(T)                                                                   \
    template void SampleBlocks::invert<T>(const T *, T *, size_t);                                \
    template void SampleBlocks::amplify<T>(const T *, T *, size_t, double);                       \
    template void SampleBlocks::scale<T>(const T *, T *, size_t, double);                         \
    template void SampleBlocks::fade<T>(const T *, T *, uint32_t, int, const FadeCurve &,          \
                                        int64_t);                                                 \
    template void SampleBlocks::reverseFrames<T>(const T *, T *, uint32_t, int);
TARVELO_SAMPLE_BLOCKS(int16_t)
TARVELO_SAMPLE_BLOCKS(float)
