#pragma once
// Conversions of whole blocks of decoded samples into the store's samples (interleaved signed
// 16-bit, or 32-bit float), written as plain loops the compiler vectorises, and the one set of
// rules between the two store kinds. Counts are in samples (all channels counted) unless named
// frames. Any thread.
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace SampleConvert {

// ---- Between the store kinds (full scale: 32768 and 1.0) ----

// A 16-bit sample in a float store: v / 32768, exactly.
inline float toStoreFloat(int16_t v)
{
    return float(v) * (1.0f / 32768.0f);
}
// A float sample on the 16-bit scale: v × 32768 rounded to nearest (ties to even), clipped to
// -32768..32767; NaN gives 0 (infinities clip).
inline int16_t nearest16(float v)
{
    if (std::isnan(v))
        return 0;
    double scaled = double(v) * 32768.0;
    scaled = scaled < -32768.0 ? -32768.0 : scaled > 32767.0 ? 32767.0 : scaled;
    return int16_t(std::nearbyint(scaled));
}
// A signed integer sample left-aligned in 32 bits (FFmpeg's S32: a 24-bit v arrives as v << 8)
// as v / 2^31: exact for up to 24 significant bits (so a 24-bit v enters as v / 2^23), else
// rounded to the nearest float.
inline float fromInt32(int32_t v)
{
    return float(v) * (1.0f / 2147483648.0f);
}
void toStoreFloats(const int16_t *in, float *out, size_t count);
void nearest16(const float *in, int16_t *out, size_t count);
void fromInt32(const int32_t *in, float *out, size_t count);
// Planar channels (in[c][frame]) to interleaved floats: 32-bit integer (as fromInt32) and float
// (unchanged) and double (rounded to the nearest float).
void fromPlanarInt32(const int32_t *const *in, int channels, size_t frames, float *out);
void fromPlanarFloatsToFloats(const float *const *in, int channels, size_t frames, float *out);
void fromPlanarDoubles(const double *const *in, int channels, size_t frames, float *out);

// ---- Decoded samples into a 16-bit store ----

// v * 32767 in single precision, clipped to -32768..32767, rounded to nearest (ties to even).
inline int16_t fromFloat(float value)
{
    float v = value * 32767.0f;
    v = v < -32768.0f ? -32768.0f : v;
    v = v > 32767.0f ? 32767.0f : v;
    // Adding and removing 1.5 * 2^23 rounds |v| < 2^22 to the nearest integer, ties to even, in
    // plain float arithmetic (no fast-math here), so the loop vectorises without a library call.
    v = (v + 12582912.0f) - 12582912.0f;
    return int16_t(int32_t(v));
}

void fromFloats(const float *in, int16_t *out, size_t count);
// Planar float channels (in[c][frame]) to interleaved samples.
void fromPlanarFloats(const float *const *in, int channels, size_t frames, int16_t *out);
// Planar 16-bit channels to interleaved samples, unchanged.
void fromPlanar16(const int16_t *const *in, int channels, size_t frames, int16_t *out);
// Unsigned 8-bit to (v - 128) * 256, exactly.
void fromUnsigned8(const uint8_t *in, int16_t *out, size_t count);
// Signed 8-bit to v * 256, exactly.
void fromSigned8(const int8_t *in, int16_t *out, size_t count);
// Big-endian 16-bit to native, in place.
void swapBytes16(int16_t *samples, size_t count);

} // namespace SampleConvert
