#include "dsp/TimeStretcher.h"

#include <rubberband/RubberBandStretcher.h>

#include <QCoreApplication>

#include <algorithm>
#include <bit>
#include <cmath>
#include <future>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using RubberBand::RubberBandStretcher;

// Frames read, studied and processed per step: large enough that a thread per channel pays,
// small enough that a cancel is seen within a fraction of a second.
constexpr uint32_t BlockFrames = 65536;
// The share of the progress the study pass takes; it reads and analyses, but writes nothing.
constexpr double StudyShare = 0.25;
// The finer engine's longest analysis window at 48 kHz and below; it grows with the rate.
constexpr int64_t WindowFrames = 4096;

QString say(const char *Text)
{
    return QCoreApplication::translate("TimeStretcher", Text);
}

std::unique_ptr<RubberBandStretcher> makeStretcher(uint32_t Rate, int64_t Frames,
                                                   const TStretchSettings &Settings)
{
    RubberBandStretcher::Options options =
        RubberBandStretcher::OptionProcessOffline | RubberBandStretcher::OptionThreadingNever;
    options |=
        Settings.Quality == TStretchSettings::TQuality::Best
            ? RubberBandStretcher::OptionEngineFiner
            : RubberBandStretcher::OptionEngineFaster | RubberBandStretcher::OptionPitchHighQuality;
    if (Settings.KeepFormants)
        options |= RubberBandStretcher::OptionFormantPreserved;
    auto stretcher = std::make_unique<RubberBandStretcher>(
        Rate, 1, options, 1.0 / Settings.Tempo, std::pow(2.0, Settings.Semitones / 12.0));
    stretcher->setExpectedInputDuration(size_t(Frames));
    stretcher->setMaxProcessSize(BlockFrames);
    return stretcher;
}

