/*
 * Converts sample data from several layouts into interleaved 16-bit samples. Floats go through
 * fromFloat one by one. Planar floats are converted a block of 1024 frames at a time into buffers
 * on the stack, then scattered into interleaved order, so each conversion pass runs over
 * contiguous input.
 */
#include "SampleConvert.h"

#include <algorithm>

namespace SampleConvert {

namespace {
// Interleaving goes through a small block of converted samples per channel, so the conversion
// itself runs over contiguous data.
constexpr size_t ChunkFrames = 1024;
} // namespace

void fromFloats(const float *in, int16_t *out, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        out[i] = fromFloat(in[i]);
}

void fromPlanarFloats(const float *const *in, int channels, size_t frames, int16_t *out)
{
    if (channels == 1) {
        // A single channel is already interleaved, so it is converted straight into out.
        fromFloats(in[0], out, frames);
        return;
    }
    int16_t converted[ChunkFrames];
    for (size_t start = 0; start < frames; start += ChunkFrames) {
        const size_t n = std::min(ChunkFrames, frames - start);
        // Stereo converts both channels into two blocks, then writes them as left and right pairs.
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
            // Channel c of frame start, stepping by channels: with 3 channels, start 1024 and c 2,
            // this is out + 3074.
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
    // With any other channel count, each channel is scattered with a stride of channels.
    for (int c = 0; c < channels; ++c)
        for (size_t i = 0; i < frames; ++i)
            out[i * size_t(channels) + size_t(c)] = in[c][i];
}

void fromUnsigned8(const uint8_t *in, int16_t *out, size_t count)
{
    // 128 is the midpoint: 0 gives -32768, 128 gives 0 and 255 gives 32512.
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t((int(in[i]) - 128) * 256);
}

void fromSigned8(const int8_t *in, int16_t *out, size_t count)
{
    // -128 gives -32768 and 127 gives 32512.
    for (size_t i = 0; i < count; ++i)
        out[i] = int16_t(in[i] * 256);
}

void swapBytes16(int16_t *samples, size_t count)
{
    auto *s = reinterpret_cast<uint16_t *>(samples);
    for (size_t i = 0; i < count; ++i)
        s[i] = uint16_t((s[i] >> 8) | (s[i] << 8));
}

} // namespace SampleConvert
