#include "audio/LoudnessMeter.h"

#include "core/EngineError.h"

#include <ebur128.h>

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <memory>
#include <mutex>
#include <numbers>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// True-peak blocks: libebur128 tells the largest over-sampled value of each call, so the block
// where the true peak lies is known; it is then searched frame by frame.
constexpr uint32_t PeakBlockFrames = 4096;
// Frames fed before a part of the time line: more than the over-sampling filter's history
// (49 taps at four times over-sampling, about 12 frames), so the part sees what a single pass sees.
constexpr uint32_t WarmUpFrames = 64;
// Smallest true-peak part: below this the parts' overheads outweigh spreading them.
constexpr int64_t MinPartFrames = int64_t(1) << 20;
constexpr unsigned MaxThreads = 8;
// Relative cost of a frame of one channel's true peak against a frame of the loudness pass.
constexpr int64_t PeakCost = 3;

struct StateDeleter {
    void operator()(ebur128_state *State) const { ebur128_destroy(&State); }
};
using State = std::unique_ptr<ebur128_state, StateDeleter>;

EngineError libraryError()
{
    return EngineError(QCoreApplication::translate("LoudnessMeter", "The loudness measurement failed."));
}

State makeState(unsigned Channels, uint32_t Rate, int Mode)
{
    ebur128_state *state = ebur128_init(Channels, Rate, Mode);
    if (!state)
        throw EngineError(QCoreApplication::translate(
                              "LoudnessMeter", "Loudness cannot be measured at %1 channels and %2 Hz.")
                              .arg(Channels)
                              .arg(Rate));
    return State(state);
}

void check(int Result)
{
    if (Result != EBUR128_SUCCESS)
        throw libraryError();
}

// How BS.1770 weights each channel of a frame in WAV order, for the layout a channel count
// stands for here (as for the Ogg writers): mono, stereo, L R C, quad (L R Ls Rs), 5.0, 5.1,
// 6.1 (L R C LFE Cs Ls Rs), 7.1 (L R C LFE Lrs Rrs Ls Rs). Front channels count once, the
// surround, side and back channels 1.41 times (libebur128's surround weight), the LFE not at
// all; any other count weights every channel once.
void setChannelMap(ebur128_state *State, int Channels)
{
    constexpr int F = EBUR128_LEFT;  // weight 1.0
    constexpr int S = EBUR128_LEFT_SURROUND;  // weight 1.41
    constexpr int U = EBUR128_UNUSED;
    static constexpr int Maps[8][8] = {
        {F},
        {F, F},
        {F, F, F},
        {F, F, S, S},
        {F, F, F, S, S},
        {F, F, F, U, S, S},
        {F, F, F, U, S, S, S},
        {F, F, F, U, S, S, S, S},
    };
    for (int c = 0; c < Channels; ++c)
        check(ebur128_set_channel(State, unsigned(c),
                                  Channels <= 8 ? Maps[Channels - 1][c] : int(EBUR128_LEFT)));
}

// A state that measures only the true peak of one channel: the channel is marked unused for
// loudness, so libebur128 skips its weighting filter (the peak does not depend on it, and the
// filter is half of the work otherwise).
State makePeakState(uint32_t Rate)
{
    State state = makeState(1, Rate, EBUR128_MODE_TRUE_PEAK);
    check(ebur128_set_channel(state.get(), 0, EBUR128_UNUSED));
    return state;
}

std::optional<double> finite(double Value)
{
    if (!std::isfinite(Value))
        return std::nullopt;
    return Value;
}

