/*
 * Turns each bin's power and noise estimate into a gain. Apply forms the a-priori ratio from the
 * previous frame's cleaned ratio, may smooth it over frequency, takes a Wiener gain, smooths that
 * over time and applies it no lower than the floor. The constructor converts decibels and
 * milliseconds into a linear floor, a noise factor and per-frame weights.
 */
#include "dsp/SpectralGain.h"

#include <algorithm>
#include <cmath>

namespace {

// Weight of the previous frame in the a-priori signal-to-noise ratio.
constexpr float DecisionWeight = 0.96f;
// Noise powers below this count as this (digital silence has none).
constexpr float NoiseFloor = 1e-30f;

float timeWeight(double Ms, int Hop, unsigned Rate)
{
    // Converts a time constant into hops: 40 ms at 48000 Hz with a 1024 hop is 1.875 frames, which
    // gives a weight of about 0.41. Zero or negative times give 1, an instant change.
    const double frames = Ms / 1000.0 * Rate / Hop;
    return frames <= 0.0 ? 1.0f : float(1.0 - std::exp(-1.0 / frames));
}

} // namespace

TSpectralGain::TSpectralGain(const TGainSettings &Settings, int Bins, int Size, int Hop,
                             unsigned Rate)
    : m_bins(Bins),
      m_floor(float(std::pow(10.0, -std::clamp(Settings.ReductionDb, 0.0, 120.0) / 20.0))),
      m_noiseScale(float(std::pow(10.0, Settings.SensitivityDb / 10.0))),
      m_attack(timeWeight(Settings.AttackMs, Hop, Rate)),
      m_release(timeWeight(Settings.ReleaseMs, Hop, Rate)),
      m_spread(int(std::lround(std::max(Settings.SmoothingHz, 0.0) / 2.0 * Size / Rate))),
      m_gain(size_t(Bins), 1.0f), m_prior(size_t(Bins)), m_cleanPrev(size_t(Bins))
{
}

void TSpectralGain::Apply(std::complex<float> *Bins, const float *Noise)
{
    const int n = m_bins;
    for (int k = 0; k < n; ++k) {
        const float noise = std::max(Noise[k] * m_noiseScale, NoiseFloor);
        const float post = std::norm(Bins[k]) / noise;
        const float now = std::max(post - 1.0f, 0.0f);
        m_prior[size_t(k)] =
            m_started ? DecisionWeight * m_cleanPrev[size_t(k)] + (1 - DecisionWeight) * now : now;
        m_cleanPrev[size_t(k)] = post; // completed below, once the gain is known
    }
    // A triangular smoothing of the a-priori ratio over 2 × spread + 1 bins.
    if (m_spread > 0) {
        std::vector<float> smoothed(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k) {
            float sum = 0, weights = 0;
            for (int d = -m_spread; d <= m_spread; ++d) {
                const int j = k + d;
                if (j < 0 || j >= n)
                    continue;
                const float w = float(m_spread + 1 - std::abs(d));
                sum += w * m_prior[size_t(j)];
                weights += w;
            }
            // The weights never sum to zero, because the centre bin always counts.
            smoothed[size_t(k)] = sum / weights;
        }
        m_prior.swap(smoothed);
    }
    for (int k = 0; k < n; ++k) {
        const size_t i = size_t(k);
        const float wanted = m_prior[i] / (1.0f + m_prior[i]);
        float &g = m_gain[i];
        if (!m_started)
            g = wanted;
        else
            g += (wanted - g) * (wanted > g ? m_attack : m_release);
        const float applied = std::max(g, m_floor);
        Bins[k] *= applied;
        // Completes m_cleanPrev as the posterior ratio times the squared applied gain, which the
        // next frame's prior uses.
        m_cleanPrev[i] *= applied * applied;
    }
    m_started = true;
}
