#include "dsp/NoiseTracker.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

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
// A bin's estimate is at most ToneCap times the median of the estimates RingInner … RingOuter
// bins away on one side (the higher): a tone spreads over about two bins each way (the
// analysis window), while the noise's colour changes little over a dozen. The cap is a generous
// 9 dB: the estimates of neighbouring bins of coloured noise differ by several dB (a 3 dB cap
// cost pink noise 3 dB of its score), while a steady tone stands tens of dB above them.
constexpr int RingInner = 3;
constexpr int RingOuter = 12;
constexpr float ToneCap = 8.0f;

} // namespace

TNoiseTracker::TNoiseTracker(int Bins, double FramesPerSecond, double WindowSeconds)
    : m_bins(Bins), m_window(std::max(2, int(std::lround(FramesPerSecond * WindowSeconds)))),
      m_smooth(size_t(Bins)), m_min(size_t(Bins)), m_minNow(size_t(Bins)), m_presence(size_t(Bins)),
      m_noise(size_t(Bins)), m_capped(size_t(Bins)), m_spread(size_t(Bins))
{
    m_ring.reserve(RingOuter - RingInner + 1);
}

void TNoiseTracker::cap()
{
    const int n = m_bins;
    // The median of the estimates at offsets RingInner … RingOuter in Direction; -1 with too
    // few bins on that side.
    const auto side = [this, n](int K, int Direction) {
        m_ring.clear();
        for (int d = RingInner; d <= RingOuter; ++d) {
            const int j = K + Direction * d;
            if (j >= 0 && j < n)
                m_ring.push_back(m_noise[size_t(j)]);
        }
        if (m_ring.size() < 3)
            return -1.0f;
        const auto middle = m_ring.begin() + std::ptrdiff_t(m_ring.size() / 2);
        std::nth_element(m_ring.begin(), middle, m_ring.end());
        return *middle;
    };
    for (int k = 0; k < n; ++k) {
        // The higher side: coloured noise slopes, and a tone stands above both.
        const float around = std::max(side(k, -1), side(k, 1));
        const float noise = m_noise[size_t(k)];
        m_capped[size_t(k)] = around < 0 ? noise : std::min(noise, ToneCap * around);
    }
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
        cap();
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
    cap();
}
