#include "dsp/NoiseTracker.h"

#include <algorithm>
#include <cmath>

namespace {

// Time smoothing of the power before the minimum is taken.
constexpr float SmoothWeight = 0.8f;
// A smoothed power this many times its minimum is taken as more than noise.
constexpr float PresenceRatio = 5.0f;
constexpr float PresenceWeight = 0.2f;
// A frame's own power this many times the minimum holds more than noise at once (an onset), before
// the smoothed presence has risen.
constexpr float OnsetRatio = 12.0f;
// The estimate's own time smoothing where the bin holds noise alone.
constexpr float NoiseWeight = 0.95f;

} // namespace

TNoiseTracker::TNoiseTracker(int Bins, double FramesPerSecond, double WindowSeconds)
    : m_bins(Bins), m_window(std::max(2, int(std::lround(FramesPerSecond * WindowSeconds)))),
      m_smooth(size_t(Bins)), m_min(size_t(Bins)), m_minNow(size_t(Bins)), m_presence(size_t(Bins)),
      m_noise(size_t(Bins)), m_spread(size_t(Bins))
{
}

void TNoiseTracker::Update(const float *Power)
{
    const int n = m_bins;
    for (int k = 0; k < n; ++k) {
        const float left = Power[std::max(k - 1, 0)];
        const float right = Power[std::min(k + 1, n - 1)];
        m_spread[size_t(k)] = 0.25f * left + 0.5f * Power[k] + 0.25f * right;
    }
    if (!m_started) {
        m_started = true;
        for (int k = 0; k < n; ++k) {
            m_smooth[size_t(k)] = m_min[size_t(k)] = m_minNow[size_t(k)] = m_spread[size_t(k)];
            m_noise[size_t(k)] = Power[k];
        }
        m_count = 1;
        return;
    }
    for (int k = 0; k < n; ++k) {
        const size_t i = size_t(k);
        m_smooth[i] = SmoothWeight * m_smooth[i] + (1 - SmoothWeight) * m_spread[i];
        m_min[i] = std::min(m_min[i], m_smooth[i]);
        m_minNow[i] = std::min(m_minNow[i], m_smooth[i]);
        const float present = m_smooth[i] > PresenceRatio * m_min[i] ? 1.0f : 0.0f;
        m_presence[i] = (1 - PresenceWeight) * m_presence[i] + PresenceWeight * present;
        const float onset = m_spread[i] > OnsetRatio * m_min[i] ? 1.0f : 0.0f;
        const float weight = NoiseWeight + (1 - NoiseWeight) * std::max(m_presence[i], onset);
        m_noise[i] = weight * m_noise[i] + (1 - weight) * Power[k];
    }
    if (++m_count >= m_window) {
        // The minimum now spans the window just ended and the one before it.
        for (int k = 0; k < n; ++k) {
            const size_t i = size_t(k);
            m_min[i] = std::min(m_minNow[i], m_smooth[i]);
            m_minNow[i] = m_smooth[i];
        }
        m_count = 0;
    }
}
