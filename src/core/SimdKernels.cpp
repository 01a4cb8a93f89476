/*
 * AVX2 forms of the 16-bit and float gain loops, chosen at run time through Available. The public
 * entry points forward to internal kernels that take eight samples per step and finish the
 * remainder with scalar code following the same steps. loadFour widens samples to doubles,
 * roundByShifter rounds, and storeEight clips and packs. The tie checks report products whose
 * rounding a tiny gain error could flip, so the caller can redo them exactly. On other targets the
 * entry points are stubs and Available is false.
 */
#include "core/SimdKernels.h"

#include "core/SampleMath.h"

#include <cmath>

#if defined(__x86_64__)
#include <immintrin.h>
#define TARVELO_AVX2 __attribute__((target("avx2")))
#endif

namespace {

// 1.5 × 2^52: adding and taking it away rounds a double below 2^51 half to even.
constexpr double Shifter = 6755399441055744.0;

inline int16_t clipScalar(double Value)
{
    Value = Value > 32767.0 ? 32767.0 : Value;
    Value = Value < -32768.0 ? -32768.0 : Value;
    return static_cast<int16_t>(static_cast<int32_t>(Value));
}

#if defined(__x86_64__)

// Four 16-bit samples to doubles.
TARVELO_AVX2 inline __m256d loadFour(const int16_t *In)
{
    // Loads only the low 64 bits, which hold four samples. Sign extension to 32 bits and the
    // conversion to double are exact for every 16-bit value.
    const __m128i words = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(In));
    return _mm256_cvtepi32_pd(_mm_cvtepi16_epi32(words));
}

// Clips eight integral doubles to the 16-bit range and stores them (the packing cannot saturate
// any more: the values are already in range).
TARVELO_AVX2 inline void storeEight(int16_t *Out, __m256d Low, __m256d High)
{
    const __m256d top = _mm256_set1_pd(32767.0);
    const __m256d bottom = _mm256_set1_pd(-32768.0);
    // Clipping before the conversion keeps every lane within int32. The truncating conversion
    // therefore never yields its out-of-range result, and the saturating pack never has to
    // saturate.
    Low = _mm256_max_pd(_mm256_min_pd(Low, top), bottom);
    High = _mm256_max_pd(_mm256_min_pd(High, top), bottom);
    // _mm_packs_epi32 places Low's four samples before High's, so Out receives all eight in order.
    const __m128i packed = _mm_packs_epi32(_mm256_cvttpd_epi32(Low), _mm256_cvttpd_epi32(High));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(Out), packed);
}

TARVELO_AVX2 inline __m256d roundByShifter(__m256d Product)
{
    // Uses the same shifter as the scalar paths, so under the default rounding mode 2.5 becomes 2
    // and 3.5 becomes 4.
    const __m256d shifter = _mm256_set1_pd(Shifter);
    return _mm256_sub_pd(_mm256_add_pd(Product, shifter), shifter);
}

// Lanes where |Product − Rounded| > NearTie, as a bit mask.
TARVELO_AVX2 inline int farFromRounded(__m256d Product, __m256d Rounded, __m256d NearTie)
{
    // Clearing the sign bit gives |Product − Rounded|. The ordered comparison leaves a NaN
    // difference unflagged.
    const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), _mm256_sub_pd(Product, Rounded));
    return _mm256_movemask_pd(_mm256_cmp_pd(magnitude, NearTie, _CMP_GT_OQ));
}

