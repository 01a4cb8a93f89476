/*
 * Computes, for each pixel column of a waveform view, the highest and lowest value of up to
 * DrawnChannels channels over the frames that column covers. The constructor fixes the view start
 * and the frames per column m_s. Column takes the block index when m_s reaches IndexThreshold.
 * Otherwise it reads raw interleaved samples from Source into m_block, which the constructor sized
 * for one column. Sample reads a single interleaved sample with a range check.
 */
#include "view/ColumnPeaks.h"

#include <algorithm>
#include <cmath>

TColumnPeaks::TColumnPeaks(const TWaveData &Data, int64_t ViewStart, double FramesPerColumn)
    : m_data(Data), m_viewStart(ViewStart), m_s(FramesPerColumn),
      m_drawn(std::clamp(Data.Channels, 0, DrawnChannels))
{
    if (m_s >= 1 && m_s < IndexThreshold)
        m_block.resize(size_t(std::trunc(m_s) + 1) * std::max(Data.Channels, 1));
}

void TColumnPeaks::Column(int X, std::array<int, DrawnChannels> &First,
                          std::array<int, DrawnChannels> &Second)
{
    if (m_s >= IndexThreshold)
        fromIndex(X, First, Second);
    else
        fromSamples(X, First, Second);
}

void TColumnPeaks::fromIndex(int X, std::array<int, DrawnChannels> &First,
                             std::array<int, DrawnChannels> &Second)
{
    const int64_t n = m_data.Channels;
    // b0 is the block holding the column's first frame; the column spans blocks b0 to b0 + blocks,
    // and count clamps that to the blocks the index holds, so a column past its end gets count 0.
    const int64_t b0 = static_cast<int64_t>((X * m_s + m_viewStart) / IndexBlockFrames);
    const int64_t blocks = static_cast<int64_t>(m_s / IndexBlockFrames);
    const int64_t entries = m_data.Index ? int64_t(m_data.Index->size()) : 0;
    // Blocks b0 … b0 + blocks that the index holds whole.
    const int64_t held = n > 0 ? entries / n : 0;
    const int64_t count = std::clamp<int64_t>(held - b0, 0, blocks + 1);
    const TIndexType *first = count > 0 ? m_data.Index->data() + b0 * n : nullptr;
    for (int c = 0; c < m_drawn; ++c) {
        // The extremes first (a loop without branches), then where each first occurs.
        int hi = -32768, lo = 32767;
        for (int64_t k = 0; k < count; ++k) {
            hi = std::max(hi, int(first[k * n + c].Max));
            lo = std::min(lo, int(first[k * n + c].Min));
        }
        int64_t kHi = 0, kLo = 0;
        while (kHi < count && first[kHi * n + c].Max != hi)
            ++kHi;
        while (kLo < count && first[kLo * n + c].Min != lo)
            ++kLo;
        // Visit the two extremes in the order they occur in time.
        if (kHi > kLo) {
            // Equal positions, including count 0, put hi first; with count 0, hi and lo keep
            // -32768 and 32767.
            First[c] = lo;
            Second[c] = hi;
        } else {
            First[c] = hi;
            Second[c] = lo;
        }
    }
}

void TColumnPeaks::fromSamples(int X, std::array<int, DrawnChannels> &First,
                               std::array<int, DrawnChannels> &Second)
{
    const int64_t n = m_data.Channels;
    const int64_t total = int64_t(m_data.Samples) * n;
    const int64_t frames = static_cast<int64_t>(m_s);
    int64_t base = (m_viewStart + static_cast<int64_t>(X * m_s)) * n;
    // Keep the n + 1 frames inside the document near its end.
    if (total <= base + frames * n)
        base = (int64_t(m_data.Samples) - frames) * n;
    if (total < base || base < 0)
        base = 0;
    if (total <= base)
        base = std::max<int64_t>(total - 1, 0);

    // Whole frames of the n + 1 that lie inside the document.
    const int64_t available = n > 0 ? std::clamp<int64_t>((total - base) / n, 0, frames + 1) : 0;
    if (available > 0 && m_data.Source)
        m_data.Source->ReadSamples(base, int(available * n), m_block.data());
    for (int c = 0; c < m_drawn; ++c) {
        int hi = -32768, lo = 32767;
        for (int64_t k = 0; k < available; ++k) {
            const int v = m_block[k * n + c];
            hi = std::max(hi, v);
            lo = std::min(lo, v);
        }
        // No time order is kept here: First is always the maximum.
        First[c] = hi;
        Second[c] = lo;
    }
}

int TColumnPeaks::Sample(int64_t Index)
{
    // Index counts interleaved samples, not frames; out of range or without a Source the answer is
    // 0.
    if (Index < 0 || Index >= int64_t(m_data.Samples) * m_data.Channels || !m_data.Source)
        return 0;
    int16_t v = 0;
    m_data.Source->ReadSamples(Index, 1, &v);
    return v;
}
