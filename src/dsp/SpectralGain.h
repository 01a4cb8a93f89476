#pragma once
// TSpectralGain: the gain of each bin of a frame, given its noise power: a decision-directed
// Wiener rule (the a-priori signal-to-noise ratio of a bin is mostly the previous frame's cleaned
// power, so a noise bin cannot jump up on its own, which is what makes musical noise), the ratio
// smoothed over neighbouring bins, the gain smoothed over time (rising with the attack, falling
// with the release) and held at or above the floor the reduction allows.
//
// One object per channel and stream: it keeps the previous frame. Not thread-safe.
#include <complex>
#include <vector>

struct TGainSettings {
    double ReductionDb = 30.0; // the most a bin is lowered, dB (0 … 60)
    double SensitivityDb = 0.0; // noise estimate raised by this much before use, dB (−6 … 12)
    double SmoothingHz = 50.0; // width of the smoothing over frequency, Hz (0 = none)
    double AttackMs = 2.0;     // a gain rises to 63 % of a new value in this time
    double ReleaseMs = 40.0;   // and falls so
};

class TSpectralGain {
public:
    // Bins per frame, the frame's Size in samples and the hop, at Rate frames per second.
    TSpectralGain(const TGainSettings &Settings, int Bins, int Size, int Hop, unsigned Rate);

    // Multiplies each of the frame's bins by its gain, for the noise power Noise (Bins values, in
    // the bins' squared units).
    void Apply(std::complex<float> *Bins, const float *Noise);
    // The gains of the last frame (Bins values).
    const std::vector<float> &Gains() const { return m_gain; }

private:
    int m_bins;
    float m_floor;      // the smallest gain
    float m_noiseScale; // sensitivity as a factor on the noise power
    float m_attack;     // per-frame weights of the new gain value
    float m_release;
    int m_spread; // bins on each side of the frequency smoothing
    bool m_started = false;
    std::vector<float> m_gain;      // the smoothed gains applied last
    std::vector<float> m_prior;     // scratch: a-priori SNR
    std::vector<float> m_cleanPrev; // the previous frame's cleaned power over its noise
};
