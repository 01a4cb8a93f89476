/*
 * Moves a store's samples to and from floats at full scale ±1. A 16-bit store is read into a
 * per-thread buffer and scaled by 1/32768, a float store passes straight through, and writing back
 * to a 16-bit store rounds and clips through toSamples.
 */
#include "core/StoreSamples.h"

#include "core/LargeFile.h"

#include <algorithm>
#include <cmath>
#include <vector>

void StoreSamples::readFloats(TLargeFile &Store, int Channels, int64_t First, uint32_t Frames,
                              float *Out)
{
    const size_t count = size_t(Frames) * size_t(Channels);
    if (Store.Kind().isFloat()) {
        const int64_t got = Store.ReadStream(Out, First * Channels, int64_t(count));
        // A short read, or a failure's negative count, leaves read short of count, and the fill
        // below turns the remainder into silence.
        const size_t read = size_t(std::max<int64_t>(got, 0)) / sizeof(float);
        std::fill(Out + read, Out + count, 0.0f);
        return;
    }
    // Kept per thread, so repeated block reads reallocate only when a larger block comes.
    thread_local std::vector<int16_t> samples;
    samples.resize(count);
    const int64_t got = Store.ReadStream(samples.data(), First * Channels, int64_t(count));
    const size_t read = size_t(std::max<int64_t>(got, 0)) / 2;
    constexpr float Scale = 1.0f / 32768.0f;
    for (size_t i = 0; i < read; ++i)
        Out[i] = float(samples[i]) * Scale;
    std::fill(Out + read, Out + count, 0.0f);
}

void StoreSamples::toSamples(const float *In, int16_t *Out, size_t Count)
{
    for (size_t i = 0; i < Count; ++i) {
        float v = In[i] * 32768.0f;
        // A value of 1.0 gives 32768, one past the top, which clips to 32767; 0.5 gives exactly
        // 16384.
        v = std::clamp(v, -32768.0f, 32767.0f);
        // NaN fails both comparisons of clamp: it becomes silence.
        Out[i] = v == v ? int16_t(std::nearbyint(v)) : int16_t(0);
    }
}

void StoreSamples::writeFloats(TLargeFile &Store, int64_t First, const float *In, size_t Count)
{
    if (Store.Kind().isFloat()) {
        Store.WriteBlock(In, First, int64_t(Count));
        return;
    }
    thread_local std::vector<int16_t> samples;
    samples.resize(Count);
    toSamples(In, samples.data(), Count);
    Store.WriteBlock(samples.data(), First, int64_t(Count));
}
