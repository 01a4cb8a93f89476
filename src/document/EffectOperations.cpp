#include "document/EffectOperations.h"

#include "document/BlockPass.h"
#include "core/EffectMath.h"
#include "document/FadeCurve.h"
#include "document/FrameRange.h"
#include "core/IndexScan.h"
#include "core/LargeFile.h"
#include "document/Rewrite.h"
#include "document/SampleBlocks.h"
#include "core/SampleMath.h"
#include "document/WaveFile.h"
#include "core/StoreFrames.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

enum class Order { Forward, Reversed };

struct Effect {
    int64_t First = 0;  // frames [First, Stop) change; the others are copied unchanged
    int64_t Stop = 0;
    Order order = Order::Forward;
    // Progress = frame × 100 / range length while writing.
    bool WithProgress = false;
    // Shown once the new store is current (see Rewrite::Finish); -1 for none.
    int ProgressAfterReopen = -1;
};

// Writes the new state: frames outside the effect's range copied in the kernel, the range through
// Fn block by block. The index keeps the entries of the blocks left alone (when the current one
// belongs to this store), gets those inside the range from the pass and rescans the two blocks
// where the range starts and ends.
void applyEffect(Twavefile &Doc, const Effect &E, const BlockPass::Transform &Fn)
{
    const int64_t frames = Doc.Samples;
    const int channels = Doc.Channels;
    const uint64_t blocks = IndexScan::blockCount(frames, channels);
    std::optional<TIndexData> index;
    if (blocks > 0 && Doc.IndexedStore == Doc.StoreName
        && Doc.Index.size() == blocks * uint64_t(channels))
        index = Doc.Index;

    Rewrite rewrite(Doc);
    // Reversed audio takes the markers inside it along, mirrored; the other effects leave them.
    if (E.order == Order::Reversed)
        rewrite.SetMarkerEdit(TMarkerEdit::reversed(E.First, E.Stop));
    TLargeFile &out = rewrite.Begin(frames * channels * Doc.Kind().bytes());
    if (E.WithProgress)
        Doc.Progress = 0;
    rewrite.Copy(0, E.First, 0);
    BlockPass::Job job;
    job.First = E.First;
    job.Stop = E.Stop;
    job.Reversed = E.order == Order::Reversed;
    job.ProgressDivisor = E.WithProgress ? uint64_t(std::max<int64_t>(E.Stop - E.First, 1)) : 0;
    BlockPass::run(Doc, out, job, Fn, frames, index ? &*index : nullptr);
    rewrite.Copy(E.Stop, frames - E.Stop, E.Stop);
    if (index && E.Stop > E.First) {
        // The blocks holding the range's first and last frame, unless wholly inside it.
        for (const uint64_t k : {uint64_t(E.First) / IndexBlockFrames,
                                 uint64_t(E.Stop - 1) / IndexBlockFrames}) {
            const int64_t start = int64_t(k) * IndexBlockFrames;
            const int64_t end = std::min<int64_t>(start + IndexBlockFrames, frames);
            if (start < E.First || end > E.Stop)
                IndexScan::scanStore(out, frames, channels, k, k + 1, *index);
        }
    }
    rewrite.Finish(frames, E.ProgressAfterReopen, index ? &*index : nullptr);
}

// Kernel (a generic callable over (const T *In, T *Out, int64_t Frame, uint32_t Frames)) as the
// pass's transform for the document's sample kind: one kernel, both kinds.
template <typename Kernel>
BlockPass::Transform typed(const Twavefile &Doc, Kernel kernel)
{
    if (Doc.Kind().isFloat())
        return [kernel](const void *In, void *Out, int64_t Frame, uint32_t Frames) {
            kernel(static_cast<const float *>(In), static_cast<float *>(Out), Frame, Frames);
        };
    return [kernel](const void *In, void *Out, int64_t Frame, uint32_t Frames) {
        kernel(static_cast<const int16_t *>(In), static_cast<int16_t *>(Out), Frame, Frames);
    };
}

