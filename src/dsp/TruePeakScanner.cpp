#include "dsp/TruePeakScanner.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The zeroth-order modified Bessel function of the first kind, by its series.
double besselI0(double X)
{
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (X / (2.0 * k)) * (X / (2.0 * k));
        sum += term;
    }
    return sum;
}

} // namespace

TruePeakScanner::TruePeakScanner(int Channels, double Rate)
    : m_channels(Channels), m_history(size_t(Channels) * 4 * Taps),
      m_emphasis(Biquad::design(Biquad::Type::HighShelf, Rate, std::min(EmphasisHz, Rate * 0.4),
                                EmphasisDb, 0.707)),
      m_emphasisStates(size_t(Channels))
{
    constexpr double Beta = 7.0;
    constexpr double Half = Taps / 2.0;
    for (int p = 1; p <= 3; ++p) {
        // Tap i weighs the sample i frames back; the point lies p / 4 after the sample Half back.
        double sum = 0.0;
        std::array<double, Taps> c{};
        for (int i = 0; i < Taps; ++i) {
            const double d = (Half - p / 4.0) - i;
            const double sinc = std::sin(std::numbers::pi * d) / (std::numbers::pi * d);
            const double r = d / (Half + 0.25);
            c[size_t(i)] = sinc * besselI0(Beta * std::sqrt(std::max(0.0, 1.0 - r * r)))
                           / besselI0(Beta);
            sum += c[size_t(i)];
        }
        double bound = 0.0;
        for (int i = 0; i < Taps; ++i) {
            m_phases[size_t(p - 1)][size_t(i)] = float(c[size_t(i)] / sum);
            bound += std::abs(c[size_t(i)] / sum);
        }
        m_gainBound = std::max(m_gainBound, float(bound * 1.001));
    }
}

float TruePeakScanner::historyPeak() const
{
    float peak = 0.0f;
    for (const float v : m_history)
        peak = std::max(peak, std::abs(v));
    return peak;
}

void TruePeakScanner::scan(const float *Frames, uint32_t Count, float Threshold, float *Peaks)
{
    // Stretches of Stretch frames: quiet when no sample among them and the taps before them
    // (plain or emphasized) times the bound reaches Threshold.
    constexpr uint32_t Stretch = 256;
    const size_t channels = size_t(m_channels);
    m_emphasized.resize(size_t(Stretch) * channels);
    for (uint32_t first = 0; first < Count; first += Stretch) {
        const uint32_t n = std::min(Stretch, Count - first);
        const float *frames = Frames + size_t(first) * channels;
        float loudest = 0.0f;
        for (size_t i = 0; i < size_t(n) * channels; ++i)
            loudest = std::max(loudest, std::abs(frames[i]));
        for (size_t c = 0; c < channels; ++c) {
            float *e = m_emphasized.data() + c;
            for (uint32_t i = 0; i < n; ++i)
                e[size_t(i) * channels] = frames[size_t(i) * channels + c];
            m_emphasis.process(e, n, m_channels, m_emphasisStates[c]);
        }
        for (size_t i = 0; i < size_t(n) * channels; ++i)
            loudest = std::max(loudest, std::abs(m_emphasized[i]));
        const bool full = std::max(loudest, historyPeak()) * m_gainBound >= Threshold;
        for (uint32_t i = 0; i < n; ++i)
            Peaks[first + i] = push(frames + size_t(i) * channels,
                                    m_emphasized.data() + size_t(i) * channels, full);
        if (!full)
            m_lastInterval = 0.0f;
    }
}

float TruePeakScanner::push(const float *Frame, const float *Emphasized, bool Full)
{
    using Float4 = float __attribute__((vector_size(16)));
    // The interval between the frames Half and Half - 1 back, once this frame is in.
    m_position = m_position + 1 == Taps ? 0 : m_position + 1;
    // Newest first: history[slot + i] is the sample i frames back.
    const int slot = m_position == 0 ? 0 : Taps - m_position;
    float interval = 0.0f;
    float sample = 0.0f;
    for (int c = 0; c < m_channels; ++c) {
        for (int kind = 0; kind < 2; ++kind) {
            float *history = &m_history[(size_t(c) * 2 + size_t(kind)) * 2 * Taps];
            history[slot] = history[slot + Taps] = kind == 0 ? Frame[c] : Emphasized[c];
            if (!Full)
                continue;
            const float *recent = history + slot;
            Float4 taps[Taps / 4];
            std::memcpy(taps, recent, sizeof taps);
            for (const auto &phase : m_phases) {
                Float4 coefficients[Taps / 4];
                std::memcpy(coefficients, phase.data(), sizeof coefficients);
                Float4 sum = taps[0] * coefficients[0];
                for (int k = 1; k < Taps / 4; ++k)
                    sum += taps[k] * coefficients[k];
                const float value = (sum[0] + sum[1]) + (sum[2] + sum[3]);
                interval = std::max(interval, std::abs(value));
            }
            sample = std::max(sample, std::abs(recent[Delay]));
        }
    }
    if (!Full)
        return 0.0f;
    // Frame Delay back lies between the interval after it (this one) and the one before it.
    const float peak = std::max({sample, interval, m_lastInterval});
    m_lastInterval = interval;
    return peak;
}
