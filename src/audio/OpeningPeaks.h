#pragma once
// TOpeningPeaks: the peak index of a document while it is being decoded, published stretch by
// stretch so the waveform can be drawn before the open ends.
//
// Threads: the decoding threads write (each decoding part its own blocks, in order), any thread
// reads. Every part has one published extent, "blocks First .. End - 1 are valid": a part writes
// a block's entries first and only then moves its End past it (release), and a reader loads End
// (acquire) before it reads entries, so a reader never takes an entry that is not complete.
// Entries are stored as relaxed atomics: a decode in parts that is redone in one piece rewrites
// blocks a reader may be reading, which then gives the old or the new values, never a torn one.
// Storage grows in chunks that never move, so a reader never sees memory that is freed.
#include "core/PeakIndex.h"
#include "core/StoreKind.h"

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class TOpeningPeaks {
public:
    // Decoding parts that may publish (more parts share the last one's extent only in tests).
    static constexpr int MaxParts = 64;
    // Index blocks per storage chunk, and the most chunks: blocks beyond them are not shown.
    static constexpr int64_t ChunkBlocks = 65536;
    static constexpr int64_t MaxChunks = 65536;

    TOpeningPeaks();
    ~TOpeningPeaks();
    TOpeningPeaks(const TOpeningPeaks &) = delete;
    TOpeningPeaks &operator=(const TOpeningPeaks &) = delete;

    // ---- Decoding threads ----
    // The format, once the decoder knows it: Channels 1..8, frames per second, the kind of the
    // store, the store file's name (its samples start at byte 44) and the container's length in
    // frames (0: unknown). Called once, before any Publish.
    void Start(int Channels, uint32_t SampleRate, TStoreKind Kind, const QString &StoreName,
               int64_t EstimatedFrames);
    // Publishes whole block Block (Channels entries, block * 512 is its first frame) of Part
    // (0 .. MaxParts - 1): each part gives its blocks one after the other without gaps, and its
    // samples are in the store file before they are published.
    void Publish(int Part, int64_t Block, const TIndexType *Entries);
    // Forgets every published stretch: the decode starts again (a decode in parts is redone in
    // one piece). No Publish may run meanwhile.
    void Restart();

    // For tests: when set, called by each Publish after the block is published, on the part's
    // thread (a test holds a part there to see the view half-way).
    static inline std::function<void(int Part, int64_t Block)> AfterPublish;

    // ---- Any thread ----
    bool Started() const { return m_started.load(std::memory_order_acquire); }
    // Valid once Started.
    int Channels() const { return m_channels; }
    uint32_t SampleRate() const { return m_rate; }
    TStoreKind Kind() const { return m_kind; }
    QString StoreName() const { return m_storeName; }
    // The length to show in frames: the container's estimate, or the furthest published frame
    // when that is further (or the length is unknown). 0 before Start.
    int64_t Frames() const;
    // Rises with every Publish and Restart: a reader that saw the same value sees the same picture.
    uint64_t Version() const { return m_version.load(std::memory_order_acquire); }
    // The published stretches as half-open block ranges [first, end), in part order (empty ones
    // left out).
    std::vector<std::pair<int64_t, int64_t>> Stretches() const;
    // Entries of blocks First .. First + Count - 1 into Out (Count * Channels entries) as far as
    // Stretches (an earlier answer of Stretches()) holds them; any other block gives
    // {32767, -32768}, the entry that changes no minimum or maximum. Nothing before Start.
    void Read(const std::vector<std::pair<int64_t, int64_t>> &Stretches, int64_t First,
              int64_t Count, TIndexType *Out) const;

private:
    using Chunk = std::atomic<uint32_t>;
    Chunk *chunkFor(int64_t Block, bool Create);

    std::atomic<bool> m_started{false};
    int m_channels = 0;
    uint32_t m_rate = 0;
    TStoreKind m_kind;
    QString m_storeName;
    int64_t m_estimate = 0;
    std::array<std::atomic<int64_t>, MaxParts> m_first{};
    std::array<std::atomic<int64_t>, MaxParts> m_end{};
    std::atomic<int64_t> m_furthestBlock{0};
    std::atomic<uint64_t> m_version{0};
    std::unique_ptr<std::atomic<Chunk *>[]> m_chunks;
};
