#pragma once
// A speech-like fixture with known pauses: stretches of VoiceSignal's words (trimmed to their
// first and last sound) with gaps of digital silence of given lengths between them.
#include <cstdint>
#include <vector>

namespace SilenceFixture {

struct Speech {
    std::vector<float> Samples;  // mono, full scale 1.0
    // The frames [first, second) of each gap.
    std::vector<std::pair<int64_t, int64_t>> Gaps;
};

// Speech of about SpeechSeconds between the gaps (Gaps in seconds), at Rate.
Speech withGaps(const std::vector<double> &Gaps, unsigned Rate, double SpeechSeconds = 1.5);
// The same as 16-bit samples, v × 32768 rounded.
std::vector<int16_t> toInt16(const std::vector<float> &Samples);

} // namespace SilenceFixture
