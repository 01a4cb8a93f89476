/*
 * Finds each channel's smallest and largest sample in one block of interleaved 16-bit audio.
 * scanBlock picks the template for 1 to 8 channels. scanFixed keeps per-lane running minima and
 * maxima in SSE2 registers, finishes the remainder lane by lane, then folds the lanes of each
 * channel together.
 */
#include "IndexScan.h"

#include <algorithm>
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
    // For example, 3 channels give 24 lanes and V = 3; 5 give 40 lanes and V = 5; 1, 2, 4 or 8
    // give 8 lanes and V = 1.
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
        // One more vector is taken when 8 to 15 samples remain, leaving fewer than 8 for the tail
        // with i still a multiple of 8.
        if (i + 8 <= count) {
            const __m128i a = _mm_loadu_si128(p);
            mn0 = _mm_min_epi16(mn0, a);
            mx0 = _mm_max_epi16(mx0, a);
            i += 8;
        }
        // 8 is a multiple of C here, so lane j of both chains holds channel j % C and the chains
        // merge lane by lane.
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
    // Without SSE2, every sample goes through the tail loop below from i = 0.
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
        // For example, with 3 channels, channel 0 folds lanes 0, 3, …, 21.
        for (int j = c; j < Lanes; j += C) {
            mn = std::min(mn, low[j]);
            mx = std::max(mx, high[j]);
        }
        // With Frames ≥ 1 each channel has a sample in at least lane c; lanes that no sample
        // reached stay at the extremes and change nothing.
        out[c] = TIndexType{mn, mx};
    }
}

} // namespace

void IndexScan::scanBlock(const int16_t *Samples, int Frames, int Channels, TIndexType *Out)
{
    switch (Channels) {
    case 1: return scanFixed<1>(Samples, Frames, Out);
    case 2: return scanFixed<2>(Samples, Frames, Out);
    case 3: return scanFixed<3>(Samples, Frames, Out);
    case 4: return scanFixed<4>(Samples, Frames, Out);
    case 5: return scanFixed<5>(Samples, Frames, Out);
    case 6: return scanFixed<6>(Samples, Frames, Out);
    case 7: return scanFixed<7>(Samples, Frames, Out);
    case 8: return scanFixed<8>(Samples, Frames, Out);
    // Other channel counts write nothing to Out.
    default: break;
    }
}
