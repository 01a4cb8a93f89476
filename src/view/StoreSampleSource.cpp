#include "view/StoreSampleSource.h"

#include "core/EngineError.h"
#include "core/LargeFile.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <vector>

void TStoreSampleSource::ReadSamples(int64_t First, int Count, int16_t *Out)
{
    try {
        for (int i = 0; i < Count; ++i)
            Out[i] = m_store ? m_store->PeekSample(First + i) : 0;
    } catch (const EngineError &) {
        std::fill(Out, Out + Count, int16_t(0));
    }
}

void TStoreSampleSource::ReadFloatFrames(int Fd, int StoreChannels, int64_t Frames, int Channels,
                                         int64_t First, int Count, float *Out)
{
    std::fill(Out, Out + int64_t(Channels) * Count, 0.0f);
    const int64_t begin = std::max<int64_t>(First, 0);
    const int64_t end = std::min<int64_t>(First + Count, Frames);
    if (begin >= end || StoreChannels <= 0)
        return;
    // Sample i of the canonical store lies at byte 44 + 2 i.
    constexpr int64_t HeaderBytes = 44;
    constexpr int64_t ChunkFrames = 16384;
    std::vector<int16_t> chunk(static_cast<size_t>(ChunkFrames * StoreChannels));
    for (int64_t at = begin; at < end; at += ChunkFrames) {
        const int64_t frames = std::min(ChunkFrames, end - at);
        const size_t bytes = size_t(frames * StoreChannels) * sizeof(int16_t);
        size_t done = 0;
        while (done < bytes) {
            const ssize_t got = pread(Fd, reinterpret_cast<char *>(chunk.data()) + done, bytes - done,
                                      off_t(HeaderBytes + at * StoreChannels * 2 + int64_t(done)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += size_t(got);
        }
        const int64_t whole = int64_t(done) / (2 * StoreChannels);
        for (int c = 0; c < Channels; ++c) {
            float *out = Out + int64_t(c) * Count + (at - First);
            for (int64_t i = 0; i < whole; ++i)
                out[i] = chunk[size_t(i * StoreChannels + c)] * (1.0f / 32768.0f);
        }
    }
}
