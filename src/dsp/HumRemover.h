#pragma once
// THumRemover: takes mains hum (50 or 60 Hz and its harmonics) out of a signal with narrow notches
// that follow the mains frequency as it drifts (up to ±0.9 Hz).
//
// The hum is measured and subtracted: every half block (blocks of 1 s, Hann-weighted, half
// overlapping) the phase of the fundamental gives the mains frequency; along the phase that
// frequency draws, each harmonic's amplitude and phase are measured over each block, and the
// sinusoids they describe, cross-faded from block to block, are subtracted. What is taken is a
// band of about ±1 Hz around each harmonic; the rest of the signal passes untouched, without
// delay (the measurement looks ahead) and without a change of length.
//
// A stream like TStftProcessor's: Process and Finish give output aligned sample for sample.
// Not thread-safe: one per channel.
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

class THumRemover {
public:
    // Mains at MainsHz (50 or 60) at Rate frames per second; harmonics up to MaxHz (and below
    // half the rate).
    THumRemover(double MainsHz, unsigned Rate, double MaxHz = 1000.0);

    void Process(const float *In, size_t Count, std::vector<float> &Out);
    void Finish(std::vector<float> &Out);

    int Harmonics() const { return m_harmonics; }

private:
    using Phasor = std::complex<double>;
    void advance(std::vector<float> &Out);
    double at(int64_t Position) const;
    // The fundamental's phasor Offset frames into Segment, its turn to the next frame, and the
    // change of that turn per frame.
    void startPhasor(int64_t Segment, int64_t Offset, Phasor &Z, Phasor &Turn, Phasor &Chirp) const;
    Phasor nominal(int64_t Block) const;
    // The window weights of the block starting at First that fall inside the signal.
    double weightInside(int64_t First) const;
    void measure(int64_t Block);
    // The drift at Block's centre from the turns around it.
    double driftAt(int64_t Block) const;
    // Where the window that measures Block's harmonics starts.
    int64_t measuredFrom(int64_t Block) const;
    void output(int64_t Segment, std::vector<float> &Out);

    double m_mainsHz;
    double m_rate;
    int m_harmonics;
    int64_t m_half;               // H: half a block, frames; blocks are centred at m × H
    std::vector<double> m_window; // periodic Hann, 2H values
    std::vector<float> m_x;       // input from position m_base on (zeros before 0 and after
    int64_t m_base = 0;           // the end)
    int64_t m_taken = 0;          // input samples taken
    bool m_finishing = false;
    std::vector<Phasor> m_nominal; // per block: the fundamental at the nominal frequency
    std::vector<double> m_turn;    // per block pair: the fundamental's frequency between them
                                   // minus nominal, Hz (NaN: no hum to measure)
    std::vector<double> m_drift;   // per block: the mains frequency minus nominal, Hz
    std::vector<double> m_segment; // per segment [mH, (m+1)H): the frequency there, Hz
    std::vector<double> m_phase;   // per block: the fundamental's phase at its centre
    std::vector<std::vector<Phasor>> m_hum; // per block: each harmonic's amplitude and phase
    int64_t m_given = 0;                    // output segments given
};
