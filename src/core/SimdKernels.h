#pragma once
// Vector forms of the effects' inner loops for x86-64 CPUs with AVX2, chosen at run time. The
// baseline build may only assume SSE2, where these loops stay scalar; each kernel gives exactly
// the bytes of the plain loop in SampleBlocks (IEEE double arithmetic, no fused multiply-add).
// Any thread.
#include <cstddef>
#include <cstdint>

namespace SimdKernels {

// True when this CPU runs the kernels (x86-64 with AVX2); otherwise they must not be called.
// Other AVX2 loops of the engine (the decoder's sample conversion) ask here too.
bool Available();

// The shifter rounding of SampleBlocks: Out[i] = clip(round_half_even(In[i] × G)), where G is
// Gains[i] (PerFrame = 1) or Gains[i / 2] (PerFrame = 2, stereo frames sharing their gain).
// Returns true when some product lies farther than NearTie from its rounded value (a product
// near a rounding tie, which the caller recomputes exactly).
bool RoundedProducts(const int16_t *In, int16_t *Out, size_t N, const double *Gains, int PerFrame,
                     double NearTie);
// The float form: Out[i] = float(double(In[i]) × G), G as above. Returns true when some product
// lies near a float rounding tie (SampleMath<float>::nearTie), which the caller recomputes.
bool FloatProducts(const float *In, float *Out, size_t N, const double *Gains, int PerFrame);
// Out[i] = clip(round_half_even(In[i] × Gain)); |Gain| × 32768 below 2^51.
void RoundedScale(const int16_t *In, int16_t *Out, size_t N, double Gain);
// Out[i] = clip(In[i] × Scale) truncated toward zero.
void TruncatedScale(const int16_t *In, int16_t *Out, size_t N, double Scale);

} // namespace SimdKernels
