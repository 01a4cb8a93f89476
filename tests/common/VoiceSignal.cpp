/*
 * Synthesises test audio from seeded generators: voice() builds speech-like syllables from
 * harmonics shaped by vowel formants, while white(), pink() and hum() give noise and hum scaled to
 * power 1. mix() sets the noise level for a chosen SNR, snrDb() scores an output against the clean
 * signal and peakLag() finds how far one copy is shifted from another.
 */
#include "VoiceSignal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

constexpr double Pi = 3.14159265358979323846;

struct Vowel {
    std::array<double, 3> formants; // Hz
};
// Formants of a, e, i, o, u (a typical adult voice).
constexpr std::array<Vowel, 5> Vowels{{{{730, 1090, 2440}},
                                       {{530, 1840, 2480}},
                                       {{270, 2290, 3010}},
                                       {{570, 840, 2410}},
                                       {{300, 870, 2240}}}};

// A resonance's magnitude at f: a second-order peak of bandwidth 80 Hz + 6 % of its frequency.
double resonance(double f, double centre)
{
    const double bandwidth = 80.0 + 0.06 * centre;
    // At f = centre x is 0 and the magnitude 1; e.g. centre 730 Hz has bandwidth 123.8 Hz.
    const double x = (f * f - centre * centre) / (f * bandwidth);
    return 1.0 / std::sqrt(1.0 + x * x);
}

} // namespace