// The largest gain libebur128's true-peak over-sampling filter can give a signal: the largest
// sum of magnitudes of one phase's coefficients (a signal whose samples all stay under A has no
// over-sampled value above A times it). The coefficients are those the library makes (a
// Hann-windowed sinc of 49 taps, 4 phases under 96 kHz, 2 under 192 kHz, 1 above), checked
// against the library's own answer to an impulse; 0 when they differ, so nothing is skipped.
double peakGain(uint32_t Rate)
{
    constexpr int Taps = 49;
    const int factor = Rate < 96000 ? 4 : Rate < 192000 ? 2 : 1;
    std::vector<double> phaseSum(size_t(factor), 0.0);
    std::vector<double> tapMax((Taps + factor - 1) / factor + 1, 0.0);  // largest |c| per delay
    for (int j = 0; j < Taps; ++j) {
        const double m = double(j) - double(Taps - 1) / 2.0;
        double c = 1.0;
        if (std::fabs(m) > 0.000001)
            c = std::sin(m * std::numbers::pi / factor) / (m * std::numbers::pi / factor);
        c *= 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * j / (Taps - 1)));
        if (std::fabs(c) > 0.000001) {
            phaseSum[size_t(j % factor)] += std::fabs(c);
            tapMax[size_t(j / factor)] = std::max(tapMax[size_t(j / factor)], std::fabs(c));
        }
    }
    // The library's answer: an impulse fed a frame at a time gives, call by call, the largest
    // coefficient of each delay (in one order or the other).
    State state = makePeakState(Rate);
    std::vector<float> frames(WarmUpFrames, 0.0f);
    check(ebur128_add_frames_float(state.get(), frames.data(), frames.size()));
    std::vector<double> response;
    for (size_t k = 0; k < tapMax.size() + 4; ++k) {
        const float value = k == 0 ? 1.0f : 0.0f;
        check(ebur128_add_frames_float(state.get(), &value, 1));
        double peak = 0.0;
        check(ebur128_prev_true_peak(state.get(), 0, &peak));
        response.push_back(peak);
    }
    auto matches = [&](bool Reversed) {
        std::vector<double> want(response.size(), 0.0);
        const size_t delays = tapMax.size();
        for (size_t k = 0; k < delays; ++k)
            want[k] = tapMax[Reversed ? delays - 1 - k : k];
        want[0] = std::max(want[0], 1.0);  // the sample itself counts as a peak
        // The library may answer a fixed number of calls late: find the first non-zero value.
        size_t lead = 0;
        while (lead < response.size() && response[lead] == 0.0)
            ++lead;
        size_t wantLead = 0;
        while (wantLead < want.size() && want[wantLead] == 0.0)
            ++wantLead;
        for (size_t k = 0; k + lead < response.size() && k + wantLead < want.size(); ++k)
            if (std::fabs(response[k + lead] - want[k + wantLead]) > 1e-6)
                return false;
        return true;
    };
    if (!matches(false) && !matches(true))
        return 0.0;
    // A little over the sum: the library filters in single precision.
    return std::max(1.0, *std::max_element(phaseSum.begin(), phaseSum.end())) * 1.001;
}

// BS.1770's weighted mean square of a window and its loudness, as libebur128 converts them.
double energy(double Lufs)
{
    return std::isfinite(Lufs) ? std::pow(10.0, (Lufs + 0.691) / 10.0) : 0.0;
}

double lufs(double Energy)
{
    return Energy > 0.0 ? 10.0 * std::log10(Energy) - 0.691 : -HUGE_VAL;
}

// EBU Tech 3342 over short-term loudness values (LUFS) taken every 100 ms, as the standard
// asks (libebur128's own range takes one every second): the values above -70 LUFS and above 20 LU
// under their mean energy, from the 10th to the 95th percentile, chosen as libebur128 does.
std::optional<double> loudnessRange(std::vector<double> ShortTerm)
{
    std::vector<double> gated;
    double sum = 0.0;
    for (const double value : ShortTerm)
        if (value >= -70.0) {
            gated.push_back(energy(value));
            sum += gated.back();
        }
    if (gated.empty())
        return std::nullopt;
    const double relative = sum / double(gated.size()) * std::pow(10.0, -20.0 / 10.0);
    std::erase_if(gated, [&](double e) { return e < relative; });
    std::sort(gated.begin(), gated.end());
    const size_t last = gated.size() - 1;
    const double low = gated[size_t(double(last) * 0.10 + 0.5)];
    const double high = gated[size_t(double(last) * 0.95 + 0.5)];
    return 10.0 * std::log10(high / low);
}

// One channel's true peak over output frames [First, Stop).
struct PeakPart {
    int Channel = 0;
    int64_t First = 0;
    int64_t Stop = 0;
    // Results: the largest over-sampled value, the block holding it, the largest sample.
    double Peak = 0.0;
    int64_t PeakBlock = 0;
    double SamplePeak = 0.0;
};

class Measurement {
public:
    explicit Measurement(const LoudnessMeter::Job &Job) : m_job(Job) {}

