/*
 * Learns a noise profile from the document's range and reduces noise in it, reading the store in
 * steps of StepFrames frames and checking for cancel at each step. Reduce gives every channel its
 * own ChannelPass, a reducer with its own input and output buffers. It primes each pass with the
 * range's opening frames, then feeds steps through eachChannel, which runs the channels in
 * parallel. Whatever the reducers release is interleaved and written into a Rewrite at its own
 * write position. TDspError becomes EngineError through engineErrors.
 */
#include "document/NoiseOperations.h"

#include "dsp/DspError.h"
#include "core/EngineError.h"
#include "document/FrameRange.h"
#include "core/LargeFile.h"
#include "dsp/NoiseReducer.h"
#include "document/Rewrite.h"
#include "core/StoreFrames.h"
#include "document/WaveFile.h"

#include <QCoreApplication>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

namespace {

// Frames per step: large reads and writes, a cancel seen within a fraction of a second.
constexpr uint32_t StepFrames = 65536;

// Runs Fn, turning the signal processing's failure into the document's.
template <typename Fn> auto engineErrors(Fn fn)
{
    try {
        // Returns whatever Fn returns, so it wraps both a value-producing lambda (Learn) and a
        // void one (the profile check).
        return fn();
    } catch (const TDspError &e) {
        throw EngineError(e.message());
    }
}

// Whether frames [Start, Stop) hold nothing but zeros (stops at the first sample that is not).
bool digitalSilence(Twavefile &Doc, int64_t Start, int64_t Stop)
{
    const int channels = Doc.Channels;
    // One buffer of a full step, reused; only its first n frames are compared on a short final
    // step.
    std::vector<float> samples(size_t(StepFrames) * size_t(channels));
    for (int64_t first = Start; first < Stop; first += StepFrames) {
        Doc.ThrowIfCancelled();
        const uint32_t n = uint32_t(std::min<int64_t>(StepFrames, Stop - first));
        TStoreFrames(*Doc.Store, channels).ReadFloats(first, n, samples.data());
        const auto end = samples.begin() + ptrdiff_t(size_t(n) * size_t(channels));
        if (std::any_of(samples.begin(), end, [](float v) { return v != 0.0f; }))
            return false;
    }
    return true;
}

// One channel of the range through its own reducer, a step at a time.
class ChannelPass {
public:
    ChannelPass(const TNoiseReductionSettings &Settings, unsigned Rate,
                const std::vector<float> *Profile, int Channel, int Channels)
        : m_reducer(Settings, Rate, Profile), m_channel(Channel), m_channels(Channels)
    {
    }
    void prime(const std::vector<float> &Frames, uint32_t Count)
    {
        take(Frames, Count);
        // Priming only feeds the reducer's look-ahead; it produces no output, and the same frames
        // are processed again by the steps.
        m_reducer.Prime(m_in.data(), m_in.size());
    }
    void step(const std::vector<float> &Frames, uint32_t Count, bool Last)
    {
        take(Frames, Count);
        m_reducer.Process(m_in.data(), m_in.size(), m_out);
        // Finish flushes what the reducer still holds, so the last step's output can be longer
        // than its input.
        if (Last)
            m_reducer.Finish(m_out);
    }
    std::vector<float> &output() { return m_out; }

private:
    void take(const std::vector<float> &Frames, uint32_t Count)
    {
        m_in.resize(Count);
        // Frames are interleaved frame by frame: with 2 channels, channel 1 takes indices 1, 3, 5
        // and so on.
        for (uint32_t i = 0; i < Count; ++i)
            m_in[i] = Frames[size_t(i) * size_t(m_channels) + size_t(m_channel)];
    }
    TNoiseReducer m_reducer;
    int m_channel;
    int m_channels;
    std::vector<float> m_in;
    std::vector<float> m_out; // output not yet written
};

// Fn(channel) for every channel: the worker takes the first, one thread each the others (as
// many at once as there are cores); every call has ended when this returns.
template <typename Fn> void eachChannel(int Channels, Fn fn)
{
    // hardware_concurrency may report 0; the max keeps batches at least one channel wide.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    // Channels run in batches of cores. With 6 channels and 4 cores, channels 0 to 3 run first (0
    // on this thread, 1 to 3 async), then 4 and 5.
    for (int first = 0; first < Channels; first += cores) {
        const int stop = std::min(Channels, first + cores);
        std::vector<std::future<void>> helpers;
        for (int c = first + 1; c < stop; ++c)
            helpers.push_back(std::async(std::launch::async, [&fn, c] { fn(c); }));
        std::exception_ptr error;
        try {
            fn(first);
        } catch (...) {
            error = std::current_exception();
        }
        // Every helper is waited for before any rethrow, since the lambdas hold references to fn
        // and to the caller's buffers. Only the first failure is kept.
        for (auto &h : helpers) {
            try {
                h.get();
            } catch (...) {
                if (!error)
                    error = std::current_exception();
            }
        }
        if (error)
            std::rethrow_exception(error);
    }
}

} // namespace