// Each step handles eight samples and their gains. far collects the lane masks of every step, so
// one flagged lane anywhere makes the result true. Any PerFrame other than 2 takes one gain per
// sample. Example: a product of 2.5 rounds to 2, which lies 0.5 away, so it is flagged whenever
// NearTie is below 0.5.
TARVELO_AVX2 bool roundedProductsAvx2(const int16_t *In, int16_t *Out, size_t N, const double *Gains,
                                      int PerFrame, double NearTie)
{
    const __m256d nearTie = _mm256_set1_pd(NearTie);
    int far = 0;
    size_t i = 0;
    for (; i + 8 <= N; i += 8) {
        __m256d gainLow, gainHigh;
        if (PerFrame == 2) {
            // For stereo, samples i..i+7 are frames i/2..i/2+3. At i = 8 the gains are
            // Gains[4..7], and the permutes spread them as g4 g4 g5 g5 and g6 g6 g7 g7.
            const __m256d frames = _mm256_loadu_pd(Gains + i / 2);   // gains of 4 frames
            gainLow = _mm256_permute4x64_pd(frames, 0x50);          // g0 g0 g1 g1
            gainHigh = _mm256_permute4x64_pd(frames, 0xFA);         // g2 g2 g3 g3
        } else {
            gainLow = _mm256_loadu_pd(Gains + i);
            gainHigh = _mm256_loadu_pd(Gains + i + 4);
        }
        const __m256d productLow = _mm256_mul_pd(loadFour(In + i), gainLow);
        const __m256d productHigh = _mm256_mul_pd(loadFour(In + i + 4), gainHigh);
        const __m256d roundedLow = roundByShifter(productLow);
        const __m256d roundedHigh = roundByShifter(productHigh);
        far |= farFromRounded(productLow, roundedLow, nearTie)
            | farFromRounded(productHigh, roundedHigh, nearTie);
        storeEight(Out + i, roundedLow, roundedHigh);
    }
    bool tail = false;
    // The last fewer-than-eight samples take the same steps one at a time, and their tie check
    // joins the result.
    for (; i < N; ++i) {
        const double product = In[i] * Gains[i / size_t(PerFrame)];
        const double rounded = (product + Shifter) - Shifter;
        Out[i] = clipScalar(rounded);
        tail |= std::fabs(product - rounded) > NearTie;
    }
    return far != 0 || tail;
}

// Lanes of four double products lying near a float rounding tie, as a bit mask: the bit
// arithmetic of SampleMath<float>::nearTie, lane by lane.
TARVELO_AVX2 inline int nearFloatTie(__m256d Product)
{
    // Works on the bit pattern as 64-bit integers, as the scalar nearTie does, because AVX2 has no
    // unsigned 64-bit comparison.
    const __m256i bits = _mm256_castpd_si256(Product);
    const __m256i below = _mm256_and_si256(bits, _mm256_set1_epi64x((int64_t(1) << 29) - 1));
    // below − 2^28 + 64 lies in [0, 128) exactly when the unsigned form of nearTie holds; it
    // stays far from the ends of the signed range, so signed comparisons do.
    const __m256i offset = _mm256_add_epi64(below, _mm256_set1_epi64x(64 - (int64_t(1) << 28)));
    const __m256i inMargin =
        _mm256_andnot_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), offset),
                            _mm256_cmpgt_epi64(_mm256_set1_epi64x(128), offset));
    const __m256i exponent =
        _mm256_and_si256(_mm256_srli_epi64(bits, 52), _mm256_set1_epi64x(0x7FF));
    // An exponent below 1023 − 126 means a magnitude under 2^-126, beneath float's normal range.
    // Zero is excluded through the shifted bits, which drop the sign, so ±0 is never flagged.
    const __m256i small = _mm256_cmpgt_epi64(_mm256_set1_epi64x(1023 - 126), exponent);
    const __m256i zero = _mm256_cmpeq_epi64(_mm256_slli_epi64(bits, 1), _mm256_setzero_si256());
    const __m256i subnormal = _mm256_andnot_si256(zero, small);
    // Each mask lane is all ones or all zeros, so the sign bits that movemask_pd reads give one
    // bit per lane.
    return _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_or_si256(inMargin, subnormal)));
}

