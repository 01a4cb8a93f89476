/*
 * Collects the min/max peak entries of each index block while a document is decoded, so other
 * threads can draw them before decoding ends. Entries live in fixed chunks that are allocated on
 * first use, installed with a compare-exchange and never moved or freed until destruction. Each
 * part keeps a First/End extent of the blocks it has published. A reader takes those extents with
 * Stretches and then copies entries with Read. Start must come before any Publish, and Version
 * rises with each change so a reader can tell when to look again.
 */
#include "audio/OpeningPeaks.h"
#include "core/WaveFormat.h"

#include <algorithm>

namespace {
// Min goes in the low 16 bits and Max in the high 16, each cast through uint16_t so a negative
// value is not sign-extended: Min -1, Max 5 packs to 0x0005FFFF.
uint32_t pack(TIndexType Entry)
{
    return uint32_t(uint16_t(Entry.Min)) | uint32_t(uint16_t(Entry.Max)) << 16;
}

TIndexType unpack(uint32_t Value)
{
    return TIndexType{int16_t(uint16_t(Value & 0xFFFF)), int16_t(uint16_t(Value >> 16))};
}

// Its minimum is above any sample and its maximum below any sample, so folding it into another
// entry leaves that entry unchanged.
constexpr TIndexType Neutral{32767, -32768};
} // namespace

// The table of chunk pointers is allocated in full up front; the chunks themselves are created
// only when a block in them is first published.
TOpeningPeaks::TOpeningPeaks() : m_chunks(new std::atomic<Chunk *>[size_t(MaxChunks)])
{
    for (int64_t i = 0; i < MaxChunks; ++i)
        m_chunks[size_t(i)].store(nullptr, std::memory_order_relaxed);
    for (int p = 0; p < MaxParts; ++p) {
        m_first[size_t(p)].store(-1, std::memory_order_relaxed);
        m_end[size_t(p)].store(-1, std::memory_order_relaxed);
    }
}

TOpeningPeaks::~TOpeningPeaks()
{
    for (int64_t i = 0; i < MaxChunks; ++i)
        delete[] m_chunks[size_t(i)].load(std::memory_order_relaxed);
}

void TOpeningPeaks::Start(int Channels, uint32_t SampleRate, TStoreKind Kind,
                          const QString &StoreName, int64_t EstimatedFrames)
{
    // Clamping keeps the per-block stride in a chunk at least 1 and bounded.
    m_channels = std::clamp(Channels, 1, MaxChannels);
    m_rate = SampleRate;
    m_kind = Kind;
    m_storeName = StoreName;
    m_estimate = std::max<int64_t>(EstimatedFrames, 0);
    // The release store comes after the plain fields, so a thread that sees Started() true also
    // sees the channels, rate, kind and name.
    m_started.store(true, std::memory_order_release);
    m_version.fetch_add(1, std::memory_order_release);
}

TOpeningPeaks::Chunk *TOpeningPeaks::chunkFor(int64_t Block, bool Create)
{
    // For example, Block 70000 lies in chunk 1 at row 70000 - 65536 = 4464.
    const int64_t index = Block / ChunkBlocks;
    if (Block < 0 || index >= MaxChunks)
        return nullptr;
    std::atomic<Chunk *> &slot = m_chunks[size_t(index)];
    Chunk *chunk = slot.load(std::memory_order_acquire);
    if (chunk || !Create)
        return chunk;
    // Two parts may meet in one chunk: the first to install its chunk wins.
    const size_t entries = size_t(ChunkBlocks) * size_t(m_channels);
    // A new chunk starts all Neutral, so its blocks that are not yet published read as neutral.
    auto *fresh = new Chunk[entries];
    for (size_t i = 0; i < entries; ++i)
        fresh[i].store(pack(Neutral), std::memory_order_relaxed);
    // On failure chunk receives the pointer another part installed, and this one's allocation is
    // dropped.
    if (slot.compare_exchange_strong(chunk, fresh, std::memory_order_acq_rel))
        return fresh;
    delete[] fresh;
    return chunk;
}