// The effect over the document's range; whole-document effects (normalize, reverse, invert)
// show progress and 100 once reopened when their range is given.
Effect ranged(const Twavefile &Doc, bool WithProgress, int ProgressAfterReopen = -1,
              Order order = Order::Forward)
{
    const FrameRange range = FrameRange::of(Doc);
    return {range.Start, range.Stop, order, WithProgress, ProgressAfterReopen};
}

// The largest magnitude among Count samples, in T's units; NaN and infinities left out.
double blockPeak(const int16_t *Samples, size_t Count)
{
    double peak = 0.0;
    for (size_t i = 0; i < Count; ++i)
        peak = std::max(peak, SampleMath<int16_t>::magnitude(Samples[i]));
    return peak;
}

double blockPeak(const float *Samples, size_t Count)
{
    return IndexScan::finitePeak(Samples, int64_t(Count));
}

// Largest magnitude of the samples of T in [First, Stop) (frames), in T's units; NaN and
// infinities left out.
template <typename T>
double scanPeak(Twavefile &Doc, int64_t First, int64_t Stop)
{
    constexpr int64_t ChunkFrames = 65536;
    const int64_t channels = Doc.Channels;
    std::vector<T> samples(
        size_t(std::min(ChunkFrames, std::max<int64_t>(Stop - First, 0)) * channels));
    const TStoreFrames store(*Doc.Store, int(channels));
    double peak = 0.0;
    for (int64_t first = First; first < Stop; first += ChunkFrames) {
        const int64_t frames = std::min(ChunkFrames, Stop - first);
        const int64_t got = store.Read(first, frames, samples.data());
        peak = std::max(peak, blockPeak(samples.data(), size_t(got * channels)));
    }
    return peak;
}

// The largest magnitude of a float document's range. An index entry is its block's extremes
// rounded to the 16-bit scale (clipped at -32768 and 32767), and rounding never reverses an
// order: the block holding the largest finite magnitude has an entry of magnitude M or M - 1
// (the clip's asymmetry), M the largest of the range's whole blocks. Only such blocks and the
// frames of partly covered blocks are read; every sample of them, since the entries are rounded.
double floatRangePeak(Twavefile &Doc, const FrameRange &range)
{
    const int64_t channels = Doc.Channels;
    const int64_t firstBlock = (range.Start + IndexBlockFrames - 1) / IndexBlockFrames;
    const int64_t stopBlock = range.Stop / IndexBlockFrames;
    if (firstBlock >= stopBlock || Doc.Index.size() < size_t(stopBlock * channels))
        return scanPeak<float>(Doc, range.Start, range.Stop);
    const auto magnitude = [&](int64_t Block) {
        int32_t m = 0;
        for (int64_t c = 0; c < channels; ++c) {
            const TIndexType &entry = Doc.Index[size_t(Block * channels + c)];
            m = std::max({m, std::abs(int32_t(entry.Min)), std::abs(int32_t(entry.Max))});
        }
        return m;
    };
    int32_t top = 0;
    for (int64_t k = firstBlock; k < stopBlock; ++k)
        top = std::max(top, magnitude(k));
    double peak = std::max(scanPeak<float>(Doc, range.Start, firstBlock * IndexBlockFrames),
                           scanPeak<float>(Doc, stopBlock * IndexBlockFrames, range.Stop));
    // Runs of such blocks are read in one go.
    for (int64_t k = firstBlock; k < stopBlock;) {
        if (magnitude(k) < top - 1) {
            ++k;
            continue;
        }
        const int64_t first = k;
        while (k < stopBlock && magnitude(k) >= top - 1)
            ++k;
        peak = std::max(peak, scanPeak<float>(Doc, first * IndexBlockFrames, k * IndexBlockFrames));
    }
    return peak;
}

