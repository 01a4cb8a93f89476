/*
 * Computes the cookbook coefficients for five filter kinds and evaluates the section's transfer
 * function at one frequency.
 */
#include "dsp/Biquad.h"

#include <cmath>
#include <numbers>

Biquad Biquad::design(Type Kind, double Rate, double Frequency, double GainDb, double Q)
{
    // Radians per sample. Example: 1000 Hz at 48000 gives about 0.1309.
    const double w0 = 2.0 * std::numbers::pi * Frequency / Rate;
    const double cosw = std::cos(w0);
    const double alpha = std::sin(w0) / (2.0 * Q);
    // A is the square root of the linear gain, so a peaking filter reaches GainDb at its centre.
    // Example: 6 dB gives A ≈ 1.413.
    const double A = std::pow(10.0, GainDb / 40.0);
    double b0 = 1, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;
    switch (Kind) {
    case Type::Peaking:
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cosw;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * cosw;
        a2 = 1.0 - alpha / A;
        break;
    case Type::LowShelf: {
        const double s = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) - (A - 1) * cosw + s);
        b1 = 2 * A * ((A - 1) - (A + 1) * cosw);
        b2 = A * ((A + 1) - (A - 1) * cosw - s);
        a0 = (A + 1) + (A - 1) * cosw + s;
        a1 = -2 * ((A - 1) + (A + 1) * cosw);
        a2 = (A + 1) + (A - 1) * cosw - s;
        break;
    }
    case Type::HighShelf: {
        const double s = 2.0 * std::sqrt(A) * alpha;
        b0 = A * ((A + 1) + (A - 1) * cosw + s);
        b1 = -2 * A * ((A - 1) + (A + 1) * cosw);
        b2 = A * ((A + 1) + (A - 1) * cosw - s);
        a0 = (A + 1) - (A - 1) * cosw + s;
        a1 = 2 * ((A - 1) - (A + 1) * cosw);
        a2 = (A + 1) - (A - 1) * cosw - s;
        break;
    }
    case Type::HighPass:
        b0 = (1 + cosw) / 2;
        b1 = -(1 + cosw);
        b2 = (1 + cosw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cosw;
        a2 = 1 - alpha;
        break;
    case Type::LowPass:
        b0 = (1 - cosw) / 2;
        b1 = 1 - cosw;
        b2 = (1 - cosw) / 2;
        a0 = 1 + alpha;
        a1 = -2 * cosw;
        a2 = 1 - alpha;
        break;
    }
    // Dividing by a0 gives the a0 = 1 form that process and response assume.
    return Biquad(b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0);
}

std::complex<double> Biquad::response(double Frequency, double Rate) const
{
    const double w = 2.0 * std::numbers::pi * Frequency / Rate;
    // z1 is z⁻¹ = e^(−jw) on the unit circle.
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    return (m_b0 + m_b1 * z1 + m_b2 * z2) / (1.0 + m_a1 * z1 + m_a2 * z2);
}

double Biquad::magnitudeDb(double Frequency, double Rate) const
{
    // A zero response gives −infinity.
    return 20.0 * std::log10(std::abs(response(Frequency, Rate)));
}
