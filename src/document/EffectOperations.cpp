#include "EffectOperations.h"

#include "EffectMath.h"
#include "FadeCurve.h"
#include "FrameRange.h"
#include "LargeFile.h"
#include "Rewrite.h"
#include "WaveFile.h"

#include <algorithm>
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

// An effect over the document's range: frames outside it are copied unchanged.
template <typename Fn>
void rewriteRange(Twavefile &Doc, bool WithProgress, Fn fn)
{
    const FrameRange range = FrameRange::of(Doc);
    const uint32_t channels = Doc.Channels;
    const uint32_t frames = Doc.Samples;
    Rewrite rewrite(Doc);
    TLargeFile &out = rewrite.Begin(int64_t(frames) * channels * 2);
    out.CopyFrom(Doc.Store.get(), 0, channels * range.Start, 0);
    const uint64_t divisor = WithProgress ? std::max<uint64_t>(range.Length(), 1) : 0;
    mapFrames(Doc, out, range.Start, range.Length(), divisor, Order::Forward, fn);
    out.CopyFrom(Doc.Store.get(), channels * range.Stop, channels * (frames - range.Stop),
                 channels * range.Stop);
    rewrite.Finish(frames);
}

// An effect over the whole document, showing per-frame progress and 100 once reopened.
template <typename Fn>
void rewriteWhole(Twavefile &Doc, Order order, Fn fn)
{
    const uint32_t frames = Doc.Samples;
    Rewrite rewrite(Doc);
    TLargeFile &out = rewrite.Begin(int64_t(frames) * Doc.Channels * 2);
    Doc.Progress = 0;
    mapFrames(Doc, out, 0, frames, std::max<uint64_t>(frames, 1), order, fn);
    rewrite.Finish(frames, 100);
}

} // namespace

void EffectOperations::Normalize(Twavefile &Doc)
{
    const double gain = EffectMath::normalizeGain(Doc.NormLevel, Doc.MaxPeak);
    const uint32_t channels = Doc.Channels;
    rewriteWhole(Doc, Order::Forward, [=](uint32_t, const int16_t *in, int16_t *out) {
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = EffectMath::scaleRounded(in[c], gain);
    });
}

void EffectOperations::Fade(Twavefile &Doc, bool FadeIn)
{
    const uint32_t length = FrameRange::of(Doc).Length();
    const uint32_t channels = Doc.Channels;
    FadeCurve curve(FadeIn, std::max(length, 1u));
    rewriteRange(Doc, false, [&](uint32_t i, const int16_t *in, int16_t *out) {
        const double gain = curve.gain(i);
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = curve.apply(in[c], gain, i);
    });
}

void EffectOperations::Reverse(Twavefile &Doc)
{
    const uint32_t channels = Doc.Channels;
    rewriteWhole(Doc, Order::Reversed, [=](uint32_t, const int16_t *in, int16_t *out) {
        std::copy(in, in + channels, out);
    });
}

void EffectOperations::Invert(Twavefile &Doc)
{
    const uint32_t channels = Doc.Channels;
    rewriteWhole(Doc, Order::Forward, [=](uint32_t, const int16_t *in, int16_t *out) {
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = EffectMath::invert(in[c]);
    });
}

void EffectOperations::Amplify(Twavefile &Doc)
{
    const float scale = EffectMath::amplifyScale(Doc.Factor);
    const uint32_t channels = Doc.Channels;
    rewriteRange(Doc, true, [=](uint32_t, const int16_t *in, int16_t *out) {
        for (uint32_t c = 0; c < channels; ++c)
            out[c] = EffectMath::scaleTruncated(in[c], scale);
    });
}