// Largest magnitude over all channels of the range, in the units of the document's kind
// (0 … 32768, or float's). 16-bit: whole peak-index blocks inside it are taken from the index,
// the frames of partly covered blocks are read. Float: see floatRangePeak.
double rangePeak(Twavefile &Doc, const FrameRange &range)
{
    if (Doc.Kind().isFloat())
        return floatRangePeak(Doc, range);
    if (range.Start == 0 && range.Stop == Doc.Samples)
        return Doc.MaxPeak;
    const int64_t channels = Doc.Channels;
    double peak = 0;
    const int64_t firstBlock = (range.Start + IndexBlockFrames - 1) / IndexBlockFrames;
    const int64_t stopBlock = range.Stop / IndexBlockFrames;
    if (firstBlock >= stopBlock || Doc.Index.size() < size_t(stopBlock * channels))
        return scanPeak<int16_t>(Doc, range.Start, range.Stop);
    peak = scanPeak<int16_t>(Doc, range.Start, firstBlock * IndexBlockFrames);
    for (size_t i = size_t(firstBlock * channels); i < size_t(stopBlock * channels); ++i)
        peak = std::max({peak, double(std::abs(int32_t(Doc.Index[i].Min))),
                         double(std::abs(int32_t(Doc.Index[i].Max)))});
    return std::max(peak, scanPeak<int16_t>(Doc, stopBlock * IndexBlockFrames, range.Stop));
}

// Normalize's gain: brings Peak (in the kind's units) to Percent of the kind's full scale; 1 for
// silence. 16-bit: EffectMath::normalizeGain exactly.
double normalizeGain(const Twavefile &Doc, int32_t Percent, double Peak)
{
    if (!Doc.Kind().isFloat())
        return EffectMath::normalizeGain(Percent, int32_t(Peak));
    if (Peak == 0.0)
        return 1.0;
    return (Percent / 100.0) * SampleMath<float>::FullScale / Peak;
}

} // namespace

void EffectOperations::Normalize(Twavefile &Doc)
{
    Scale(Doc, normalizeGain(Doc, Doc.NormLevel, rangePeak(Doc, FrameRange::of(Doc))));
}

void EffectOperations::Scale(Twavefile &Doc, double Gain)
{
    const int channels = Doc.Channels;
    applyEffect(Doc, ranged(Doc, true, 100),
                typed(Doc, [=](const auto *in, auto *out, int64_t, uint32_t frames) {
                    SampleBlocks::scale(in, out, size_t(frames) * channels, Gain);
                }));
}

void EffectOperations::Fade(Twavefile &Doc, bool FadeIn)
{
    const Effect e = ranged(Doc, true);
    const int64_t length = e.Stop - e.First;
    const int channels = Doc.Channels;
    const FadeCurve curve(FadeIn, std::max<int64_t>(length, 1));
    const FadeCurve *shared = &curve;
    applyEffect(Doc, e,
                typed(Doc, [=](const auto *in, auto *out, int64_t frame, uint32_t frames) {
                    SampleBlocks::fade(in, out, frames, channels, *shared, frame - e.First);
                }));
}

void EffectOperations::Reverse(Twavefile &Doc)
{
    const int channels = Doc.Channels;
    applyEffect(Doc, ranged(Doc, true, 100, Order::Reversed),
                typed(Doc, [=](const auto *in, auto *out, int64_t, uint32_t frames) {
                    SampleBlocks::reverseFrames(in, out, frames, channels);
                }));
}

void EffectOperations::Invert(Twavefile &Doc)
{
    const int channels = Doc.Channels;
    applyEffect(Doc, ranged(Doc, true, 100),
                typed(Doc, [=](const auto *in, auto *out, int64_t, uint32_t frames) {
                    SampleBlocks::invert(in, out, size_t(frames) * channels);
                }));
}

void EffectOperations::Amplify(Twavefile &Doc)
{
    const double gain = Doc.Kind().isFloat() ? SampleMath<float>::amplifyGain(Doc.Factor)
                                             : SampleMath<int16_t>::amplifyGain(Doc.Factor);
    const int channels = Doc.Channels;
    applyEffect(Doc, ranged(Doc, true),
                typed(Doc, [=](const auto *in, auto *out, int64_t, uint32_t frames) {
                    SampleBlocks::amplify(in, out, size_t(frames) * channels, gain);
                }));
}