    LoudnessFigures run()
    {
        LoudnessFigures figures;
        figures.Frames = m_job.Frames;
        if (m_job.Frames <= 0)
            return figures;
        const unsigned cores = m_job.Threads ? m_job.Threads : std::thread::hardware_concurrency();
        const unsigned threads = std::clamp(cores, 1u, MaxThreads);
        planParts(threads);
        m_peakGain = m_job.SkipQuietBlocks ? peakGain(m_job.Rate) : 0.0;
        m_totalWork = m_job.Frames + PeakCost * m_job.Frames * m_job.Channels;

        std::vector<std::thread> helpers;
        try {
            for (unsigned t = 1; t < threads; ++t)
                helpers.emplace_back([this] { work(); });
        } catch (const std::system_error &) {
            // No further thread to be had: those started and this one share the tasks.
        }
        work();
        for (std::thread &helper : helpers)
            helper.join();
        if (m_error)
            std::rethrow_exception(m_error);
        if (cancelled())
            return figures;

        figures.Integrated = m_integrated;
        figures.Range = m_integrated ? m_range : std::nullopt;
        figures.MaxMomentary = m_maxMomentary;
        figures.MaxShortTerm = m_maxShortTerm;
        const PeakPart *best = nullptr;
        for (const PeakPart &part : m_parts) {
            figures.SamplePeak = std::max(figures.SamplePeak, part.SamplePeak);
            if (!best || part.Peak > best->Peak
                || (part.Peak == best->Peak && part.PeakBlock < best->PeakBlock))
                best = &part;
        }
        figures.TruePeak = best->Peak;
        figures.TruePeakFrame = best->Peak > 0.0 ? locatePeak(*best) : 0;
        return figures;
    }

private:
    bool cancelled() const { return m_stop || (m_job.Cancelled && m_job.Cancelled()); }

    void planParts(unsigned threads)
    {
        // Enough parts for every thread to stay busy to the end (the loudness pass is one long
        // task beside them, so the parts are small enough to even out around it), none shorter
        // than the minimum.
        const int64_t wanted = std::max<int64_t>(1, int64_t(threads) * 8 / m_job.Channels);
        const int64_t parts = std::clamp<int64_t>(m_job.Frames / MinPartFrames, 1, wanted);
        // Borders on the block grid, so the parts' blocks are those of a single pass.
        auto border = [&](int64_t p) {
            return p == parts ? m_job.Frames
                              : m_job.Frames * p / parts / PeakBlockFrames * PeakBlockFrames;
        };
        for (int64_t p = 0; p < parts; ++p)
            for (int c = 0; c < m_job.Channels; ++c)
                m_parts.push_back({c, border(p), border(p + 1)});
    }

    // Task 0 is the loudness pass (the longest single task, so it starts first); task k > 0 is
    // true-peak part k - 1.
    void work()
    {
        try {
            for (size_t task = m_next++; task <= m_parts.size() && !cancelled(); task = m_next++) {
                if (task == 0)
                    measureLoudness();
                else
                    measurePeak(m_parts[task - 1]);
            }
        } catch (...) {
            m_stop = true;
            std::lock_guard lock(m_errorMutex);
            if (!m_error)
                m_error = std::current_exception();
        }
    }

    void addWork(int64_t Units)
    {
        const int64_t done = m_workDone += Units;
        if (m_job.Progress)
            m_job.Progress(int(std::min<int64_t>(100, done * 100 / std::max<int64_t>(m_totalWork, 1))));
    }

