#pragma once
// Conversions of whole blocks of decoded samples into interleaved signed 16-bit samples, written
// as plain loops the compiler vectorises. Counts are in samples (all channels counted) unless
// named frames. Any thread.
#include <cstddef>
#include <cstdint>

namespace SampleConvert {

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
