/*
 * Runs an effect kernel over a frame range of the document as one rewrite: the frames before and
 * after the range are copied unchanged, and the range streams through the kernel in blocks of
 * StepFrames. run reads each block as floats, applies the gain, feeds either one kernel for all
 * channels or one mono kernel per channel spread over up to MaxThreads threads, drops the kernel's
 * latency, counts what a 16-bit store will clip and writes the rest. The four public operations go
 * through startKernel, which checks the settings against the document's rate on the worker thread
 * before the pass is built.
 */
#include "document/DspOperations.h"

#include "core/EngineError.h"
#include "document/FrameRange.h"
#include "core/LargeFile.h"
#include "document/Rewrite.h"
#include "core/StoreFrames.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Frames per step: large reads and writes, a cancel seen within milliseconds.
constexpr uint32_t StepFrames = 65536;
// Counts the calling thread too.
constexpr unsigned MaxThreads = 4;

void check(const QString &Problem)
{
    if (!Problem.isEmpty())
        throw EngineError(Problem);
}

// Runs each channel's kernel over its own samples of Block (interleaved), the channels spread
// over the cores.
void perChannel(std::vector<std::unique_ptr<AudioEffect>> &Kernels, float *Block, uint32_t Frames,
                std::vector<std::vector<float>> &Lanes)
{
    const int channels = int(Kernels.size());
    // work(First, Step) takes channels First, First + Step, …: with 6 channels and 4 threads,
    // thread 1 takes channels 1 and 5, so each kernel and lane is touched by one thread only.
    const auto work = [&](int First, int Step) {
        for (int c = First; c < channels; c += Step) {
            std::vector<float> &lane = Lanes[size_t(c)];
            for (uint32_t i = 0; i < Frames; ++i)
                lane[i] = Block[size_t(i) * channels + size_t(c)];
            Kernels[size_t(c)]->process(lane.data(), Frames);
        }
    };
    // hardware_concurrency may report 0; the clamp keeps 1 … 4.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
    const int threads = std::min(int(cores), channels);
    std::vector<std::thread> helpers;
    try {
        for (int t = 1; t < threads; ++t)
            helpers.emplace_back(work, t, threads);
    } catch (const std::system_error &) {
        // No further thread: the channels of the helpers that did not start are done below.
        for (int t = int(helpers.size()) + 1; t < threads; ++t)
            work(t, threads);
    }
    // The channels written back only after every join, so no thread reads Block while it changes.
    work(0, threads);
    for (std::thread &helper : helpers)
        helper.join();
    for (int c = 0; c < channels; ++c)
        for (uint32_t i = 0; i < Frames; ++i)
            Block[size_t(i) * channels + size_t(c)] = Lanes[size_t(c)][i];
}

int64_t countClipped(const float *Samples, size_t Count)
{
    // The 16-bit store takes v × 32768 rounded: beyond these it is clipped.
    constexpr float High = 32767.5f / 32768.0f;
    constexpr float Low = -32768.5f / 32768.0f;
    int64_t clipped = 0;
    for (size_t i = 0; i < Count; ++i)
        clipped += Samples[i] >= High || Samples[i] <= Low;
    return clipped;
}

} // namespace

int64_t DspOperations::run(Twavefile &Doc, TLargeFile &Out, int64_t Start, int64_t Stop,
                           const Pass &Job)
{
    const int channels = Doc.Channels;
    std::vector<std::unique_ptr<AudioEffect>> kernels;
    if (Job.PerChannel)
        for (int c = 0; c < channels; ++c)
            kernels.push_back(Job.Make(1));
    else
        kernels.push_back(Job.Make(channels));
    // Taken from the first kernel; output lags input by this many frames.
    const int64_t latency = kernels.front()->latency();
    std::vector<float> block(size_t(StepFrames) * size_t(channels));
    std::vector<std::vector<float>> lanes(Job.PerChannel ? size_t(channels) : 0,
                                          std::vector<float>(StepFrames));
    const bool integer = !Out.Kind().isFloat();
    const float gain = float(Job.Gain);
    int64_t clipped = 0;
    const int64_t length = Stop - Start;
    // Input frames [Start, Stop + latency); output frame f is input frame f - latency.
    for (int64_t done = 0; done < length + latency;) {
        Doc.ThrowIfCancelled();
        const uint32_t n = uint32_t(std::min<int64_t>(StepFrames, length + latency - done));
        const uint32_t real = uint32_t(std::clamp<int64_t>(length - done, 0, n));
        if (real > 0)
            TStoreFrames(*Doc.Store, channels).ReadFloats(Start + done, real, block.data());
        // The zeros past the range flush the kernel's look-ahead and clear what the previous block
        // left.
        std::fill(block.begin() + ptrdiff_t(real) * channels, block.end(), 0.0f);
        if (gain != 1.0f)
            for (size_t i = 0; i < size_t(real) * channels; ++i)
                block[i] *= gain;
        if (Job.PerChannel)
            perChannel(kernels, block.data(), n, lanes);
        else
            kernels.front()->process(block.data(), n);
        // The first latency frames out come before the range.
        const int64_t skip = std::clamp<int64_t>(latency - done, 0, n);
        const int64_t first = done + skip - latency;
        const size_t count = size_t(n - skip) * channels;
        const float *samples = block.data() + size_t(skip) * channels;
        // A block lying wholly within the latency writes nothing.
        if (count > 0) {
            // Counted on the floats before WriteFloats rounds them into the store.
            if (integer)
                clipped += countClipped(samples, count);
            TStoreFrames(Out, channels).WriteFloats(Start + first, int64_t(n - skip), samples);
        }
        done += n;
        // done is capped at length so the flush does not pass ProgressTo, and max(length, 1)
        // avoids dividing by zero on an empty range; 0 … 100 at 65536 of 100000 gives 65.
        Doc.Progress = Job.ProgressFrom
                       + int(std::min(done, length) * (Job.ProgressTo - Job.ProgressFrom)
                             / std::max<int64_t>(length, 1));
    }
    // Called only once the whole range and its flush are through.
    if (Job.Done)
        for (const auto &kernel : kernels)
            Job.Done(*kernel);
    return clipped;
}

