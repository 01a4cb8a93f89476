#pragma once
// LoudnessProbe: integrated loudness and true peak of a file as ffmpeg's ebur128 filter measures
// them (peak=true), an independent judge of what the loudness routines and the limiter made;
// and a float WAV writer for the fixtures it measures.
#include <QString>
#include <optional>
#include <vector>

namespace LoudnessProbe {

struct Figures {
    double Integrated = 0.0;  // LUFS
    double TruePeak = 0.0;    // dBTP
};

// None when ffmpeg is missing or its summary cannot be read.
std::optional<Figures> measure(const QString &Path);

// A 32-bit float WAV of interleaved Samples.
bool writeFloatWav(const QString &Path, int Rate, int Channels, const std::vector<float> &Samples);

} // namespace LoudnessProbe
