#include "core/SampleConvert.h"

#include "core/SimdKernels.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace SampleConvert {

namespace {
// Interleaving goes through a small block of converted samples per channel, so the conversion
// itself runs over contiguous data.
constexpr size_t ChunkFrames = 1024;

#if defined(__x86_64__)
// fromFloat on 16 values at a time for CPUs with AVX2 (the baseline build may only assume SSE2).
// The same single-precision steps in the same order; the clipping keeps a NaN as the scalar
// comparisons do, and the result keeps the low 16 bits of the conversion as the scalar cast.
// Eight values converted, each in the low 16 bits of its 32-bit lane.
__attribute__((target("avx2"))) inline __m256i convertEight(const float *From)
{
    __m256 v = _mm256_mul_ps(_mm256_loadu_ps(From), _mm256_set1_ps(32767.0f));
    v = _mm256_max_ps(_mm256_set1_ps(-32768.0f), v);  // the second operand comes back for NaN
    v = _mm256_min_ps(_mm256_set1_ps(32767.0f), v);
    const __m256 shifter = _mm256_set1_ps(12582912.0f);
    v = _mm256_sub_ps(_mm256_add_ps(v, shifter), shifter);
    return _mm256_and_si256(_mm256_cvttps_epi32(v), _mm256_set1_epi32(0xFFFF));
}

// fromFloat on 16 values at a time for CPUs with AVX2 (the baseline build may only assume SSE2):
// the same single-precision steps in the same order; the clipping keeps a NaN as the scalar
// comparisons do, and each result keeps the low 16 bits of the conversion as the scalar cast.
// Returns how many values it converted (a multiple of 16).
__attribute__((target("avx2"))) size_t fromFloatsAvx2(const float *in, int16_t *out, size_t count)
{
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        // The pack works per 128-bit half: put the quarters back in order afterwards.
        const __m256i packed = _mm256_packus_epi32(convertEight(in + i), convertEight(in + i + 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + i),
                            _mm256_permute4x64_epi64(packed, 0xD8));
    }
    return i;
}

#endif
} // namespace

void fromFloats(const float *in, int16_t *out, size_t count)
{
    size_t i = 0;
#if defined(__x86_64__)
    if (SimdKernels::Available())
        i = fromFloatsAvx2(in, out, count);
#endif
    for (; i < count; ++i)
        out[i] = fromFloat(in[i]);
}

void fromPlanarFloats(const float *const *in, int channels, size_t frames, int16_t *out)
{
    if (channels == 1) {
        fromFloats(in[0], out, frames);
        return;
    }
    int16_t converted[ChunkFrames];
    for (size_t start = 0; start < frames; start += ChunkFrames) {
        const size_t n = std::min(ChunkFrames, frames - start);
        if (channels == 2) {
            int16_t right[ChunkFrames];
            fromFloats(in[0] + start, converted, n);
            fromFloats(in[1] + start, right, n);
            int16_t *o = out + start * 2;
            for (size_t i = 0; i < n; ++i) {
                o[2 * i] = converted[i];
                o[2 * i + 1] = right[i];
            }
            continue;
        }
        for (int c = 0; c < channels; ++c) {
            fromFloats(in[c] + start, converted, n);
            int16_t *o = out + start * size_t(channels) + size_t(c);
            for (size_t i = 0; i < n; ++i)
                o[i * size_t(channels)] = converted[i];
        }
    }
}

void fromPlanar16(const int16_t *const *in, int channels, size_t frames, int16_t *out)
{
    if (channels == 2) {
        const int16_t *l = in[0], *r = in[1];
        for (size_t i = 0; i < frames; ++i) {
            out[2 * i] = l[i];
            out[2 * i + 1] = r[i];
        }
        return;
    }
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            out[i * size_t(channels) + size_t(c)] = in[c][i];
}

void fromUnsigned8(const uint8_t *in, int16_t *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t((int(in[i]) - 128) * 256);
}

void fromSigned8(const int8_t *in, int16_t *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(in[i] * 256);
}

void swapBytes16(int16_t *samples, size_t count)
{
    auto *s = reinterpret_cast<uint16_t *>(samples);
    for (size_t i = 0; i < count; ++i)
        s[i] = uint16_t((s[i] >> 8) | (s[i] << 8));
}

void toStoreFloats(const int16_t *in, float *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = toStoreFloat(in[i]);
}

void nearest16(const float *in, int16_t *out, size_t count)
{
    // The single-value rule in float steps the compiler vectorises: v × 32768 is exact in float
    // (an overflow becomes an infinity, which clips), NaN becomes 0, and after the clip adding and
    // removing 1.5 × 2^23 rounds to nearest, ties to even, as nearbyint does.
    for (size_t i = 0; i < count; ++i) {
        float v = in[i] * 32768.0f;
        v = v < -32768.0f ? -32768.0f : v;
        v = v > 32767.0f ? 32767.0f : v;
        v = v == v ? v : 0.0f;
        v = (v + 12582912.0f) - 12582912.0f;
        out[i] = int16_t(int32_t(v));
    }
}

void fromInt32(const int32_t *in, float *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = fromInt32(in[i]);
}

namespace {
template <typename In, typename Convert>
void interleave(const In *const *in, int channels, size_t frames, float *out, Convert convert)
{
    for (int c = 0; c < channels; ++c) {
        const In *from = in[c];
        float *to = out + c;
        for (size_t i = 0; i < frames; ++i)
            to[i * size_t(channels)] = convert(from[i]);
    }
}
} // namespace

void fromPlanarInt32(const int32_t *const *in, int channels, size_t frames, float *out)
{
    interleave(in, channels, frames, out, [](int32_t v) { return fromInt32(v); });
}

void fromPlanarFloatsToFloats(const float *const *in, int channels, size_t frames, float *out)
{
    interleave(in, channels, frames, out, [](float v) { return v; });
}

void fromPlanarDoubles(const double *const *in, int channels, size_t frames, float *out)
{
    interleave(in, channels, frames, out, [](double v) { return float(v); });
}

} // namespace SampleConvert