void DspOperations::rewrite(Twavefile &Doc, const Pass &Job)
{
    const FrameRange range = FrameRange::of(Doc);
    const int64_t frames = Doc.Samples;
    Rewrite rewrite(Doc);
    // Sized for the whole document, frames × channels × bytes per sample, since the frames around
    // the range are copied into it too.
    TLargeFile &out = rewrite.Begin(frames * Doc.Channels * Doc.Kind().bytes());
    Doc.Progress = 0;
    rewrite.Copy(0, range.Start, 0);
    const int64_t clipped = run(Doc, out, range.Start, range.Stop, Job);
    rewrite.Copy(range.Stop, frames - range.Stop, range.Stop);
    rewrite.Finish(frames, 100);
    // Empty when nothing clipped, which clears an earlier Note.
    Doc.Note = clippedText(clipped);
}

QString DspOperations::clippedText(int64_t Clipped)
{
    if (Clipped == 0)
        return {};
    return QCoreApplication::translate("DspOperations",
                                       "%1 samples were clipped to the 16-bit range.")
        .arg(QLocale().toString(qlonglong(Clipped)));
}

namespace {

// Starts Kernel over frames Start … Stop of Doc as one rewrite, once Problem (the settings'
// complaint at the document's rate, '' when none) has no complaint. PerChannel: a mono kernel
// per channel, the channels shared among the cores.
template <typename Kernel, typename Settings, typename Problem>
void startKernel(Twavefile &Doc, const Settings &Chosen, Problem ProblemAt, bool PerChannel,
                 int64_t Start, int64_t Stop)
{
    Doc.RunEffect(
        [Chosen, ProblemAt, PerChannel](Twavefile &D) {
            const double rate = D.SampleRate;
            check(ProblemAt(Chosen, rate));
            DspOperations::Pass pass;
            // Each call builds a fresh kernel, for one channel or for all of them as the pass
            // asks.
            pass.Make = [=](int Channels) {
                return std::make_unique<Kernel>(Chosen, rate, Channels);
            };
            pass.PerChannel = PerChannel;
            DspOperations::rewrite(D, pass);
        },
        Start, Stop);
}

} // namespace

void DspOperations::Equalize(Twavefile &Doc, const EqualizerSettings &Settings, int64_t Start,
                             int64_t Stop)
{
    // Equalize and Filter check their settings at the rate and run one mono kernel per channel;
    // Compress and Limit check without the rate and run one kernel over all channels.
    startKernel<Equalizer>(
        Doc, Settings, [](const auto &S, double Rate) { return S.problem(Rate); }, true, Start,
        Stop);
}

void DspOperations::Filter(Twavefile &Doc, const PassFilterSettings &Settings, int64_t Start,
                           int64_t Stop)
{
    startKernel<PassFilter>(
        Doc, Settings, [](const auto &S, double Rate) { return S.problem(Rate); }, true, Start,
        Stop);
}

void DspOperations::Compress(Twavefile &Doc, const CompressorSettings &Settings, int64_t Start,
                             int64_t Stop)
{
    startKernel<Compressor>(
        Doc, Settings, [](const auto &S, double) { return S.problem(); }, false, Start, Stop);
}

void DspOperations::Limit(Twavefile &Doc, const LimiterSettings &Settings, int64_t Start,
                          int64_t Stop)
{
    startKernel<TruePeakLimiter>(
        Doc, Settings, [](const auto &S, double) { return S.problem(); }, false, Start, Stop);
}