    void measureLoudness()
    {
        const int channels = m_job.Channels;
        // Steps of libebur128's own 100 ms block, so every momentary and short-term value read
        // after a step is one of the standard's 100 ms-spaced windows.
        const uint32_t step = (m_job.Rate + 5) / 10;
        // Where a step is exactly the library's 100 ms window, the momentary and short-term
        // values are the means of the last 4 and 30 steps' energies, read once per step; asking
        // the library for them sums 3.4 s of samples at every step, most of the measurement's
        // time. At other rates the library is asked.
        const bool fromSteps = m_job.Rate % 10 == 0;
        State state = makeState(unsigned(channels), m_job.Rate,
                                fromSteps ? EBUR128_MODE_I : EBUR128_MODE_I | EBUR128_MODE_S);
        setChannelMap(state.get(), channels);
        std::vector<float> buffer(size_t(step) * channels);
        std::optional<double> maxMomentary;
        std::optional<double> maxShortTerm;
        std::vector<double> shortTerm;
        std::vector<double> energies;  // of every step, for the windows' means
        int64_t steps = 0;
        auto windowLoudness = [&](int64_t Steps, double *Value) {
            if (!fromSteps)
                return (Steps == 4 ? ebur128_loudness_momentary(state.get(), Value)
                                   : ebur128_loudness_shortterm(state.get(), Value))
                    == EBUR128_SUCCESS;
            double sum = 0.0;
            for (auto e = energies.end() - Steps; e != energies.end(); ++e)
                sum += *e;
            *Value = lufs(sum / double(Steps));
            return true;
        };
        for (int64_t first = 0; first < m_job.Frames; first += step) {
            if (cancelled())
                return;
            const uint32_t n = uint32_t(std::min<int64_t>(step, m_job.Frames - first));
            m_job.Read(first, n, buffer.data());
            check(ebur128_add_frames_float(state.get(), buffer.data(), n));
            if (n < step)
                break;  // a part-window at the end is no 100 ms-spaced window
            ++steps;
            if (fromSteps) {
                double value = 0.0;
                check(ebur128_loudness_window(state.get(), 100, &value));
                energies.push_back(energy(value));
                if (energies.size() > 60)  // keeps the last 30 and more, moved rarely
                    energies.erase(energies.begin(), energies.end() - 30);
            }
            double value = 0.0;
            if (steps >= 4 && windowLoudness(4, &value) && std::isfinite(value))
                maxMomentary = std::max(maxMomentary.value_or(value), value);
            if (steps >= 30 && windowLoudness(30, &value) && std::isfinite(value)) {
                maxShortTerm = std::max(maxShortTerm.value_or(value), value);
                shortTerm.push_back(value);
            }
            addWork(n);
        }
        double integrated = 0.0;
        check(ebur128_loudness_global(state.get(), &integrated));
        m_integrated = finite(integrated);
        m_range = loudnessRange(std::move(shortTerm));
        m_maxMomentary = maxMomentary;
        m_maxShortTerm = maxShortTerm;
    }

    // Feeds channel Channel of frames [First, Stop) to State in blocks of up to PeakBlockFrames;
    // OnBlock(first, frames) after each.
    template<typename OnBlock>
    void feedChannel(ebur128_state *State, int Channel, int64_t First, int64_t Stop,
                     uint32_t BlockFrames, OnBlock &&onBlock)
    {
        const int channels = m_job.Channels;
        std::vector<float> interleaved(size_t(BlockFrames) * channels);
        std::vector<float> mono(BlockFrames);
        for (int64_t first = First; first < Stop; first += BlockFrames) {
            if (cancelled())
                return;
            const uint32_t n = uint32_t(std::min<int64_t>(BlockFrames, Stop - first));
            m_job.Read(first, n, interleaved.data());
            for (uint32_t i = 0; i < n; ++i)
                mono[i] = interleaved[size_t(i) * channels + Channel];
            check(ebur128_add_frames_float(State, mono.data(), n));
            onBlock(first, n, mono.data());
        }
    }

    void measurePeak(PeakPart &Part)
    {
        State state = makePeakState(m_job.Rate);
        const int channels = m_job.Channels;
        std::vector<float> interleaved(size_t(PeakBlockFrames) * channels);
        // The frames before the block in hand (its history), then the block.
        std::vector<float> mono(size_t(WarmUpFrames) + PeakBlockFrames, 0.0f);
        float *block = mono.data() + WarmUpFrames;
        const int64_t warmFirst = std::max<int64_t>(0, Part.First - WarmUpFrames);
        const auto warmFrames = uint32_t(Part.First - warmFirst);
        if (warmFrames > 0) {
            m_job.Read(warmFirst, warmFrames, interleaved.data());
            for (uint32_t i = 0; i < warmFrames; ++i)
                block[int64_t(i) - warmFrames] = interleaved[size_t(i) * channels + Part.Channel];
        }
        bool fed = false;  // whether the state holds the history of the block in hand
        for (int64_t first = Part.First; first < Part.Stop; first += PeakBlockFrames) {
            if (cancelled())
                return;
            const uint32_t n = uint32_t(std::min<int64_t>(PeakBlockFrames, Part.Stop - first));
            m_job.Read(first, n, interleaved.data());
            float blockPeak = 0.0f;
            for (uint32_t i = 0; i < n; ++i) {
                block[i] = interleaved[size_t(i) * channels + Part.Channel];
                blockPeak = std::max(blockPeak, std::fabs(block[i]));
            }
            Part.SamplePeak = std::max(Part.SamplePeak, double(blockPeak));
            // Every over-sampled value of this block's call comes from it and its history:
            // when even the filter's largest gain over them stays under a peak already found,
            // the block cannot hold the true peak and is not filtered.
            float reach = blockPeak;
            for (uint32_t i = 0; i < WarmUpFrames; ++i)
                reach = std::max(reach, std::fabs(mono[i]));
            if (m_peakGain > 0.0 && double(reach) * m_peakGain < m_bestPeak.load()) {
                fed = false;
            } else {
                if (!fed && first > 0)
                    check(ebur128_add_frames_float(state.get(), mono.data(), WarmUpFrames));
                check(ebur128_add_frames_float(state.get(), block, n));
                fed = true;
                double peak = 0.0;
                check(ebur128_prev_true_peak(state.get(), 0, &peak));
                if (peak > Part.Peak) {
                    Part.Peak = peak;
                    Part.PeakBlock = first;
                }
                raiseBestPeak(peak);
            }
            // The block's last frames are the next one's history.
            if (n >= WarmUpFrames)
                std::copy(block + n - WarmUpFrames, block + n, mono.data());
            addWork(PeakCost * n);
        }
    }

