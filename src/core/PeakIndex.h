#pragma once
// The peak index of a sample store: per block of IndexBlockFrames frames, the smallest and
// largest sample of every channel on the 16-bit scale (float stores are scaled to it).
#include <cstdint>
#include <vector>

// Smallest and largest sample of one channel in one block of 512 frames.
struct TIndexType {
    int16_t Min = 0;
    int16_t Max = 0;
};
// Entry number = block * channels + channel.
using TIndexData = std::vector<TIndexType>;

// Frames per peak-index block.
constexpr int IndexBlockFrames = 512;
