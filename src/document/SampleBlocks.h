#pragma once
// The effects' arithmetic over whole blocks of interleaved samples of either store kind (T =
// int16_t or float): loops written once over the sample type with SampleMath<T>, giving exactly
// what the per-sample functions give sample by sample (the 16-bit forms take the AVX2 kernels
// where the CPU has them). Pure functions; any thread. In and Out may be the same buffer except
// for fade and reverseFrames.
#include "document/FadeCurve.h"

#include <cstddef>
#include <cstdint>

namespace SampleBlocks {

// Out[i] = SampleMath<T>::inverted(In[i]) for N samples.
template <typename T>
void invert(const T *In, T *Out, size_t N);
// Out[i] = SampleMath<T>::amplified(In[i], Gain) for N samples; Gain from amplifyGain().
template <typename T>
void amplify(const T *In, T *Out, size_t N, double Gain);
// Out[i] = SampleMath<T>::scaled(In[i], Gain) for N samples.
template <typename T>
void scale(const T *In, T *Out, size_t N, double Gain);
// Frames frames of Channels channels, frame j taking the gain of fade frame First + j:
// Out = SampleMath<T>::scaled(In, EffectMath::fadeGain(...)) for each sample.
template <typename T>
void fade(const T *In, T *Out, uint32_t Frames, int Channels, const FadeCurve &Curve,
          int64_t First);
// Frame j of Out = frame Frames - 1 - j of In, channels in their order. In != Out.
template <typename T>
void reverseFrames(const T *In, T *Out, uint32_t Frames, int Channels);

} // namespace SampleBlocks