namespace VoiceSignal {

std::vector<float> voice(double Seconds, unsigned Rate, unsigned Seed)
{
    const size_t count = size_t(Seconds * Rate);
    std::vector<float> out(count, 0.0f);
    std::mt19937 random(Seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // The first LeadSeconds stay silent; the loop ends at count, so the last syllable or word may
    // be cut short.
    size_t at = size_t(LeadSeconds * Rate);
    while (at < count) {
        // A word has 1 to 3 syllables, each 0.12 to 0.32 s long, with a random vowel, a pitch
        // gliding within ±20 % and clamped to 95–230 Hz, and a level of 0.5 to 1.
        const int syllables = 1 + int(unit(random) * 3);
        for (int s = 0; s < syllables && at < count; ++s) {
            const size_t length = size_t((0.12 + 0.2 * unit(random)) * Rate);
            const Vowel &vowel = Vowels[size_t(unit(random) * Vowels.size()) % Vowels.size()];
            const double f0Start = 95 + 135 * unit(random);
            const double f0End = std::clamp(f0Start * (0.8 + 0.4 * unit(random)), 95.0, 230.0);
            const double level = 0.5 + 0.5 * unit(random);
            const size_t ramp = size_t(0.025 * Rate);
            double phase = 0.0;
            // The harmonics' weights follow the formants at the syllable's middle pitch.
            const double f0Mid = 0.5 * (f0Start + f0End);
            // Harmonics reach up to about 8000 Hz at the middle pitch, e.g. 50 of them at 160 Hz.
            const int harmonics = int(8000.0 / f0Mid);
            std::vector<double> weight(size_t(harmonics) + 1);
            std::vector<double> offset(size_t(harmonics) + 1);
            double total = 0;
            for (int h = 1; h <= harmonics; ++h) {
                const double f = h * f0Mid;
                double shape = 0;
                for (double formant : vowel.formants)
                    shape += resonance(f, formant);
                weight[size_t(h)] = shape / h;
                offset[size_t(h)] = 2 * Pi * unit(random);
                total += weight[size_t(h)] * weight[size_t(h)];
            }
            // Each sine of weight w has power w²/2, so norm puts the syllable's RMS at about
            // 0.25·level/√2, roughly 0.18·level, before the envelope.
            const double norm = 0.25 * level / std::sqrt(total);
            for (size_t i = 0; i < length && at + i < count; ++i) {
                const double t = double(i) / double(length);
                const double f0 = f0Start + (f0End - f0Start) * t;
                phase += 2 * Pi * f0 / Rate;
                double envelope = 1.0;
                // Raised-cosine ramps of 25 ms at both ends start from 0, so syllable edges have
                // no jumps.
                if (i < ramp)
                    envelope = 0.5 - 0.5 * std::cos(Pi * double(i) / double(ramp));
                else if (length - i < ramp)
                    envelope = 0.5 - 0.5 * std::cos(Pi * double(length - i) / double(ramp));
                double v = 0;
                for (int h = 1; h <= harmonics; ++h)
                    if (h * f0 < 0.45 * Rate)
                        v += weight[size_t(h)] * std::sin(h * phase + offset[size_t(h)]);
                out[at + i] = float(norm * envelope * v);
            }
            // Syllables are 0 to 30 ms apart and words 0.15 to 0.5 s.
            at += length + size_t(0.03 * Rate * unit(random));
        }
        at += size_t((0.15 + 0.35 * unit(random)) * Rate);
    }
    return out;
}

std::vector<float> white(size_t Count, unsigned Seed)
{
    std::mt19937 random(Seed);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::vector<float> out(Count);
    for (float &v : out)
        v = gauss(random);
    return out;
}

std::vector<float> pink(size_t Count, unsigned Seed)
{
    // White noise through Paul Kellet's refined pink filter, then scaled to power 1.
    const std::vector<float> source = white(Count, Seed);
    std::vector<float> out(Count);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    for (size_t i = 0; i < Count; ++i) {
        const double w = source[i];
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        out[i] = float(b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362);
        b6 = w * 0.115926;
    }
    // The filter's output is rescaled so its mean square is 1.
    const double scale = 1.0 / std::sqrt(power(out));
    for (float &v : out)
        v = float(v * scale);
    return out;
}

std::vector<float> hum(size_t Count, unsigned Rate, double Hz, double DriftHz, int Harmonics)
{
    std::vector<float> out(Count);
    double phase = 0;
    for (size_t i = 0; i < Count; ++i) {
        // The frequency drifts linearly from Hz toward Hz + DriftHz across the block, e.g. 50.5 Hz
        // halfway for Hz 50 and DriftHz 1.
        const double f = Hz + DriftHz * double(i) / double(Count);
        phase += 2 * Pi * f / Rate;
        double v = 0;
        for (int h = 1; h <= Harmonics; ++h)
            v += std::sin(h * phase + 0.3 * h) / h;
        out[i] = float(v);
    }
    const double scale = 1.0 / std::sqrt(power(out));
    for (float &v : out)
        v = float(v * scale);
    return out;
}

double power(const std::vector<float> &Samples)
{
    double sum = 0;
    for (const float v : Samples)
        sum += double(v) * v;
    // Mean square; 0 for an empty block.
    return Samples.empty() ? 0.0 : sum / double(Samples.size());
}

std::vector<float> mix(const std::vector<float> &Clean, const std::vector<float> &Noise,
                       double SnrDb)
{
    // The gain makes the scaled noise's power that of Clean divided by 10^(SnrDb/10): both at
    // power 1 with SnrDb 10 give gain √0.1 ≈ 0.316. Noise is read at every index of Clean.
    const double gain = std::sqrt(power(Clean) / power(Noise) / std::pow(10.0, SnrDb / 10.0));
    std::vector<float> out(Clean.size());
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(Clean[i] + gain * Noise[i]);
    return out;
}

double snrDb(const std::vector<float> &Clean, const std::vector<float> &Out)
{
    double signal = 0, error = 0;
    for (size_t i = 0; i < Clean.size(); ++i) {
        signal += double(Clean[i]) * Clean[i];
        const double d = double(Out[i]) - Clean[i];
        error += d * d;
    }
    // The error is floored at 1e-30 so identical signals give a large finite figure, e.g. 300 dB
    // for a signal sum of 1.
    return 10.0 * std::log10(signal / std::max(error, 1e-30));
}

int peakLag(const std::vector<float> &A, const std::vector<float> &B, int MaxLag)
{
    int best = 0;
    double bestValue = -1e300;
    const int64_t n = int64_t(std::min(A.size(), B.size()));
    for (int lag = -MaxLag; lag <= MaxLag; ++lag) {
        double sum = 0;
        // Only the overlapping part is summed; the strict comparison keeps the most negative of
        // equal lags. If B[i] is A[i - 5], the peak is at lag 5.
        for (int64_t i = std::max<int64_t>(0, -lag); i < n && i + lag < n; ++i)
            sum += double(A[size_t(i)]) * B[size_t(i + lag)];
        if (sum > bestValue) {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

} // namespace VoiceSignal
