#pragma once
// TFilter: reduces a stream of interleaved samples of a store kind (16-bit, or float as
// IndexScan::scanBlock reduces it), in one pass, to the peak index (min and max of every channel
// in every block of 512 frames), the per-channel peak magnitudes on the 16-bit scale and the
// largest peak in whole dB. Used on one thread (the document's worker while decoding).
#include "core/PeakIndex.h"
#include "core/StoreKind.h"

class TOpeningPeaks;

#include <array>
#include <cstdint>
#include <vector>

class TFilter {
public:
    static constexpr int MaxChannels = 8;
    static constexpr int BlockFrames = IndexBlockFrames;

    // Throws EngineError("TFilter.Create: Invalid channel count %d. Must be 1..8") outside 1..8.
    // FirstFrame: the frame of the whole stream the first sample added belongs to, for a filter
    // over a later part of it (the first index block is then the rest of a block).
    explicit TFilter(int Channels, int64_t FirstFrame = 0, TStoreKind Kind = TStoreKind::Int16);

    // Takes Bytes bytes of interleaved samples of the filter's kind; nothing for a null buffer or
    // Bytes <= 0; the bytes of a last partial sample are ignored.
    void Add(const void *Buffer, int64_t Bytes);
    // Completes the partial block, then returns the index (entry = block * channels + channel).
    void GetIndex(TIndexData &Index);
    // Peaks[c]: largest magnitude of channel c (0..32768; 0 beyond Channels); MaxPeak: the
    // largest of them; MaxLevel: MaxPeak in dB rounded to nearest (ties to even), -90 for 0.
    void GetPeaks(int32_t (&Peaks)[8], int32_t &MaxPeak, int32_t &MaxLevel) const;

    // Appends Later, a filter of the same channel count over the frames right after this one's
    // (Later's FirstFrame == EndFrame()): a block both hold a piece of is merged. Completes
    // both; nothing is added afterwards but through another Join.
    void Join(TFilter &Later);
    // The frame after the last one added.
    int64_t EndFrame() const { return m_endFrame; }

    // From now on every whole block this filter completes is published into Peaks as Part's
    // (a block the filter holds only a piece of is not). Peaks outlives the adding.
    void PublishTo(TOpeningPeaks *Peaks, int Part);

    int Channels() const { return m_channels; }
    int64_t IndexCount() const { return int64_t(m_index.size()); }

private:
    void flush();
    // Adds the index entries of one block of Frames frames (at most BlockFrames) at P.
    void addBlock(const void *p, int frames);

    int m_channels;
    TStoreKind m_kind;
    std::vector<float> m_block;    // Channels * 512 samples of m_kind (floats: room for both)
    int m_fill = 0;                // samples held in m_block, counted from its start
    int m_blockStart = 0;          // samples of m_block before the first one added (a later part)
    int64_t m_endFrame = 0;
    int64_t m_nextBlock = 0;       // the block of the stream the next addBlock completes
    TOpeningPeaks *m_publish = nullptr;
    int m_part = 0;
    TIndexData m_index;
    std::array<int32_t, MaxChannels> m_peaks{};
    int32_t m_maxPeak = 0;
};
