#pragma once
// The effects' arithmetic over whole blocks of interleaved 16-bit samples: loops the compiler
// vectorises, giving exactly what the per-sample functions of EffectMath give sample by sample.
// Pure functions; any thread. In and Out may be the same buffer except for fade and
// reverseFrames.
#include "FadeCurve.h"

#include <cstddef>
#include <cstdint>

namespace SampleBlocks {

// Out[i] = EffectMath::invert(In[i]) for N samples.
void invert(const int16_t *In, int16_t *Out, size_t N);
// Out[i] = EffectMath::scaleTruncated(In[i], Scale) for N samples.
void amplify(const int16_t *In, int16_t *Out, size_t N, float Scale);
// Out[i] = EffectMath::scaleRounded(In[i], Gain) for N samples.
void scale(const int16_t *In, int16_t *Out, size_t N, double Gain);
// Frames frames of Channels channels, frame j taking the gain of fade frame First + j:
// Out = EffectMath::scaleRounded(In, EffectMath::fadeGain(...)) for each sample.
void fade(const int16_t *In, int16_t *Out, uint32_t Frames, int Channels,
          const FadeCurve &Curve, uint32_t First);
// Frame j of Out = frame Frames - 1 - j of In, channels in their order. In != Out.
void reverseFrames(const int16_t *In, int16_t *Out, uint32_t Frames, int Channels);

} // namespace SampleBlocks