// Converting float to double is exact, so each product equals the scalar product. _mm256_cvtpd_ps
// rounds under the current rounding mode, as the cast float(product) does, so the stored bytes
// match the tail loop's.
TARVELO_AVX2 bool floatProductsAvx2(const float *In, float *Out, size_t N, const double *Gains,
                                    int PerFrame)
{
    int near = 0;
    size_t i = 0;
    for (; i + 8 <= N; i += 8) {
        __m256d gainLow, gainHigh;
        if (PerFrame == 2) {
            const __m256d frames = _mm256_loadu_pd(Gains + i / 2);
            gainLow = _mm256_permute4x64_pd(frames, 0x50);
            gainHigh = _mm256_permute4x64_pd(frames, 0xFA);
        } else {
            gainLow = _mm256_loadu_pd(Gains + i);
            gainHigh = _mm256_loadu_pd(Gains + i + 4);
        }
        const __m256d productLow = _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(In + i)), gainLow);
        const __m256d productHigh =
            _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(In + i + 4)), gainHigh);
        near |= nearFloatTie(productLow) | nearFloatTie(productHigh);
        _mm_storeu_ps(Out + i, _mm256_cvtpd_ps(productLow));
        _mm_storeu_ps(Out + i + 4, _mm256_cvtpd_ps(productHigh));
    }
    bool tail = false;
    for (; i < N; ++i) {
        const double product = double(In[i]) * Gains[i / size_t(PerFrame)];
        Out[i] = float(product);
        tail |= SampleMath<float>::nearTie(product);
    }
    return near != 0 || tail;
}

// The shifter rounding holds only while |In × Gain| stays below 2^51, the bound the header places
// on Gain.
TARVELO_AVX2 void roundedScaleAvx2(const int16_t *In, int16_t *Out, size_t N, double Gain)
{
    const __m256d gain = _mm256_set1_pd(Gain);
    size_t i = 0;
    for (; i + 8 <= N; i += 8)
        storeEight(Out + i, roundByShifter(_mm256_mul_pd(loadFour(In + i), gain)),
                   roundByShifter(_mm256_mul_pd(loadFour(In + i + 4), gain)));
    for (; i < N; ++i)
        Out[i] = clipScalar((In[i] * Gain + Shifter) - Shifter);
}

TARVELO_AVX2 void truncatedScaleAvx2(const int16_t *In, int16_t *Out, size_t N, double Scale)
{
    // Clipped first, then truncated by the conversion: what the scalar clip does.
    const __m256d scale = _mm256_set1_pd(Scale);
    size_t i = 0;
    for (; i + 8 <= N; i += 8)
        storeEight(Out + i, _mm256_mul_pd(loadFour(In + i), scale),
                   _mm256_mul_pd(loadFour(In + i + 4), scale));
    for (; i < N; ++i)
        Out[i] = clipScalar(In[i] * Scale);
}

#endif

} // namespace

bool SimdKernels::Available()
{
#if defined(__x86_64__)
    // The CPU is asked only once. The static's initialisation is thread-safe, so later calls just
    // read the flag.
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
#else
    return false;
#endif
}

#if defined(__x86_64__)
bool SimdKernels::RoundedProducts(const int16_t *In, int16_t *Out, size_t N, const double *Gains,
                                  int PerFrame, double NearTie)
{
    return roundedProductsAvx2(In, Out, N, Gains, PerFrame, NearTie);
}

bool SimdKernels::FloatProducts(const float *In, float *Out, size_t N, const double *Gains,
                                int PerFrame)
{
    return floatProductsAvx2(In, Out, N, Gains, PerFrame);
}

void SimdKernels::RoundedScale(const int16_t *In, int16_t *Out, size_t N, double Gain)
{
    roundedScaleAvx2(In, Out, N, Gain);
}

void SimdKernels::TruncatedScale(const int16_t *In, int16_t *Out, size_t N, double Scale)
{
    truncatedScaleAvx2(In, Out, N, Scale);
}
#else
// Available is false on these targets, so by the header's rule these stubs are not to be called.
// They leave Out unwritten and report true.
bool SimdKernels::RoundedProducts(const int16_t *, int16_t *, size_t, const double *, int, double)
{
    return true;
}
bool SimdKernels::FloatProducts(const float *, float *, size_t, const double *, int)
{
    return true;
}
void SimdKernels::RoundedScale(const int16_t *, int16_t *, size_t, double) {}
void SimdKernels::TruncatedScale(const int16_t *, int16_t *, size_t, double) {}
#endif
