/*
 * Builds the preview renderers. Each factory returns a TPreviewRender whose Run closure copies the
 * settings it needs and walks the copied source in blocks of 4096 frames. It appends each
 * processed block to the output buffer and checks for cancellation between blocks. kernel, noise
 * and speed feed processors that keep state, and they drain the delay or tail at the end. stretch
 * hands the whole source to the time stretcher through callbacks and sets Length to the stretched
 * frame count. Errors reach the caller as EngineError.
 */
#include "app/PreviewRender.h"

#include "audio/PreviewBuffer.h"
#include "audio/Resampler.h"
#include "core/EngineError.h"
#include "core/SampleMath.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Frames per block: the first is heard a few milliseconds after the press.
constexpr int64_t BlockFrames = 4096;

// Ends a stretch that is no longer wanted (thrown through the stretcher's progress hook).
struct Cancelled {};

} // namespace

TPreviewRender TPreviewRender::kernel(DspOperations::KernelMaker Make, bool PerChannel,
                                      double Gain)
{
    TPreviewRender render;
    // The lambda captures by value, so the closure keeps working on the preview thread after the
    // factory returns.
    render.Run = [Make, PerChannel, Gain](const TPreviewSource &In, TPreviewBuffer &Out) {
        const int channels = In.Channels;
        std::vector<std::unique_ptr<AudioEffect>> kernels;
        // PerChannel makes one mono kernel for each channel; otherwise a single kernel takes all
        // channels interleaved.
        for (int c = 0; c < (PerChannel ? channels : 1); ++c)
            kernels.push_back(Make(PerChannel ? 1 : channels));
        // A look-ahead's first frames belong before the range: they are dropped, and the
        // range's end is flushed out with silence, as the document's operation does.
        const int64_t latency = kernels.front()->latency();
        std::vector<float> block(size_t(BlockFrames) * size_t(channels));
        std::vector<float> lane(static_cast<size_t>(BlockFrames));
        // The loop runs latency frames past the end. With 10000 frames and a latency of 256, the
        // blocks are 4096, 4096 and 2064 frames, and the last holds 1808 real frames and 256 of
        // silence.
        for (int64_t done = 0; done < In.Frames + latency && !Out.Cancelled();) {
            const int64_t n = std::min(BlockFrames, In.Frames + latency - done);
            // real is the part of this block that is still inside the source; it is 0 once the
            // loop is into the flush.
            const int64_t real = std::clamp<int64_t>(In.Frames - done, 0, n);
            const float *from = In.Samples.data() + done * channels;
            std::transform(from, from + real * channels, block.begin(),
                           [Gain](float v) { return float(v * float(Gain)); });
            std::fill(block.begin() + real * channels, block.begin() + n * channels, 0.0f);
            // Each channel is copied out of the interleaved block into lane, processed by its own
            // kernel and written back.
            if (PerChannel) {
                for (int c = 0; c < channels; ++c) {
                    for (int64_t i = 0; i < n; ++i)
                        lane[size_t(i)] = block[size_t(i * channels + c)];
                    kernels[size_t(c)]->process(lane.data(), uint32_t(n));
                    for (int64_t i = 0; i < n; ++i)
                        block[size_t(i * channels + c)] = lane[size_t(i)];
                }
            } else {
                kernels.front()->process(block.data(), uint32_t(n));
            }
            // Drops the first latency output frames. In the example the first block appends 4096 -
            // 256 = 3840 frames, so the total is 10000, the input's length. A latency longer than
            // a block is dropped across several blocks.
            const int64_t skip = std::clamp<int64_t>(latency - done, 0, n);
            Out.Append(block.data() + skip * channels, n - skip);
            done += n;
        }
    };
    return render;
}

TPreviewRender TPreviewRender::gain(double Gain)
{
    TPreviewRender render;
    render.Run = [Gain](const TPreviewSource &In, TPreviewBuffer &Out) {
        std::vector<float> block(size_t(BlockFrames) * size_t(In.Channels));
        for (int64_t done = 0; done < In.Frames && !Out.Cancelled(); done += BlockFrames) {
            const int64_t n = std::min(BlockFrames, In.Frames - done);
            const float *from = In.Samples.data() + done * In.Channels;
            std::transform(from, from + n * In.Channels, block.begin(),
                           [Gain](float v) { return float(v * Gain); });
            Out.Append(block.data(), n);
        }
    };
    return render;
}

