#include "EffectOperations.h"

#include "EffectMath.h"
#include "FadeCurve.h"
#include "FrameRange.h"
#include "LargeFile.h"
#include "Rewrite.h"
#include "WaveFile.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Samples moved per block: large enough that reading backwards (reverse) remaps the store's
// 512 KiB window rarely.
constexpr uint32_t BlockSamples = 131072;

enum class Order { Forward, Reversed };

// Writes frames [First, First + Frames) of Out from the same frames of the current store, one
// frame at a time through Fn(frame number within the range, source frame, target frame); with
// Order::Reversed the source frames are taken from the other end of the range. Cancellation is
// polled per frame; when ProgressDivisor is not 0, Progress = frame × 100 / ProgressDivisor.
// Samples move in blocks, so the per-frame work never touches the mapping.
template <typename Fn>
void mapFrames(Twavefile &Doc, TLargeFile &Out, uint32_t First, uint32_t Frames,
               uint64_t ProgressDivisor, Order order, Fn fn)
{
    const uint32_t channels = Doc.Channels;
    const uint32_t blockFrames = BlockSamples / channels;
    std::vector<int16_t> in(size_t(blockFrames) * channels);
    std::vector<int16_t> out(in.size());
    for (uint32_t done = 0; done < Frames;) {
        const uint32_t n = std::min(blockFrames, Frames - done);
        if (ProgressDivisor)
            Doc.Progress = int(uint64_t(done) * 100 / ProgressDivisor);
        const uint32_t source = order == Order::Forward ? First + done : First + Frames - done - n;
        Doc.Store->ReadBlock(in.data(), source * channels, n * channels);
        for (uint32_t j = 0; j < n; ++j) {
            if (Doc.CancelRequested.load(std::memory_order_relaxed))
                Doc.ThrowIfCancelled();
            const uint32_t from = order == Order::Forward ? j : n - 1 - j;
            fn(done + j, in.data() + size_t(from) * channels, out.data() + size_t(j) * channels);
        }
        Out.WriteBlock(out.data(), (First + done) * channels, n * channels);
        done += n;
    }
}

// An effect over the document's range: frames outside it are copied unchanged. With progress,
// Progress = frame × 100 / range length, and ProgressAfterReopen is shown once the new store is
// current (see Rewrite::Finish).
template <typename Fn>
void rewriteRange(Twavefile &Doc, bool WithProgress, Order order, int ProgressAfterReopen, Fn fn)
{
    const FrameRange range = FrameRange::of(Doc);
    const uint32_t channels = Doc.Channels;
    const uint32_t frames = Doc.Samples;
    Rewrite rewrite(Doc);
    TLargeFile &out = rewrite.Begin(int64_t(frames) * channels * 2);
    if (WithProgress)
        Doc.Progress = 0;
    out.CopyFrom(Doc.Store.get(), 0, channels * range.Start, 0);
    const uint64_t divisor = WithProgress ? std::max<uint64_t>(range.Length(), 1) : 0;
    mapFrames(Doc, out, range.Start, range.Length(), divisor, order, fn);
    out.CopyFrom(Doc.Store.get(), channels * range.Stop, channels * (frames - range.Stop),
                 channels * range.Stop);
    rewrite.Finish(frames, ProgressAfterReopen);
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
    const double gain = EffectMath::normalizeGain(Doc.NormLevel, rangePeak(Doc, FrameRange::of(Doc)));
    const uint32_t channels = Doc.Channels;
    rewriteRange(Doc, true, Order::Forward, 100, [=](uint32_t, const int16_t *in, int16_t *out) {
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = EffectMath::scaleRounded(in[c], gain);
    });
}

void EffectOperations::Fade(Twavefile &Doc, bool FadeIn)
{
    const uint32_t length = FrameRange::of(Doc).Length();
    const uint32_t channels = Doc.Channels;
    FadeCurve curve(FadeIn, std::max(length, 1u));
    rewriteRange(Doc, false, Order::Forward, -1, [&](uint32_t i, const int16_t *in, int16_t *out) {
        const double gain = curve.gain(i);
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = curve.apply(in[c], gain, i);
    });
}

void EffectOperations::Reverse(Twavefile &Doc)
{
    const uint32_t channels = Doc.Channels;
    rewriteRange(Doc, true, Order::Reversed, 100, [=](uint32_t, const int16_t *in, int16_t *out) {
        std::copy(in, in + channels, out);
    });
}

void EffectOperations::Invert(Twavefile &Doc)
{
    const uint32_t channels = Doc.Channels;
    rewriteRange(Doc, true, Order::Forward, 100, [=](uint32_t, const int16_t *in, int16_t *out) {
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = EffectMath::invert(in[c]);
    });
}

void EffectOperations::Amplify(Twavefile &Doc)
{
    const float scale = EffectMath::amplifyScale(Doc.Factor);
    const uint32_t channels = Doc.Channels;
    rewriteRange(Doc, true, Order::Forward, -1, [=](uint32_t, const int16_t *in, int16_t *out) {
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = EffectMath::scaleTruncated(in[c], scale);
    });
}
