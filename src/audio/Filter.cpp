/*
 * Samples gather in m_block until it holds 512 frames. addBlock then reduces the block through
 * IndexScan::scanBlock to one min/max entry per channel, appends those entries to m_index and
 * raises the peaks. A filter that starts mid-stream leaves m_blockStart samples unused at the
 * front of its first block, so its blocks line up with the whole stream's, and flush reduces only
 * the samples after them. Join depends on this alignment to merge the block that two neighbouring
 * filters share.
 */
#include "audio/Filter.h"

#include "core/EngineError.h"
#include "core/IndexScan.h"
#include "audio/OpeningPeaks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
int32_t levelOf(int32_t peak)
{
    // A peak of 16384 gives 20 * log10(0.5) = -6.02, which rounds to -6 dB. A peak of 32768 gives
    // 0 dB.
    return peak > 0 ? int32_t(std::nearbyint(20.0 * std::log10(peak / 32768.0))) : -90;
}
} // namespace

TFilter::TFilter(int Channels, int64_t FirstFrame, TStoreKind Kind)
    : m_channels(Channels), m_kind(Kind), m_endFrame(FirstFrame),
      m_nextBlock(FirstFrame / BlockFrames)
{
    if (Channels < 1 || Channels > MaxChannels)
        throw EngineError(QCoreApplication::translate("TFilter", "TFilter.Create: Invalid channel count %1. Must be 1..%2")
                              .arg(Channels)
                              .arg(MaxChannels));
    m_block.resize(size_t(Channels) * BlockFrames);
    // For stereo with FirstFrame 1000: 1000 % 512 = 488 frames, so m_blockStart is 976 samples.
    // Only 24 frames fill the block, ending exactly at stream frame 1024.
    m_blockStart = int(FirstFrame % BlockFrames) * Channels;
    m_fill = m_blockStart;
}

void TFilter::Add(const void *Buffer, int64_t Bytes)
{
    if (!Buffer || Bytes <= 0)
        return;
    const int size = m_kind.bytes();
    const auto *samples = static_cast<const char *>(Buffer);
    int64_t left = Bytes / size;
    // The count is the difference of whole frames before and after, so a frame split across two
    // Add calls is counted once, when it is complete. For stereo with 1 sample held and 3 added: 4
    // / 2 - 1 / 2 = 2 frames.
    m_endFrame += (m_fill - m_blockStart + left) / m_channels
        - (m_fill - m_blockStart) / m_channels;
    const int capacity = int(m_block.size());
    while (left > 0) {
        // The no-copy path needs m_fill == 0, which only happens on a block boundary.
        if (m_fill == 0 && left >= capacity) {
            addBlock(samples, BlockFrames);  // whole blocks straight from the caller's buffer
            samples += int64_t(capacity) * size;
            left -= capacity;
            continue;
        }
        const int take = int(std::min<int64_t>(capacity - m_fill, left));
        // m_block is float storage used as raw bytes of m_kind's size.
        std::memcpy(reinterpret_cast<char *>(m_block.data()) + int64_t(m_fill) * size, samples,
                    size_t(take) * size);
        samples += int64_t(take) * size;
        left -= take;
        m_fill += take;
        if (m_fill == capacity)
            flush();
    }
}

void TFilter::GetIndex(TIndexData &Index)
{
    // flush resets m_blockStart to 0, so the partial block becomes final and any later samples
    // start a new block.
    if (m_fill > m_blockStart)
        flush();
    Index = m_index;
}

void TFilter::Join(TFilter &Later)
{
    if (m_fill > m_blockStart)
        flush();
    if (Later.m_fill > Later.m_blockStart)
        Later.flush();
    auto next = Later.m_index.begin();
    // When this filter does not end on a block boundary, its last entries and Later's first
    // entries describe the same stream block. They are merged, and next skips Later's copies. For
    // example, ending at frame 1000 splits block 1 into 488 frames here and 24 frames there.
    if (m_endFrame % BlockFrames != 0 && !m_index.empty() && !Later.m_index.empty()) {
        // The block this filter ended in continues in Later's first entries.
        TIndexType *last = m_index.data() + m_index.size() - size_t(m_channels);
        for (int c = 0; c < m_channels; ++c, ++next) {
            last[c].Min = std::min(last[c].Min, next->Min);
            last[c].Max = std::max(last[c].Max, next->Max);
        }
    }
    m_index.insert(m_index.end(), next, Later.m_index.end());
    for (int c = 0; c < m_channels; ++c)
        m_peaks[size_t(c)] = std::max(m_peaks[size_t(c)], Later.m_peaks[size_t(c)]);
    m_maxPeak = std::max(m_maxPeak, Later.m_maxPeak);
    m_endFrame = Later.m_endFrame;
    m_nextBlock = Later.m_nextBlock;
    // Later's frames count as this filter's from here on; both are complete.
    m_fill = m_blockStart = int(m_endFrame % BlockFrames) * m_channels;
}

void TFilter::PublishTo(TOpeningPeaks *Peaks, int Part)
{
    m_publish = Peaks;
    m_part = Part;
}

void TFilter::GetPeaks(int32_t (&Peaks)[8], int32_t &MaxPeak, int32_t &MaxLevel) const
{
    std::copy(m_peaks.begin(), m_peaks.end(), Peaks);
    MaxPeak = m_maxPeak;
    MaxLevel = levelOf(m_maxPeak);
}

void TFilter::flush()
{
    const int frames = (m_fill - m_blockStart) / m_channels;
    const char *p = reinterpret_cast<const char *>(m_block.data()) + int64_t(m_blockStart) * m_kind.bytes();
    m_fill = m_blockStart = 0;
    if (frames > 0)
        addBlock(p, frames);
}

void TFilter::addBlock(const void *block, int frames)
{
    TIndexType entries[MaxChannels];
    IndexScan::scanBlock(m_kind, block, frames, m_channels, entries);
    // Only a whole block is final: a piece is merged with the part before it at the end.
    if (m_publish && frames == BlockFrames)
        m_publish->Publish(m_part, m_nextBlock, entries);
    ++m_nextBlock;
    for (int c = 0; c < m_channels; ++c) {
        m_index.push_back(entries[c]);
        // Widening to int32_t before abs lets a minimum of -32768 become the magnitude 32768.
        const int32_t magnitude = std::max(std::abs(int32_t(entries[c].Max)),
                                           std::abs(int32_t(entries[c].Min)));
        m_peaks[size_t(c)] = std::max(m_peaks[size_t(c)], magnitude);
        m_maxPeak = std::max(m_maxPeak, magnitude);
    }
}
