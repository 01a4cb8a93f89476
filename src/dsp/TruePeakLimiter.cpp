#include "dsp/TruePeakLimiter.h"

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
      m_lookAhead(
          std::max<uint32_t>(1, uint32_t(std::lround(Settings.LookAheadMs * Rate / 1000.0)))),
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
    m_peaks.resize(Frames);
    m_scanner.scan(Samples, Frames, float(m_ceiling), m_peaks.data());
    for (uint32_t i = 0; i < Frames; ++i)
        push(Samples + size_t(i) * size_t(m_channels), m_peaks[i]);
}

void TruePeakLimiter::push(float *Frame, float Peak)
{
    const size_t window = m_lookAhead + 1;
    const size_t queueCapacity = m_minQueue.size();
    const auto wrap = [](size_t Index, size_t Size) {
        return Index >= Size ? Index - Size : Index;
    };
    // Frame n = m_frame: the gain its true peak asks for. The deque holds frame numbers; their
    // asked gains sit at the number's slot, n - k at wrap(slot + window - k).
    const double asked = Peak > m_ceiling ? m_ceiling / double(Peak) : 1.0;
    const uint64_t n = m_frame++;
    const size_t slot = m_slot;
    m_slot = wrap(m_slot + 1, window);
    m_asked[slot] = asked;
    const auto askedOf = [&](uint64_t Frame) {
        return m_asked[wrap(slot + window - size_t(n - Frame), window)];
    };
    // The smallest asked gain of frames n - lookAhead … n, by a deque of increasing values.
    while (m_minSize > 0 && askedOf(m_minQueue[wrap(m_minHead + m_minSize - 1, queueCapacity)])
                                >= asked)
        --m_minSize;
    m_minQueue[wrap(m_minHead + m_minSize, queueCapacity)] = n;
    ++m_minSize;
    if (n >= m_lookAhead && m_minQueue[m_minHead] < n - m_lookAhead) {
        m_minHead = wrap(m_minHead + 1, queueCapacity);
        --m_minSize;
    }
    const double smallest = askedOf(m_minQueue[m_minHead]);
    // Frame k = n - lookAhead holds that gain (its look-ahead ends at n), recovering with the
    // release, and gets the mean of the last window held gains.
    const double recovered = 1.0 - (1.0 - m_lastHeld) * m_release;
    const double held = std::min(smallest, recovered);
    m_lastHeld = held;
    double &heldSlot = m_held[slot];
    m_heldSum += held - heldSlot;
    heldSlot = held;
    // The running sum drifts by rounding; recomputed once per window it stays exact enough.
    if (slot == 0) {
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
    m_delayPos = uint32_t(wrap(m_delayPos + 1, m_delay.size() / size_t(m_channels)));
}