void NoiseOperations::Learn(Twavefile &Doc)
{
    Doc.Progress = 0;
    const FrameRange range = FrameRange::of(Doc);
    const int channels = Doc.Channels;
    Doc.NoiseProfile = engineErrors([&] {
        TNoiseProfile::Learner learner(channels, Doc.SampleRate);
        std::vector<float> samples(size_t(StepFrames) * size_t(channels));
        for (int64_t first = range.Start; first < range.Stop; first += StepFrames) {
            Doc.ThrowIfCancelled();
            const uint32_t n = uint32_t(std::min<int64_t>(StepFrames, range.Stop - first));
            TStoreFrames(*Doc.Store, channels).ReadFloats(first, n, samples.data());
            learner.Add(samples.data(), n);
            Doc.Progress =
                int((first + n - range.Start) * 100 / std::max<int64_t>(range.Length(), 1));
        }
        return learner.Take();
    });
    Doc.Progress = 100;
}

void NoiseOperations::Reduce(Twavefile &Doc)
{
    Doc.Progress = 0;
    const FrameRange range = FrameRange::of(Doc);
    const int channels = Doc.Channels;
    const unsigned rate = Doc.SampleRate;
    const TNoiseReductionSettings settings = Doc.ParamsOf<TNoiseReductionSettings>();
    const bool profiled = settings.ReduceNoise && !settings.Automatic;
    // Only a profile that is going to be used is checked against the document's channels and rate.
    if (profiled)
        engineErrors([&] { Doc.NoiseProfile.CheckFits(channels, rate); });
    // Returns before the Rewrite starts, so a silent or empty range makes no new store and no undo
    // step.
    if (range.Length() == 0 || digitalSilence(Doc, range.Start, range.Stop)) {
        Doc.Note = QCoreApplication::translate(
            "NoiseOperations", "The audio is digital silence: there is no noise to reduce.");
        return;
    }
    std::vector<std::unique_ptr<ChannelPass>> passes;
    for (int c = 0; c < channels; ++c)
        passes.push_back(std::make_unique<ChannelPass>(
            settings, rate, profiled ? &Doc.NoiseProfile.Power(c) : nullptr, c, channels));

    const int64_t frames = Doc.Samples;
    Rewrite rewrite(Doc);
    TLargeFile &out = rewrite.Begin(frames * channels * Doc.Kind().bytes());
    // Frames before the range go unchanged to the same positions in the new store.
    rewrite.Copy(0, range.Start, 0);
    std::vector<float> in(size_t(StepFrames) * size_t(channels));
    // The automatic estimate looks ahead over the range's first seconds.
    const uint32_t primed =
        uint32_t(std::min<int64_t>(range.Length(), int64_t(TNoiseReducer::PrimeSeconds * rate)));
    std::vector<float> head(size_t(primed) * size_t(channels));
    TStoreFrames(*Doc.Store, channels).ReadFloats(range.Start, primed, head.data());
    eachChannel(channels, [&](int c) { passes[size_t(c)]->prime(head, primed); });

    std::vector<float> interleaved;
    // Writing follows its own position because each step writes only what the reducers released,
    // not necessarily n frames; the Finish on the last step releases the rest.
    int64_t written = range.Start;
    for (int64_t first = range.Start; first < range.Stop; first += StepFrames) {
        Doc.ThrowIfCancelled();
        const uint32_t n = uint32_t(std::min<int64_t>(StepFrames, range.Stop - first));
        const bool last = first + n >= range.Stop;
        TStoreFrames(*Doc.Store, channels).ReadFloats(first, n, in.data());
        eachChannel(channels, [&](int c) { passes[size_t(c)]->step(in, n, last); });
        // Every channel gives as many frames for as many taken.
        const size_t ready = passes[0]->output().size();
        interleaved.resize(ready * size_t(channels));
        for (int c = 0; c < channels; ++c) {
            std::vector<float> &made = passes[size_t(c)]->output();
            for (size_t i = 0; i < ready; ++i)
                interleaved[i * size_t(channels) + size_t(c)] = made[i];
            made.clear();
        }
        TStoreFrames(out, channels).WriteFloats(written, int64_t(ready), interleaved.data());
        written += int64_t(ready);
        // Scaled to 99 so 100 is left for Finish. For example, a 200000-frame range after the
        // first 65536 frames shows 65536 × 99 / 200000 = 32.
        Doc.Progress = int((first + n - range.Start) * 99 / std::max<int64_t>(range.Length(), 1));
    }
    // The frames after the range are copied unchanged to the same positions, so the document keeps
    // its length.
    rewrite.Copy(range.Stop, frames - range.Stop, range.Stop);
    rewrite.Finish(frames, 100);
}
