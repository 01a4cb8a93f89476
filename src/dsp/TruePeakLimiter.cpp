#include "TruePeakLimiter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>

QString LimiterSettings::problem() const
{
    const auto outside = [](const char *What, double Value, double Low, double High) {
        return QCoreApplication::translate("TruePeakLimiter",
                                           "%1 %2 is outside the valid range: %3 to %4.")
            .arg(QCoreApplication::translate("TruePeakLimiter", What))
            .arg(Value)
            .arg(Low)
            .arg(High);
    };
    if (!(CeilingDb >= -30.0 && CeilingDb <= 0.0))
        return outside(QT_TRANSLATE_NOOP("TruePeakLimiter", "The ceiling (dBTP)"), CeilingDb,
                       -30, 0);
    if (!(ReleaseMs >= 1.0 && ReleaseMs <= 2000.0))
        return outside(QT_TRANSLATE_NOOP("TruePeakLimiter", "The release (ms)"), ReleaseMs, 1,
                       2000);
    if (!(LookAheadMs >= 1.0 && LookAheadMs <= 50.0))
        return outside(QT_TRANSLATE_NOOP("TruePeakLimiter", "The look-ahead (ms)"), LookAheadMs,
                       1, 50);
    return {};
}

TruePeakLimiter::TruePeakLimiter(const LimiterSettings &Settings, double Rate, int Channels)
    : m_channels(Channels),
      m_lookAhead(std::max<uint32_t>(1, uint32_t(std::lround(Settings.LookAheadMs * Rate / 1000.0)))),
      m_ceiling(std::pow(10.0, (Settings.CeilingDb - MarginDb) / 20.0)),
      m_release(std::exp(-1000.0 / (Settings.ReleaseMs * Rate))), m_scanner(Channels, Rate),
      m_delay(size_t(latency()) * size_t(Channels)), m_asked(m_lookAhead + 1, 1.0),
      m_minQueue(m_lookAhead + 2), m_held(m_lookAhead + 1, 1.0),
      m_heldSum(double(m_lookAhead + 1))
{
}

double TruePeakLimiter::largestReductionDb() const
{
    return m_smallestGain < 1.0 ? -20.0 * std::log10(m_smallestGain) : 0.0;
}

void TruePeakLimiter::process(float *Samples, uint32_t Frames)
{
    for (uint32_t i = 0; i < Frames; ++i)
        push(Samples + size_t(i) * size_t(m_channels));
}

void TruePeakLimiter::push(float *Frame)
{
    const size_t window = m_lookAhead + 1;
    const size_t queueCapacity = m_minQueue.size();
    // Frame n = m_frame: its true peak, and the gain it asks for.
    const float peak = m_scanner.push(Frame);
    const double asked = peak > m_ceiling ? m_ceiling / double(peak) : 1.0;
    const uint64_t n = m_frame++;
    m_asked[n % window] = asked;
    // The smallest asked gain of frames n - lookAhead … n, by a deque of increasing values.
    while (m_minSize > 0
           && m_asked[m_minQueue[(m_minHead + m_minSize - 1) % queueCapacity] % window] >= asked)
        --m_minSize;
    m_minQueue[(m_minHead + m_minSize) % queueCapacity] = n;
    ++m_minSize;
    if (n >= m_lookAhead && m_minQueue[m_minHead] < n - m_lookAhead) {
        m_minHead = (m_minHead + 1) % queueCapacity;
        --m_minSize;
    }
    const double smallest = m_asked[m_minQueue[m_minHead] % window];
    // Frame k = n - lookAhead holds that gain (its look-ahead ends at n), recovering with the
    // release, and gets the mean of the last window held gains.
    const double recovered = 1.0 - (1.0 - m_lastHeld) * m_release;
    const double held = std::min(smallest, recovered);
    m_lastHeld = held;
    double &slot = m_held[n % window];
    m_heldSum += held - slot;
    slot = held;
    // The running sum drifts by rounding; recomputed once per window it stays exact enough.
    if (n % window == 0) {
        m_heldSum = 0.0;
        for (const double value : m_held)
            m_heldSum += value;
    }
    const double gain = std::min(1.0, m_heldSum / double(window));
    m_smallestGain = std::min(m_smallestGain, gain);
    // The incoming frame waits latency() frames; the one leaving is frame n - lookAhead of the
    // scanner's output, i.e. the input latency() frames back.
    float *stored = &m_delay[size_t(m_delayPos) * size_t(m_channels)];
    for (int c = 0; c < m_channels; ++c) {
        const float leaving = stored[c];
        stored[c] = Frame[c];
        Frame[c] = float(leaving * gain);
    }
    m_delayPos = (m_delayPos + 1) % uint32_t(m_delay.size() / size_t(m_channels));
}
