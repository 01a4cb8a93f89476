/*
 * Turns a document's frames into levels for one block of cache entries. BlockSpan bounds the
 * frames that a block's transforms read. Block reads each entry's frames in one run through the
 * reader, transforms each channel, keeps each bin's strongest power over the entry's frames and
 * stores it in hundredths of a dB.
 */
#include "view/SpectrumAnalysis.h"

#include "dsp/Fft.h"

#include <algorithm>
#include <cmath>

namespace {

int16_t toValue(float Power)
{
    // The value is scaled by 100, rounded and clamped into FloorValue .. 32767 to fit int16_t;
    // -60.004 dB becomes -6000, and anything below -200 dB becomes FloorValue.
    const float db = TFft::Decibels(Power) * 100.0f;
    return int16_t(std::clamp(std::lround(db), long(TSpectrumAnalysis::FloorValue), 32767L));
}

} // namespace

void TSpectrumAnalysis::BlockSpan(const TSpectrumLevel &Level, int64_t Block, int64_t &First,
                                  int64_t &End)
{
    const int64_t half = TFft::ValidSize(Level.WindowSize) / 2;
    const int64_t e0 = Block * BlockEntries;
    if (Level.Strongest) {
        // Zoomed out, each frame centred in the block's frames reaches half a window to either
        // side.
        First = int64_t(std::floor(e0 * Level.Step)) - half;
        End = int64_t(std::floor((e0 + BlockEntries) * Level.Step)) + half + 1;
    } else {
        // Zoomed in, a frame centred at c reads c - half .. c + half - 1, so End here is
        // exclusive.
        First = int64_t(std::llround(e0 * Level.Step)) - half;
        End = int64_t(std::llround((e0 + BlockEntries - 1) * Level.Step)) + half;
    }
}

std::vector<int16_t> TSpectrumAnalysis::Block(const TSpectrumLevel &Level, int Channels,
                                              int64_t Frames, int64_t Block, const TReader &Read,
                                              const std::atomic<bool> *Cancel)
{
    TFft fft(Level.WindowSize);
    const int n = fft.Size();
    const int bins = fft.Bins();
    const size_t entryValues = size_t(Channels) * size_t(bins);
    // Prefilled with FloorValue so that entries skipped by the breaks below stay at the floor.
    std::vector<int16_t> out(BlockEntries * entryValues, FloorValue);
    std::vector<float> power(static_cast<size_t>(bins));
    std::vector<float> strongest(static_cast<size_t>(bins));
    std::vector<float> samples;

    const int64_t firstEntry = Block * BlockEntries;
    for (int e = 0; e < BlockEntries; ++e) {
        if (Cancel && Cancel->load(std::memory_order_relaxed))
            return {};
        const int64_t entry = firstEntry + e;
        // Centres of the frames this entry takes: [c0, c1] stepping by hop.
        int64_t c0 = 0, c1 = 0, hop = 1;
        if (Level.Strongest) {
            const int64_t a = int64_t(std::floor(entry * Level.Step));
            const int64_t b = std::max(int64_t(std::floor((entry + 1) * Level.Step)), a + 1);
            if (a >= Frames)
                break;
            hop = Level.Hop();
            // Rounding a up and b - 1 down to multiples of hop keeps only frames centred inside
            // the entry. With hop 1024, a 1500 and b 1900 no multiple fits, so the entry falls
            // back to one frame centred at 1700.
            c0 = (a + hop - 1) / hop * hop;
            c1 = (b - 1) / hop * hop;
            if (c1 < c0)
                c0 = c1 = (a + b) / 2;
        } else {
            c0 = c1 = int64_t(std::llround(entry * Level.Step));
            if (c0 - n / 2 >= Frames)
                break;
        }
        const int64_t first = c0 - n / 2;
        // One read spans from the first frame's start to the last frame's end; each frame begins
        // centre - c0 samples into it.
        const int count = int(c1 - c0 + n);
        samples.resize(size_t(count) * size_t(Channels));
        Read(first, count, samples.data());
        for (int c = 0; c < Channels; ++c) {
            std::fill(strongest.begin(), strongest.end(), 0.0f);
            const float *channel = samples.data() + size_t(c) * size_t(count);
            for (int64_t centre = c0; centre <= c1; centre += hop) {
                std::copy_n(channel + (centre - c0), n, fft.Frame());
                fft.Power(power.data());
                for (int k = 0; k < bins; ++k)
                    strongest[size_t(k)] = std::max(strongest[size_t(k)], power[size_t(k)]);
            }
            int16_t *values = out.data() + size_t(e) * entryValues + size_t(c) * size_t(bins);
            for (int k = 0; k < bins; ++k)
                values[k] = toValue(strongest[size_t(k)]);
        }
    }
    return out;
}
