#pragma once
// TSilenceDetector: finds the stretches of a signal that stay below a level, fed block by block
// with interleaved float frames (full scale 1.0). A frame is quiet when every channel's sample
// lies below the level. Quiet runs shorter than a hole (the zero crossings of a sound) are sound;
// a sound shorter than the minimum sound length between two quiet runs at least that long (a
// breath or a click in a pause) counts as quiet; what remains quiet for at least the minimum
// silence length is a silence. Edges are exact to the frame: a silence starts after the last
// sample at or above the level and ends at the next one.
#include <QString>
#include <cstdint>
#include <vector>

struct TSilenceSettings {
    static constexpr double MinThreshold = -100.0;
    static constexpr double MaxThreshold = 0.0;
    static constexpr double MaxSeconds = 3600.0;

    double ThresholdDb = -40.0;     // dBFS; relative to the loudness (LU) when Relative
    bool Relative = false;          // ThresholdDb is added to the range's integrated loudness
    double MinSilenceSeconds = 1.0; // shorter quiet stretches are pauses inside the sound
    double MinSoundSeconds = 0.1;   // shorter sounds inside a pause do not split it

    // Why these settings cannot be used, in the user's words; '' when they can.
    QString problem() const;
};

// Frames [Start, Stop), half-open.
struct TSilence {
    int64_t Start = 0;
    int64_t Stop = 0;
    int64_t Length() const { return Stop - Start; }
    bool operator==(const TSilence &) const = default;
};

class TSilenceDetector {
public:
    // Quiet runs shorter than this are the zero crossings of a sound (a 25 Hz tone's half wave).
    static constexpr double HoleSeconds = 0.02;

    // Level: linear, full scale 1.0; Rate frames per second.
    TSilenceDetector(const TSilenceSettings &Settings, double Level, int Channels, unsigned Rate);

    // The next Count frames (Count × Channels floats).
    void Add(const float *Frames, int64_t Count);
    // The silences of everything added, in order, frames counted from the first added.
    std::vector<TSilence> Finish();

    // The level of ThresholdDb dBFS as a linear magnitude.
    static double LevelOf(double Decibels);

private:
    void closeRun(int64_t Stop);

    double m_level;
    int m_channels;
    int64_t m_hole;
    int64_t m_minSilence;
    int64_t m_minSound;
    int64_t m_position = 0;
    int64_t m_quietStart = -1;       // the quiet run under way; -1 when the signal is loud
    std::vector<TSilence> m_quiet;   // quiet runs of at least a hole
};
