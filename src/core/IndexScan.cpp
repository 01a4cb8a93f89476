#include "core/IndexScan.h"

#include "core/LargeFile.h"
#include "core/SampleConvert.h"
#include "core/FixedChannels.h"
#include "core/StoreFrames.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numeric>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Lane j of the accumulators follows channel j % C: a step of lcm(8, C) samples (V vectors of 8)
// keeps every vector position in step with the same channels.
template <int C>
void scanFixed(const int16_t *samples, int frames, TIndexType *out)
{
    constexpr int Lanes = std::lcm(8, C);
    int16_t low[Lanes];
    int16_t high[Lanes];
    const int count = frames * C;
    int i = 0;
#ifdef __SSE2__
    constexpr int V = Lanes / 8;
    if constexpr (V == 1) {
        // 1, 2, 4 or 8 channels: two independent chains of 8 lanes, kept in registers.
        __m128i mn0 = _mm_set1_epi16(32767), mn1 = mn0;
        __m128i mx0 = _mm_set1_epi16(-32768), mx1 = mx0;
        const auto *p = reinterpret_cast<const __m128i *>(samples);
        for (; i + 16 <= count; i += 16, p += 2) {
            const __m128i a = _mm_loadu_si128(p);
            const __m128i b = _mm_loadu_si128(p + 1);
            mn0 = _mm_min_epi16(mn0, a);
            mx0 = _mm_max_epi16(mx0, a);
            mn1 = _mm_min_epi16(mn1, b);
            mx1 = _mm_max_epi16(mx1, b);
        }
        if (i + 8 <= count) {
            const __m128i a = _mm_loadu_si128(p);
            mn0 = _mm_min_epi16(mn0, a);
            mx0 = _mm_max_epi16(mx0, a);
            i += 8;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i *>(low), _mm_min_epi16(mn0, mn1));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(high), _mm_max_epi16(mx0, mx1));
    } else {
        __m128i mn[V];
        __m128i mx[V];
        for (int v = 0; v < V; ++v) {
            mn[v] = _mm_set1_epi16(32767);
            mx[v] = _mm_set1_epi16(-32768);
        }
        for (; i + Lanes <= count; i += Lanes) {
            for (int v = 0; v < V; ++v) {
                const __m128i x
                    = _mm_loadu_si128(reinterpret_cast<const __m128i *>(samples + i + 8 * v));
                mn[v] = _mm_min_epi16(mn[v], x);
                mx[v] = _mm_max_epi16(mx[v], x);
            }
        }
        for (int v = 0; v < V; ++v) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(low + 8 * v), mn[v]);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(high + 8 * v), mx[v]);
        }
    }
#else
    std::fill(low, low + Lanes, int16_t(32767));
    std::fill(high, high + Lanes, int16_t(-32768));
#endif
    // The rest (a partial last block), lane by lane; i is a multiple of Lanes here.
    for (int j = 0; i < count; ++i, ++j) {
        low[j] = std::min(low[j], samples[i]);
        high[j] = std::max(high[j], samples[i]);
    }
    for (int c = 0; c < C; ++c) {
        int16_t mn = 32767;
        int16_t mx = -32768;
        for (int j = c; j < Lanes; j += C) {
            mn = std::min(mn, low[j]);
            mx = std::max(mx, high[j]);
        }
        out[c] = TIndexType{mn, mx};
    }
}

// The extremes of the finite samples of a float block, lane by lane (sample i in lane
// i % Lanes): the exact scan, which leaves NaN and infinities out one by one. Used only for a
// block the fast scan below finds an infinity in.
template <int Lanes>
void exactLanes(const float *Samples, int64_t Count, float *Low, float *High)
{
    for (int64_t i = 0; i < Count; ++i) {
        const float v = Samples[i];
        const int64_t j = i % Lanes;
        if (std::fabs(v) <= FLT_MAX) {
            Low[j] = std::min(Low[j], v);
            High[j] = std::max(High[j], v);
        }
    }
}

