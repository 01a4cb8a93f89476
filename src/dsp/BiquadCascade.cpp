/*
 * Builds Butterworth cascades from Biquad's high- and low-pass sections and runs every section
 * over interleaved frames in one pass.
 */
#include "dsp/BiquadCascade.h"

#include <cmath>
#include <numbers>

BiquadCascade BiquadCascade::butterworth(bool HighPass, double Rate, double Cutoff, int Order)
{
    std::vector<Biquad> sections;
    const Biquad::Type type = HighPass ? Biquad::Type::HighPass : Biquad::Type::LowPass;
    // Example, Order 4: θ0 = π/8 gives Q ≈ 0.541 and θ1 = 3π/8 gives Q ≈ 1.307. Integer division
    // drops an odd remainder, and Order 0 makes an empty cascade.
    for (int k = 0; k < Order / 2; ++k) {
        const double theta = std::numbers::pi * (2.0 * k + 1.0) / (2.0 * Order);
        sections.push_back(Biquad::design(type, Rate, Cutoff, 0.0, 1.0 / (2.0 * std::cos(theta))));
    }
    return BiquadCascade(std::move(sections));
}

double BiquadCascade::magnitudeDb(double Frequency, double Rate) const
{
    // The sections are in series, so their gains in dB add.
    double db = 0.0;
    for (const Biquad &section : m_sections)
        db += section.magnitudeDb(Frequency, Rate);
    return db;
}

void BiquadCascade::process(float *Samples, uint32_t Frames, int Channels, States &S) const
{
    // Every section within one loop over the samples: the sections' recurrences overlap in the
    // processor instead of each waiting for its own previous sample pass after pass.
    const size_t count = m_sections.size();
    if (count == 0)
        return;
    for (int c = 0; c < Channels; ++c) {
        // S is laid out channel by channel, count states each, so it must hold Channels × count
        // states, as makeStates provides.
        Biquad::State *state = &S[size_t(c) * count];
        float *p = Samples + c;
        for (uint32_t i = 0; i < Frames; ++i, p += Channels) {
            double x = *p;
            for (size_t k = 0; k < count; ++k) {
                const Biquad &q = m_sections[k];
                Biquad::State &z = state[k];
                // The same transposed direct form II step as Biquad::process, with each section's
                // output feeding the next.
                const double y = q.b0() * x + z.z1;
                z.z1 = q.b1() * x - q.a1() * y + z.z2;
                z.z2 = q.b2() * x - q.a2() * y;
                x = y;
            }
            *p = float(x);
        }
    }
}
