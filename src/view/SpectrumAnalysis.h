#pragma once
// TSpectrumAnalysis: computes one block of spectrogram cache entries (see TSpectrumLevel) from
// a document's samples. Pure over a reader function, so it runs in tests without a store; any
// thread, each call with its own transform buffers.
//
// Values are levels in hundredths of a dB relative to a full-scale sine (0 = a sine of
// amplitude 1.0), at least FloorValue; entries past the document's end hold FloorValue.
#include "view/SpectrumLevel.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

class TSpectrumAnalysis {
public:
    // Entries per block: the unit of computing and caching.
    static constexpr int BlockEntries = 32;
    // -200 dB.
    static constexpr int16_t FloorValue = -20000;

    // Copies frames First .. First + Count - 1 of each channel, channel after channel
    // (Out[c * Count + i]), 0 outside the document.
    using TReader = std::function<void(int64_t First, int Count, float *Out)>;

    // Entries Block * BlockEntries .. + BlockEntries - 1 of a document of Frames frames and
    // Channels channels: BlockEntries * Channels * Bins values, entry after entry, channel
    // after channel, bin after bin (Bins = WindowSize / 2 + 1). Returns early with an empty
    // vector when Cancel becomes true.
    // The frames [First, End) the transforms of a block read (a bound: no frame outside).
    static void BlockSpan(const TSpectrumLevel &Level, int64_t Block, int64_t &First, int64_t &End);

    static std::vector<int16_t> Block(const TSpectrumLevel &Level, int Channels, int64_t Frames,
                                      int64_t Block, const TReader &Read,
                                      const std::atomic<bool> *Cancel = nullptr);
};
