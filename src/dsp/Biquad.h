#pragma once
// Biquad: one second-order IIR section, its coefficients computed in double from the audio EQ
// cookbook formulas (R. Bristow-Johnson), normalized so a0 = 1. Frequencies in Hz, gains in dB;
// the rate is the frames per second of the audio filtered. Running it keeps a State per channel.
#include <complex>
#include <cstdint>

class Biquad {
public:
    enum class Type { Peaking, LowShelf, HighShelf, HighPass, LowPass };

    // Transposed direct form II memory of one channel.
    struct State {
        double z1 = 0.0;
        double z2 = 0.0;
    };

    Biquad() = default;  // passes the signal unchanged
    Biquad(double B0, double B1, double B2, double A1, double A2)
        : m_b0(B0), m_b1(B1), m_b2(B2), m_a1(A1), m_a2(A2) {}

    // Shelves take Q as the cookbook's shelf slope S's stand-in: the same Q formula as the
    // peaking filter (alpha = sin(w0) / (2 Q)). GainDb is ignored by high- and low-pass.
    static Biquad design(Type Kind, double Rate, double Frequency, double GainDb, double Q);

    // The complex response at Frequency (Hz) for audio at Rate frames per second.
    std::complex<double> response(double Frequency, double Rate) const;
    // 20 log10 |response|.
    double magnitudeDb(double Frequency, double Rate) const;

    // Filters Count samples at Samples[0], Samples[Stride], … in place.
    void process(float *Samples, uint32_t Count, int Stride, State &S) const
    {
        double z1 = S.z1;
        double z2 = S.z2;
        for (uint32_t i = 0; i < Count; ++i) {
            float &sample = Samples[size_t(i) * size_t(Stride)];
            const double x = sample;
            const double y = m_b0 * x + z1;
            z1 = m_b1 * x - m_a1 * y + z2;
            z2 = m_b2 * x - m_a2 * y;
            sample = float(y);
        }
        S.z1 = z1;
        S.z2 = z2;
    }

    double b0() const { return m_b0; }
    double b1() const { return m_b1; }
    double b2() const { return m_b2; }
    double a1() const { return m_a1; }
    double a2() const { return m_a2; }

private:
    double m_b0 = 1.0;
    double m_b1 = 0.0;
    double m_b2 = 0.0;
    double m_a1 = 0.0;
    double m_a2 = 0.0;
};