void TOpeningPeaks::Publish(int Part, int64_t Block, const TIndexType *Entries)
{
    if (!Started() || Part < 0)
        return;
    // Parts past the last slot share the last extent.
    Part = std::min(Part, MaxParts - 1);
    Chunk *chunk = chunkFor(Block, true);
    if (!chunk)
        return;
    Chunk *at = chunk + size_t(Block % ChunkBlocks) * size_t(m_channels);
    for (int c = 0; c < m_channels; ++c)
        at[c].store(pack(Entries[c]), std::memory_order_relaxed);
    std::atomic<int64_t> &first = m_first[size_t(Part)];
    std::atomic<int64_t> &end = m_end[size_t(Part)];
    // Only this part's thread writes its extent; a gap (not expected) starts the extent anew.
    if (first.load(std::memory_order_relaxed) < 0 || end.load(std::memory_order_relaxed) != Block) {
        end.store(-1, std::memory_order_release);
        first.store(Block, std::memory_order_release);
    }
    // Release after the relaxed entry stores: a reader that loads this End with acquire sees the
    // whole block.
    end.store(Block + 1, std::memory_order_release);
    // The weak compare-exchange reloads furthest on failure and retries only while Block + 1 is
    // still greater, so the value never falls.
    int64_t furthest = m_furthestBlock.load(std::memory_order_relaxed);
    while (furthest < Block + 1
           && !m_furthestBlock.compare_exchange_weak(furthest, Block + 1, std::memory_order_relaxed)) {
    }
    m_version.fetch_add(1, std::memory_order_release);
    if (AfterPublish)
        AfterPublish(Part, Block);
}

// Only the extents are cleared: chunk contents and the furthest block stay, so Frames does not
// shrink and old entries remain until rewritten.
void TOpeningPeaks::Restart()
{
    for (int p = 0; p < MaxParts; ++p) {
        m_end[size_t(p)].store(-1, std::memory_order_release);
        m_first[size_t(p)].store(-1, std::memory_order_release);
    }
    m_version.fetch_add(1, std::memory_order_release);
}

int64_t TOpeningPeaks::Frames() const
{
    if (!Started())
        return 0;
    return std::max(m_estimate,
                    m_furthestBlock.load(std::memory_order_relaxed) * int64_t(IndexBlockFrames));
}

std::vector<std::pair<int64_t, int64_t>> TOpeningPeaks::Stretches() const
{
    std::vector<std::pair<int64_t, int64_t>> stretches;
    for (int p = 0; p < MaxParts; ++p) {
        // End first: an extent started anew sets End to -1 before it moves First.
        const int64_t end = m_end[size_t(p)].load(std::memory_order_acquire);
        const int64_t first = m_first[size_t(p)].load(std::memory_order_acquire);
        if (first >= 0 && end > first)
            stretches.emplace_back(first, end);
    }
    return stretches;
}

void TOpeningPeaks::Read(const std::vector<std::pair<int64_t, int64_t>> &Stretches,
                         int64_t First, int64_t Count, TIndexType *Out) const
{
    if (!Started() || Count <= 0)
        return;
    const size_t n = size_t(m_channels);
    // Every output entry is made neutral first, so blocks outside the stretches, or in a chunk
    // never created, stay neutral.
    std::fill(Out, Out + size_t(Count) * n, Neutral);
    for (const auto &[first, end] : Stretches) {
        // The stretch is clipped to the requested window; when they do not overlap, from >= to and
        // nothing is copied.
        const int64_t from = std::max(first, First);
        const int64_t to = std::min(end, First + Count);
        for (int64_t block = from; block < to; ++block) {
            const int64_t index = block / ChunkBlocks;
            const Chunk *chunk = m_chunks[size_t(index)].load(std::memory_order_acquire);
            if (!chunk)
                continue;
            const Chunk *at = chunk + size_t(block % ChunkBlocks) * n;
            // Out is indexed from First: with First 100 and two channels, block 105 lands at
            // Out[10] and Out[11].
            TIndexType *out = Out + size_t(block - First) * n;
            for (size_t c = 0; c < n; ++c)
                out[c] = unpack(at[c].load(std::memory_order_relaxed));
        }
    }
}
