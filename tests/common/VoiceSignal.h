#pragma once
// A speech-like fixture synthesised at test time, and the noises and measures of the noise
// reduction's tests. The voice: words of one to three voiced syllables (a gliding pitch of
// 95 … 230 Hz, harmonics up to 8 kHz falling 6 dB per octave, shaped by three formants of a
// vowel picked per syllable, 25 ms rises and falls), with pauses of digital silence between the
// words and one second of silence first, so a stretch of noise alone leads a noisy copy.
// Everything comes from fixed seeds: the same call gives the same samples.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace VoiceSignal {

// Seconds of silence before the first word.
constexpr double LeadSeconds = 1.0;

// Mono samples (full scale 1.0, peak about 0.5) of Seconds at Rate.
std::vector<float> voice(double Seconds, unsigned Rate, unsigned Seed = 1);
// Gaussian white noise and pink noise (−3 dB per octave), Count samples of power 1.
std::vector<float> white(size_t Count, unsigned Seed = 2);
std::vector<float> pink(size_t Count, unsigned Seed = 3);
// Mains hum at Hz (its frequency gliding linearly to Hz + DriftHz over the signal) with Harmonics
// harmonics, the n-th of amplitude 1 / n, Count samples of power 1.
std::vector<float> hum(size_t Count, unsigned Rate, double Hz, double DriftHz, int Harmonics);

// Mean power of the samples.
double power(const std::vector<float> &Samples);
// Clean + Noise scaled so that the power of clean over that of the noise is SnrDb.
std::vector<float> mix(const std::vector<float> &Clean, const std::vector<float> &Noise,
                       double SnrDb);
// 10 log10(P(Clean) / P(Out − Clean)), sample-aligned: the output's signal-to-noise ratio.
double snrDb(const std::vector<float> &Clean, const std::vector<float> &Out);
// The lag (−MaxLag … MaxLag) where the cross-correlation of A and B peaks (B delayed by lag).
int peakLag(const std::vector<float> &A, const std::vector<float> &B, int MaxLag);

} // namespace VoiceSignal
