#include "TruePeakScanner.h"

#include <algorithm>
#include <cmath>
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
        for (int i = 0; i < Taps; ++i)
            m_phases[size_t(p - 1)][size_t(i)] = float(c[size_t(i)] / sum);
    }
}

float TruePeakScanner::push(const float *Frame)
{
    // The interval between the frames Half and Half - 1 back, once this frame is in.
    m_position = (m_position + 1) % Taps;
    float interval = 0.0f;
    float sample = 0.0f;
    // Newest first: history[slot + i] is the sample i frames back.
    const int slot = (Taps - m_position) % Taps;
    for (int c = 0; c < m_channels; ++c) {
        float emphasized = Frame[c];
        m_emphasis.process(&emphasized, 1, 1, m_emphasisStates[size_t(c)]);
        for (int kind = 0; kind < 2; ++kind) {
            float *history = &m_history[(size_t(c) * 2 + size_t(kind)) * 2 * Taps];
            history[slot] = history[slot + Taps] = kind == 0 ? Frame[c] : emphasized;
            const float *recent = history + slot;
            for (const auto &phase : m_phases) {
                float value = 0.0f;
                for (int i = 0; i < Taps; ++i)
                    value += phase[size_t(i)] * recent[i];
                interval = std::max(interval, std::abs(value));
            }
            sample = std::max(sample, std::abs(recent[Delay]));
        }
    }
    // Frame Delay back lies between the interval after it (this one) and the one before it.
    const float peak = std::max({sample, interval, m_lastInterval});
    m_lastInterval = interval;
    return peak;
}