    void raiseBestPeak(double Peak)
    {
        double best = m_bestPeak.load();
        while (Peak > best && !m_bestPeak.compare_exchange_weak(best, Peak)) {
        }
    }

    // The frame of the true peak found in Part's block: the block is fed again frame by frame
    // after the same history; the first frame whose call reaches the peak, less the filter's
    // delay, is where it lies.
    int64_t locatePeak(const PeakPart &Part)
    {
        State state = makePeakState(m_job.Rate);
        const int64_t first = Part.PeakBlock;
        const int64_t warmFirst = std::max<int64_t>(0, first - WarmUpFrames);
        feedChannel(state.get(), Part.Channel, warmFirst, first, WarmUpFrames,
                    [](int64_t, uint32_t, const float *) {});
        int64_t found = first;
        bool done = false;
        const int64_t stop = std::min<int64_t>(first + PeakBlockFrames, Part.Stop);
        feedChannel(state.get(), Part.Channel, first, stop, 1, [&](int64_t frame, uint32_t, const float *) {
            double peak = 0.0;
            check(ebur128_prev_true_peak(state.get(), 0, &peak));
            if (!done && peak >= Part.Peak) {
                found = frame;
                done = true;
            }
        });
        return std::clamp<int64_t>(found - filterDelay(), 0, m_job.Frames - 1);
    }

    // Frames between an input frame and the call whose over-sampled output peaks for it: an
    // impulse is fed frame by frame and the call with the largest value is taken.
    int64_t filterDelay() const
    {
        State state = makePeakState(m_job.Rate);
        const std::vector<float> zeros(WarmUpFrames, 0.0f);
        check(ebur128_add_frames_float(state.get(), zeros.data(), zeros.size()));
        double best = -1.0;
        int64_t delay = 0;
        for (int64_t k = 0; k < int64_t(WarmUpFrames); ++k) {
            const float value = k == 0 ? 0.5f : 0.0f;
            check(ebur128_add_frames_float(state.get(), &value, 1));
            double peak = 0.0;
            check(ebur128_prev_true_peak(state.get(), 0, &peak));
            if (peak > best) {
                best = peak;
                delay = k;
            }
        }
        return delay;
    }

    const LoudnessMeter::Job &m_job;
    std::vector<PeakPart> m_parts;
    std::atomic<size_t> m_next{0};
    std::atomic<int64_t> m_workDone{0};
    int64_t m_totalWork = 1;
    std::atomic<bool> m_stop{false};
    // The largest true peak any part has found so far, and the over-sampling filter's largest
    // gain (0: not known, every block is filtered).
    std::atomic<double> m_bestPeak{0.0};
    double m_peakGain = 0.0;
    std::mutex m_errorMutex;
    std::exception_ptr m_error;
    std::optional<double> m_integrated;
    std::optional<double> m_range;
    std::optional<double> m_maxMomentary;
    std::optional<double> m_maxShortTerm;
};

} // namespace

LoudnessFigures LoudnessMeter::measure(const Job &Job)
{
    if (Job.Channels < 1 || Job.Rate == 0 || !Job.Read)
        throw libraryError();
    return Measurement(Job).run();
}
