#pragma once
// BiquadCascade: biquads in series, and the Butterworth high- and low-pass designs made of them.
// Runs interleaved frames of a fixed channel count, one set of states per channel.
#include "dsp/Biquad.h"

#include <vector>

class BiquadCascade {
public:
    BiquadCascade() = default;
    explicit BiquadCascade(std::vector<Biquad> Sections) : m_sections(std::move(Sections)) {}

    // A Butterworth filter of Order (an even number, 2 … 8) with its −3 dB point at Cutoff Hz:
    // Order / 2 sections with Q = 1 / (2 cos θk), θk = π (2k + 1) / (2 Order).
    static BiquadCascade butterworth(bool HighPass, double Rate, double Cutoff, int Order);

    const std::vector<Biquad> &sections() const { return m_sections; }
    double magnitudeDb(double Frequency, double Rate) const;

    // Per-channel memory for Channels channels.
    using States = std::vector<Biquad::State>;
    States makeStates(int Channels) const
    {
        return States(m_sections.size() * size_t(Channels));
    }
    // Filters Frames interleaved frames of Channels channels in place.
    void process(float *Samples, uint32_t Frames, int Channels, States &S) const;

private:
    std::vector<Biquad> m_sections;
};
