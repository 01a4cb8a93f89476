#include "IndexScan.h"

#include <algorithm>

namespace {

// Lane j of the accumulators follows channel j % C; 8 * C lanes keep whole vectors of samples
// in step with the channels, so the compiler turns the inner loop into packed min/max.
template <int C>
void scanFixed(const int16_t *samples, int frames, TIndexType *out)
{
    constexpr int Lanes = 8 * C;
    int16_t low[Lanes];
    int16_t high[Lanes];
    std::fill(low, low + Lanes, int16_t(32767));
    std::fill(high, high + Lanes, int16_t(-32768));
    const int count = frames * C;
    int i = 0;
    for (; i + Lanes <= count; i += Lanes) {
        for (int j = 0; j < Lanes; ++j) {
            const int16_t v = samples[i + j];
            low[j] = v < low[j] ? v : low[j];
            high[j] = v > high[j] ? v : high[j];
        }
    }
    for (int j = 0; i < count; ++i, ++j) {
        const int16_t v = samples[i];
        low[j] = std::min(low[j], v);
        high[j] = std::max(high[j], v);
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
    default: break;
    }
}