// The float block scan for C channels: the interleaved samples taken as one run of vectors of
// four, V of them per step (a whole number of frames, at least four for parallel chains), each
// vector position keeping its own extremes, folded into the channels' at the end. A vector
// minimum of (v, low) keeps low when v is NaN, so NaN is left out at no cost; an infinity shows
// as an infinite extreme, and only such a block is scanned again leaving infinities out.
template <int C>
void scanFixed(const float *Samples, int Frames, TIndexType *Out)
{
    constexpr int Base = std::lcm(4, C) / 4;
    constexpr int V = Base * std::max(1, 4 / Base);
    constexpr int Lanes = 4 * V;
    alignas(16) float low[Lanes];
    alignas(16) float high[Lanes];
    const int64_t count = int64_t(Frames) * C;
    int64_t i = 0;
#ifdef __SSE2__
    __m128 mn[V];
    __m128 mx[V];
    for (int v = 0; v < V; ++v) {
        mn[v] = _mm_set1_ps(HUGE_VALF);
        mx[v] = _mm_set1_ps(-HUGE_VALF);
    }
    for (; i + Lanes <= count; i += Lanes)
        for (int v = 0; v < V; ++v) {
            const __m128 x = _mm_loadu_ps(Samples + i + 4 * v);
            mn[v] = _mm_min_ps(x, mn[v]);
            mx[v] = _mm_max_ps(x, mx[v]);
        }
    for (int v = 0; v < V; ++v) {
        _mm_store_ps(low + 4 * v, mn[v]);
        _mm_store_ps(high + 4 * v, mx[v]);
    }
#else
    std::fill(low, low + Lanes, HUGE_VALF);
    std::fill(high, high + Lanes, -HUGE_VALF);
#endif
    // The rest (a partial last step), lane by lane; i is a multiple of Lanes here.
    for (int j = 0; i < count; ++i, ++j) {
        const float v = Samples[i];
        low[j] = v < low[j] ? v : low[j];
        high[j] = v > high[j] ? v : high[j];
    }
    const bool infinite = std::any_of(low, low + Lanes, [](float v) { return v == -HUGE_VALF; })
        || std::any_of(high, high + Lanes, [](float v) { return v == HUGE_VALF; });
    if (infinite) {
        std::fill(low, low + Lanes, HUGE_VALF);
        std::fill(high, high + Lanes, -HUGE_VALF);
        exactLanes<Lanes>(Samples, count, low, high);
    }
    for (int c = 0; c < C; ++c) {
        float mn = HUGE_VALF;
        float mx = -HUGE_VALF;
        for (int j = c; j < Lanes; j += C) {
            mn = std::min(mn, low[j]);
            mx = std::max(mx, high[j]);
        }
        // No finite sample leaves the bounds crossed.
        Out[c] = mn <= mx ? TIndexType{SampleConvert::nearest16(mn), SampleConvert::nearest16(mx)}
                          : TIndexType{};
    }
}

// The scan of either sample type with the channel count fixed at compile time.
template <typename Sample>
void scanAny(const Sample *Samples, int Frames, int Channels, TIndexType *Out)
{
    withFixedChannels(Channels,
                      [&](auto C) { scanFixed<decltype(C)::value>(Samples, Frames, Out); });
}

} // namespace

void IndexScan::scanBlock(const int16_t *Samples, int Frames, int Channels, TIndexType *Out)
{
    scanAny(Samples, Frames, Channels, Out);
}

void IndexScan::scanBlock(const float *Samples, int Frames, int Channels, TIndexType *Out)
{
    scanAny(Samples, Frames, Channels, Out);
}

void IndexScan::scanBlock(TStoreKind Kind, const void *Samples, int Frames, int Channels,
                          TIndexType *Out)
{
    if (Kind.isFloat())
        scanBlock(static_cast<const float *>(Samples), Frames, Channels, Out);
    else
        scanBlock(static_cast<const int16_t *>(Samples), Frames, Channels, Out);
}

float IndexScan::finitePeak(const float *Samples, int64_t Count)
{
    // Four chains of four lanes; max(|v|, peak) keeps peak when v is NaN, and an infinity shows
    // as an infinite peak, after which the samples are taken again one by one without it.
    constexpr int Lanes = 16;
    alignas(16) float peak[Lanes] = {};
    int64_t i = 0;
#ifdef __SSE2__
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 p[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
    for (; i + Lanes <= Count; i += Lanes)
        for (int v = 0; v < 4; ++v)
            p[v] = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(Samples + i + 4 * v), magnitude), p[v]);
    for (int v = 0; v < 4; ++v)
        _mm_store_ps(peak + 4 * v, p[v]);
#endif
    for (int j = 0; i < Count; ++i, j = (j + 1) % Lanes) {
        const float v = std::fabs(Samples[i]);
        peak[j] = v > peak[j] ? v : peak[j];
    }
    float result = *std::max_element(peak, peak + Lanes);
    if (result == HUGE_VALF) {
        result = 0.0f;
        for (int64_t k = 0; k < Count; ++k)
            if (const float v = std::fabs(Samples[k]); v <= FLT_MAX)
                result = std::max(result, v);
    }
    return result;
}

uint64_t IndexScan::blockCount(int64_t Frames, int Channels)
{
    if (Channels < 1 || Channels > 8 || Frames < 0)
        return 0;
    return (uint64_t(Frames) + IndexBlockFrames - 1) / IndexBlockFrames;
}

namespace {

constexpr uint32_t ChunkFrames = 128 * IndexBlockFrames;

// Frames of block K of a state of Frames frames.
uint32_t framesOfBlock(uint64_t K, int64_t Frames)
{
    return uint32_t(std::min<uint64_t>(IndexBlockFrames, uint64_t(Frames) - K * IndexBlockFrames));
}

// Samples: the chunk's samples of Kind, from frame First on.
void scanChunk(TStoreKind Kind, const void *Samples, int64_t First, uint32_t Frames,
               int64_t Total, int Channels, const std::vector<bool> *Skip, TIndexData &Index)
{
    const uint64_t first = uint64_t(First) / IndexBlockFrames;
    for (uint64_t k = first; k * IndexBlockFrames < uint64_t(First) + Frames; ++k) {
        if (Skip && (*Skip)[k - first])
            continue;
        const auto *at = static_cast<const char *>(Samples)
            + (k * IndexBlockFrames - uint64_t(First)) * Channels * Kind.bytes();
        IndexScan::scanBlock(Kind, at, int(framesOfBlock(k, Total)), Channels,
                             &Index[k * Channels]);
    }
}

} // namespace

