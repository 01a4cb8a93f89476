#pragma once
// TColumnPeaks: the two values each pixel column of the waveform passes through, per channel,
// taken from the peak index when a column covers 512 frames or more and from the samples
// otherwise. Pure over a TWaveData, so it runs in tests without a window or a store file.
#include "core/PeakIndex.h"

#include <array>
#include <cstdint>
#include <vector>

// Reads interleaved 16-bit samples for drawing (sample index = frame * channels + channel).
class TSampleSource {
public:
    virtual ~TSampleSource() = default;
    // Copies Count samples from sample index First into Out; the caller stays inside the
    // document. GUI thread.
    virtual void ReadSamples(int64_t First, int Count, int16_t *Out) = 0;
};

// What the waveform is drawn from. Index entries are block * Channels + channel; it may hold
// fewer blocks than the document needs (missing blocks are skipped).
struct TWaveData {
    const TIndexData *Index = nullptr;
    TSampleSource *Source = nullptr;
    int64_t Samples = 0;    // frames
    int Channels = 0;
};

// Channels whose lanes are drawn; further channels only take part in the layout.
constexpr int DrawnChannels = 8;

class TColumnPeaks {
public:
    // Columns cover FramesPerColumn (>= 1) frames each, column 0 starting at ViewStart.
    TColumnPeaks(const TWaveData &Data, int64_t ViewStart, double FramesPerColumn);

    // Values of column X for the first min(Channels, 8) channels: First is drawn before
    // Second. From the index the extremes come in the order they occur in time; from the
    // samples the maximum comes first. A column with nothing to read gives -32768, 32767.
    void Column(int X, std::array<int, DrawnChannels> &First, std::array<int, DrawnChannels> &Second);

    // One sample, 0 outside the document (for columns narrower than a frame).
    int Sample(int64_t Index);

    // Frames per column from which the peak index is used.
    static constexpr double IndexThreshold = 512.0;

private:
    void fromIndex(int X, std::array<int, DrawnChannels> &First, std::array<int, DrawnChannels> &Second);
    void fromSamples(int X, std::array<int, DrawnChannels> &First, std::array<int, DrawnChannels> &Second);

    TWaveData m_data;
    int64_t m_viewStart;
    double m_s;
    int m_drawn;
    std::vector<int16_t> m_block;   // n + 1 frames of one column
};