TPreviewRender TPreviewRender::amplify(uint32_t Percent, bool Integer)
{
    if (!Integer)
        return gain(SampleMath<float>::amplifyGain(Percent));
    TPreviewRender render;
    // The gain is worked out once with the 16-bit arithmetic, outside the closure.
    const double scale = SampleMath<int16_t>::amplifyGain(Percent);
    render.Run = [scale](const TPreviewSource &In, TPreviewBuffer &Out) {
        std::vector<float> block(static_cast<size_t>(BlockFrames) * size_t(In.Channels));
        for (int64_t done = 0; done < In.Frames && !Out.Cancelled(); done += BlockFrames) {
            const int64_t n = std::min(BlockFrames, In.Frames - done);
            const float *from = In.Samples.data() + done * In.Channels;
            // A 16-bit sample reads as v / 32768 exactly, so v comes back exactly.
            std::transform(from, from + n * In.Channels, block.begin(), [scale](float v) {
                // Each sample is brought back to its 16-bit value, amplified as the document's
                // operation does it, and scaled back to float.
                const auto sample = int16_t(v * 32768.0f);
                return float(SampleMath<int16_t>::amplified(sample, scale)) / 32768.0f;
            });
            Out.Append(block.data(), n);
        }
    };
    return render;
}

TPreviewRender TPreviewRender::noise(const TNoiseReductionSettings &Settings,
                                     const TNoiseProfile &Profile)
{
    TPreviewRender render;
    render.Run = [Settings, Profile](const TPreviewSource &In, TPreviewBuffer &Out) {
        const int channels = In.Channels;
        // A learnt profile is needed only when noise is reduced from it; a profile with a
        // different channel count is refused before any output.
        if (!Settings.Automatic && Settings.ReduceNoise && Profile.Channels() != channels)
            throw EngineError(QCoreApplication::translate(
                "TEffectPreview", "Learn a noise profile first, or choose automatic mode."));
        const bool profiled = !Settings.Automatic && Settings.ReduceNoise;
        std::vector<std::unique_ptr<TNoiseReducer>> reducers;
        for (int c = 0; c < channels; ++c)
            reducers.push_back(std::make_unique<TNoiseReducer>(
                Settings, In.Rate, profiled ? &Profile.Power(c) : nullptr));
        std::vector<float> lane;
        const auto channel = [&](int c, int64_t First, int64_t Count) {
            lane.resize(size_t(Count));
            for (int64_t i = 0; i < Count; ++i)
                lane[size_t(i)] = In.Samples[size_t((First + i) * channels + c)];
        };
        // The automatic estimate looks ahead over the first seconds, as the operation's does.
        const int64_t primed =
            std::min<int64_t>(In.Frames, int64_t(TNoiseReducer::PrimeSeconds * In.Rate));
        // Priming uses min(Frames, PrimeSeconds x Rate) frames, so a short selection is primed
        // with all of it.
        for (int c = 0; c < channels; ++c) {
            channel(c, 0, primed);
            reducers[size_t(c)]->Prime(lane.data(), lane.size());
        }
        std::vector<std::vector<float>> made(static_cast<size_t>(channels));
        std::vector<float> interleaved;
        for (int64_t done = 0; done < In.Frames && !Out.Cancelled(); done += BlockFrames) {
            const int64_t n = std::min(BlockFrames, In.Frames - done);
            for (int c = 0; c < channels; ++c) {
                channel(c, done, n);
                reducers[size_t(c)]->Process(lane.data(), lane.size(), made[size_t(c)]);
                // On the last block, Finish adds the output each reducer still holds.
                if (done + n >= In.Frames)
                    reducers[size_t(c)]->Finish(made[size_t(c)]);
            }
            // Every channel gives as many frames for as many taken.
            const size_t ready = made[0].size();
            interleaved.resize(ready * size_t(channels));
            for (int c = 0; c < channels; ++c) {
                for (size_t i = 0; i < ready; ++i)
                    interleaved[i * size_t(channels) + size_t(c)] = made[size_t(c)][i];
                made[size_t(c)].clear();
            }
            Out.Append(interleaved.data(), int64_t(ready));
        }
    };
    return render;
}