void IndexScan::scanStore(TLargeFile &Store, int64_t Frames, int Channels, uint64_t FromBlock,
                          uint64_t ToBlock, TIndexData &Index)
{
    ToBlock = std::min(ToBlock, blockCount(Frames, Channels));
    const TStoreKind kind = Store.Kind();
    const TStoreFrames samples(Store, Channels);
    std::vector<float> buffer;  // room and alignment for samples of either kind
    for (uint64_t k = FromBlock; k < ToBlock;) {
        const uint64_t blocks = std::min<uint64_t>(ToBlock - k, ChunkFrames / IndexBlockFrames);
        const int64_t first = int64_t(k * IndexBlockFrames);
        const uint32_t frames
            = uint32_t(std::min<uint64_t>(blocks * IndexBlockFrames, uint64_t(Frames - first)));
        buffer.resize(size_t(frames) * Channels);
        samples.Read(first, frames, buffer.data());
        scanChunk(kind, buffer.data(), first, frames, Frames, Channels, nullptr, Index);
        k += blocks;
    }
}

TIndexData IndexScan::ofPieces(TLargeFile &Old, int64_t OldFrames, const TIndexData *OldIndex,
                               int Channels, const std::vector<Piece> &Pieces,
                               const std::function<bool()> &Stopped)
{
    int64_t total = 0;
    for (const Piece &piece : Pieces)
        total += piece.Frames;
    const uint64_t blocks = blockCount(total, Channels);
    TIndexData index(blocks * Channels);
    if (blocks == 0)
        return index;
    if (OldIndex && OldIndex->size() != blockCount(OldFrames, Channels) * Channels)
        OldIndex = nullptr;

    // The entries of new block K when they need no scan: true and written to the index.
    auto takeOver = [&](uint64_t K) {
        const int64_t start = int64_t(K * IndexBlockFrames);
        const uint32_t frames = framesOfBlock(K, total);
        int64_t pieceStart = 0;
        for (const Piece &piece : Pieces) {
            if (start >= pieceStart + piece.Frames) {
                pieceStart += piece.Frames;
                continue;
            }
            if (start + frames > pieceStart + piece.Frames)
                return false;  // the block mixes two pieces
            if (piece.Source < 0) {
                std::fill_n(&index[K * Channels], Channels, TIndexType{});
                return true;
            }
            const int64_t source = piece.Source + (start - pieceStart);
            if (!OldIndex || source % IndexBlockFrames != 0
                || framesOfBlock(uint64_t(source) / IndexBlockFrames, OldFrames) != frames)
                return false;
            std::copy_n(&(*OldIndex)[uint64_t(source) / IndexBlockFrames * Channels], Channels,
                        &index[K * Channels]);
            return true;
        }
        return false;
    };

    const TStoreKind kind = Old.Kind();
    const int sampleBytes = kind.bytes();
    const TStoreFrames old(Old, Channels);
    std::vector<float> buffer;  // room and alignment for samples of either kind
    std::vector<bool> taken;
    for (int64_t first = 0; first < total; first += ChunkFrames) {
        if (Stopped())
            return index;
        const uint32_t frames = uint32_t(std::min<int64_t>(ChunkFrames, total - first));
        const uint64_t k0 = uint64_t(first) / IndexBlockFrames;
        const uint64_t k1 = (uint64_t(first) + frames + IndexBlockFrames - 1) / IndexBlockFrames;
        taken.assign(k1 - k0, false);
        bool allTaken = true;
        for (uint64_t k = k0; k < k1; ++k) {
            taken[k - k0] = takeOver(k);
            allTaken = allTaken && taken[k - k0];
        }
        if (allTaken)
            continue;
        // The chunk's samples as the new state will hold them, then the blocks not taken over.
        buffer.resize(size_t(frames) * Channels);
        int64_t pieceStart = 0;
        for (const Piece &piece : Pieces) {
            const int64_t from = std::max(first, pieceStart);
            const int64_t to = std::min(first + frames, pieceStart + piece.Frames);
            if (from < to) {
                char *at = reinterpret_cast<char *>(buffer.data())
                    + size_t(from - first) * Channels * sampleBytes;
                if (piece.Source < 0)
                    std::memset(at, 0, size_t((to - from) * Channels) * sampleBytes);
                else
                    old.Read(piece.Source + (from - pieceStart), to - from, at);
            }
            pieceStart += piece.Frames;
        }
        scanChunk(kind, buffer.data(), first, frames, total, Channels, &taken, index);
    }
    return index;
}