// Runs Fn(lane) for every lane, the first on this thread and the others on threads of their
// own; rethrows the first failure once all have ended.
template <typename Fn> void eachLane(size_t Lanes, const Fn &fn)
{
    std::vector<std::future<void>> others;
    for (size_t lane = 1; lane < Lanes; ++lane)
        others.push_back(std::async(std::launch::async, [&fn, lane] { fn(lane); }));
    std::exception_ptr failure;
    try {
        fn(0);
    } catch (...) {
        failure = std::current_exception();
    }
    for (auto &other : others) {
        try {
            other.get();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

// Appends what Stretcher has ready to Out.
void take(RubberBandStretcher &Stretcher, std::vector<float> &Out)
{
    for (int ready = Stretcher.available(); ready > 0; ready = Stretcher.available()) {
        const size_t start = Out.size();
        Out.resize(start + size_t(ready));
        float *target = Out.data() + start;
        const size_t got = Stretcher.retrieve(&target, size_t(ready));
        Out.resize(start + got);
    }
}

} // namespace

int64_t TimeStretcher::outputFrames(int64_t Frames, double Tempo)
{
    return int64_t(std::llround(double(Frames) / Tempo));
}

int64_t TimeStretcher::minimumFrames(uint32_t Rate)
{
    int64_t frames = WindowFrames;
    for (uint32_t rate = 48000; rate < Rate; rate *= 2)
        frames *= 2;
    return frames;
}

QString TimeStretcher::refusal(const TStretchSettings &Settings, int64_t Frames, uint32_t Rate)
{
    if (!(Settings.Tempo >= MinTempo && Settings.Tempo <= MaxTempo))
        return say("A tempo ratio of %1 cannot be applied: ratios from %2 to %3 can.")
            .arg(Settings.Tempo)
            .arg(MinTempo)
            .arg(MaxTempo);
    if (!(std::fabs(Settings.Semitones) <= MaxSemitones))
        return say("A pitch change of %1 semitones cannot be applied: changes from -%2 to +%2 "
                   "semitones can.")
            .arg(Settings.Semitones)
            .arg(MaxSemitones);
    if (Frames < minimumFrames(Rate))
        return say("%1 frames are too short to stretch: at least %2 frames are needed.")
            .arg(Frames)
            .arg(minimumFrames(Rate));
    return {};
}

TimeStretcher::TimeStretcher(uint32_t Rate, int Channels, int64_t Frames,
                             const TStretchSettings &Settings)
    : m_rate(Rate), m_channels(Channels), m_frames(Frames), m_settings(Settings)
{
    const QString problem = refusal(Settings, Frames, Rate);
    if (!problem.isEmpty())
        throw std::invalid_argument(problem.toStdString());
    if (Channels < 1)
        throw std::invalid_argument("TimeStretcher: no channels");
}

void TimeStretcher::run(const Reader &In, const Writer &Out, const Progress &Report) const
{
    // One single-channel stretcher per channel, studied in step; identical channels are then
    // processed as one lane.
    size_t lanes = size_t(m_channels);
    std::vector<std::unique_ptr<RubberBandStretcher>> stretchers;
    for (size_t lane = 0; lane < lanes; ++lane)
        stretchers.push_back(makeStretcher(m_rate, m_frames, m_settings));

    std::vector<std::vector<float>> input(static_cast<size_t>(m_channels),
                                          std::vector<float>(BlockFrames));
    std::vector<float *> inputs;
    for (auto &channel : input)
        inputs.push_back(channel.data());
    const auto report = [&](double Done) {
        if (Report)
            Report(Done);
    };

    bool identical = true;
    for (int64_t first = 0; first < m_frames; first += BlockFrames) {
        const uint32_t n = uint32_t(std::min<int64_t>(BlockFrames, m_frames - first));
        In(first, n, inputs.data());
        const bool last = first + n >= m_frames;
        for (int c = 1; c < m_channels && identical; ++c)
            identical =
                std::equal(inputs[0], inputs[0] + n, inputs[size_t(c)], [](float a, float b) {
                    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b);
                });
        eachLane(lanes, [&](size_t lane) {
            const float *channel = inputs[lane];
            stretchers[lane]->study(&channel, n, last);
        });
        report(StudyShare * double(first + n) / double(m_frames));
    }

    if (identical)
        lanes = 1;
    const int64_t total = outputFrames(m_frames, m_settings.Tempo);
    int64_t written = 0;
    std::vector<std::vector<float>> ready(lanes);
    std::vector<const float *> outputs(static_cast<size_t>(m_channels));
    // Hands on the frames every lane has ready, up to the total; the lanes stay in step.
    const auto deliver = [&] {
        size_t common = ready[0].size();
        for (const auto &lane : ready)
            common = std::min(common, lane.size());
        common = size_t(std::min<int64_t>(int64_t(common), total - written));
        if (common > 0) {
            for (int c = 0; c < m_channels; ++c)
                outputs[size_t(c)] = ready[identical ? 0 : size_t(c)].data();
            Out(outputs.data(), uint32_t(common));
            written += int64_t(common);
        }
        for (auto &lane : ready)
            lane.erase(lane.begin(), lane.begin() + std::min(common, lane.size()));
    };

    for (int64_t first = 0; first < m_frames; first += BlockFrames) {
        const uint32_t n = uint32_t(std::min<int64_t>(BlockFrames, m_frames - first));
        In(first, n, inputs.data());
        const bool last = first + n >= m_frames;
        eachLane(lanes, [&](size_t lane) {
            const float *channel = inputs[lane];
            stretchers[lane]->process(&channel, n, last);
            take(*stretchers[lane], ready[lane]);
        });
        deliver();
        report(StudyShare + (1.0 - StudyShare) * double(first + n) / double(m_frames));
    }
    // Whatever the library holds back after the last block, then silence up to the exact length
    // should it give fewer frames (it gives exactly that many when told the input's length).
    eachLane(lanes, [&](size_t lane) { take(*stretchers[lane], ready[lane]); });
    deliver();
    if (written < total) {
        for (auto &lane : ready)
            lane.assign(size_t(total - written), 0.0f);
        deliver();
    }
}