TPreviewRender TPreviewRender::stretch(const TStretchSettings &Settings)
{
    TPreviewRender render;
    // Length gives the preview's length before it is rendered, from the tempo alone.
    render.Length = [Settings](int64_t Frames) {
        return TimeStretcher::outputFrames(Frames, Settings.Tempo);
    };
    render.Run = [Settings](const TPreviewSource &In, TPreviewBuffer &Out) {
        // A non-empty refusal means the stretcher will not take these settings for this length and
        // rate; the text becomes the user's error.
        const QString refusal = TimeStretcher::refusal(Settings, In.Frames, In.Rate);
        if (!refusal.isEmpty())
            throw EngineError(refusal);
        const int channels = In.Channels;
        const TimeStretcher stretcher(In.Rate, channels, In.Frames, Settings);
        std::vector<float> interleaved;
        try {
            stretcher.run(
                [&](int64_t First, uint32_t Frames, float *const *Lanes) {
                    // Input callback: fills each lane from frame First, and frames asked for past
                    // the end of the source read as silence.
                    for (int c = 0; c < channels; ++c)
                        for (uint32_t i = 0; i < Frames; ++i)
                            Lanes[c][i] = First + i < In.Frames
                                              ? In.Samples[size_t((First + i) * channels + c)]
                                              : 0.0f;
                },
                [&](const float *const *Lanes, uint32_t Frames) {
                    // Output callback: interleaves the stretcher's lanes and appends them as they
                    // come.
                    interleaved.resize(size_t(Frames) * size_t(channels));
                    for (int c = 0; c < channels; ++c)
                        for (uint32_t i = 0; i < Frames; ++i)
                            interleaved[size_t(i) * size_t(channels) + size_t(c)] = Lanes[c][i];
                    Out.Append(interleaved.data(), Frames);
                },
                [&](double) {
                    // The progress hook is the only place where the stretch can stop early. The
                    // Cancelled thrown here is caught below and ends Run with no error.
                    if (Out.Cancelled())
                        throw Cancelled{};
                });
        } catch (const Cancelled &) {
        } catch (const std::runtime_error &e) {
            // Any other runtime_error from the stretcher reaches the dialog as an EngineError with
            // the same message.
            throw EngineError(QString::fromUtf8(e.what()));
        }
    };
    return render;
}

TPreviewRender TPreviewRender::speed(double Ratio)
{
    TPreviewRender render;
    render.Length = [Ratio](int64_t Frames) {
        return TimeStretcher::outputFrames(Frames, Ratio);
    };
    render.Run = [Ratio](const TPreviewSource &In, TPreviewBuffer &Out) {
        // The factor is 1 / Ratio. A Ratio of 2 gives 0.5 and about half as many frames, so the
        // result plays in half the time at a higher pitch.
        Resampler resampler(In.Channels, 1.0 / Ratio, Resampler::Quality::VeryHigh);
        std::vector<float> converted;
        for (int64_t done = 0; done < In.Frames && !Out.Cancelled(); done += BlockFrames) {
            const int64_t n = std::min(BlockFrames, In.Frames - done);
            resampler.process(In.Samples.data() + done * In.Channels, size_t(n), converted);
            // The resampler's output varies from block to block, so the frames appended are
            // counted from converted's size: 8192 floats in stereo are 4096 frames.
            Out.Append(converted.data(), int64_t(converted.size()) / In.Channels);
            converted.clear();
        }
        // flush gives the frames still held in the resampler after the last block.
        resampler.flush(converted);
        Out.Append(converted.data(), int64_t(converted.size()) / In.Channels);
    };
    return render;
}
