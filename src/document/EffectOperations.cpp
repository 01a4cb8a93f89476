#include "EffectOperations.h"

#include "BlockPass.h"
#include "EffectMath.h"
#include "FadeCurve.h"
#include "FrameRange.h"
#include "IndexScan.h"
#include "LargeFile.h"
#include "Rewrite.h"
#include "SampleBlocks.h"
#include "WaveFile.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

enum class Order { Forward, Reversed };

struct Effect {
    uint32_t First = 0;  // frames [First, Stop) change; the others are copied unchanged
    uint32_t Stop = 0;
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
    const uint32_t frames = Doc.Samples;
    const int channels = Doc.Channels;
    const uint64_t blocks = IndexScan::blockCount(frames, channels);
    std::optional<TIndexData> index;
    if (blocks > 0 && Doc.IndexedStore == Doc.StoreName
        && Doc.Index.size() == blocks * uint64_t(channels))
        index = Doc.Index;

    Rewrite rewrite(Doc);
    TLargeFile &out = rewrite.Begin(int64_t(frames) * channels * 2);
    if (E.WithProgress)
        Doc.Progress = 0;
    rewrite.Copy(0, E.First, 0);
    BlockPass::Job job;
    job.First = E.First;
    job.Stop = E.Stop;
    job.Reversed = E.order == Order::Reversed;
    job.ProgressDivisor = E.WithProgress ? std::max<uint64_t>(E.Stop - E.First, 1) : 0;
    BlockPass::run(Doc, out, job, Fn, frames, index ? &*index : nullptr);
    rewrite.Copy(E.Stop, frames - E.Stop, E.Stop);
    if (index && E.Stop > E.First) {
        // The blocks holding the range's first and last frame, unless wholly inside it.
        for (const uint64_t k : {uint64_t(E.First / IndexBlockFrames),
                                 uint64_t((E.Stop - 1) / IndexBlockFrames)}) {
            const uint64_t start = k * IndexBlockFrames;
            const uint64_t end = std::min<uint64_t>(start + IndexBlockFrames, frames);
            if (start < E.First || end > E.Stop)
                IndexScan::scanStore(out, frames, channels, k, k + 1, *index);
        }
    }
    rewrite.Finish(frames, E.ProgressAfterReopen, index ? &*index : nullptr);
}

// The effect over the document's range; whole-document effects (normalize, reverse, invert)
// show progress and 100 once reopened when their range is given.
Effect ranged(const Twavefile &Doc, bool WithProgress, int ProgressAfterReopen = -1,
              Order order = Order::Forward)
{
    const FrameRange range = FrameRange::of(Doc);
    return {range.Start, range.Stop, order, WithProgress, ProgressAfterReopen};
}

// Largest magnitude (0 … 32768) over all channels of the range: whole peak-index blocks inside
// it are taken from the index, the frames of partly covered blocks are read.
int32_t rangePeak(Twavefile &Doc, const FrameRange &range)
{
    if (range.Start == 0 && range.Stop == Doc.Samples)
        return Doc.MaxPeak;
    const uint32_t channels = Doc.Channels;
    int32_t peak = 0;
    auto scan = [&](uint32_t first, uint32_t stop) {
        if (first >= stop)
            return;
        std::vector<int16_t> samples(size_t(stop - first) * channels);
        Doc.Store->ReadBlock(samples.data(), first * channels, uint32_t(samples.size()));
        for (int16_t s : samples)
            peak = std::max(peak, std::abs(int32_t(s)));
    };
    const uint32_t firstBlock = (range.Start + IndexBlockFrames - 1) / IndexBlockFrames;
    const uint32_t stopBlock = range.Stop / IndexBlockFrames;
    if (firstBlock >= stopBlock || Doc.Index.size() < size_t(stopBlock) * channels) {
        scan(range.Start, range.Stop);
        return peak;
    }
    scan(range.Start, firstBlock * IndexBlockFrames);
    for (size_t i = size_t(firstBlock) * channels; i < size_t(stopBlock) * channels; ++i)
        peak = std::max({peak, std::abs(int32_t(Doc.Index[i].Min)),
                         std::abs(int32_t(Doc.Index[i].Max))});
    scan(stopBlock * IndexBlockFrames, range.Stop);
    return peak;
}

} // namespace

void EffectOperations::Normalize(Twavefile &Doc)
{
    Scale(Doc, EffectMath::normalizeGain(Doc.NormLevel, rangePeak(Doc, FrameRange::of(Doc))));
}

void EffectOperations::Scale(Twavefile &Doc, double Gain)
{
    const int channels = Doc.Channels;
    applyEffect(Doc, ranged(Doc, true, 100), [=](const int16_t *in, int16_t *out, uint32_t, uint32_t frames) {
        SampleBlocks::scale(in, out, size_t(frames) * channels, Gain);
    });
}

void EffectOperations::Fade(Twavefile &Doc, bool FadeIn)
{
    const Effect e = ranged(Doc, true);
    const uint32_t length = e.Stop - e.First;
    const int channels = Doc.Channels;
    const FadeCurve curve(FadeIn, std::max(length, 1u));
    applyEffect(Doc, e, [&](const int16_t *in, int16_t *out, uint32_t frame, uint32_t frames) {
        SampleBlocks::fade(in, out, frames, channels, curve, frame - e.First);
    });
}

void EffectOperations::Reverse(Twavefile &Doc)
{
    const int channels = Doc.Channels;
    applyEffect(Doc, ranged(Doc, true, 100, Order::Reversed),
            [=](const int16_t *in, int16_t *out, uint32_t, uint32_t frames) {
                SampleBlocks::reverseFrames(in, out, frames, channels);
            });
}

void EffectOperations::Invert(Twavefile &Doc)
{
    const int channels = Doc.Channels;
    applyEffect(Doc, ranged(Doc, true, 100), [=](const int16_t *in, int16_t *out, uint32_t, uint32_t frames) {
        SampleBlocks::invert(in, out, size_t(frames) * channels);
    });
}

void EffectOperations::Amplify(Twavefile &Doc)
{
    const float scale = EffectMath::amplifyScale(Doc.Factor);
    const int channels = Doc.Channels;
    applyEffect(Doc, ranged(Doc, true), [=](const int16_t *in, int16_t *out, uint32_t, uint32_t frames) {
        SampleBlocks::amplify(in, out, size_t(frames) * channels, scale);
    });
}
