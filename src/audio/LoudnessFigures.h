#pragma once
// LoudnessFigures: what a loudness measurement found (ITU-R BS.1770-4, EBU Tech 3341 / 3342).
// Loudness values are absent where the signal gives none (silence, or shorter than the gating
// block), so no -inf or nan ever reaches a screen or a report.
#include <cmath>
#include <cstdint>
#include <optional>

struct LoudnessFigures {
    std::optional<double> Integrated;    // LUFS; none for silence or under 400 ms
    std::optional<double> Range;         // LU; none when Integrated is none
    std::optional<double> MaxMomentary;  // LUFS, 400 ms windows every 100 ms; none under 400 ms
    std::optional<double> MaxShortTerm;  // LUFS, 3 s windows every 100 ms; none under 3 s
    double TruePeak = 0.0;               // largest over-sampled magnitude, 1.0 = full scale
    int64_t TruePeakFrame = 0;           // frame of the true peak, from the measured range's start
    double SamplePeak = 0.0;             // largest sample magnitude, 1.0 = full scale
    int64_t Frames = 0;                  // frames measured

    // 20 log10(Linear); none for 0 (silence has no level in dB).
    static std::optional<double> decibels(double Linear)
    {
        if (!(Linear > 0.0))
            return std::nullopt;
        return 20.0 * std::log10(Linear);
    }
};
