/*
 * Builds the gap fixture by laying VoiceSignal's words end to end with runs of zero samples
 * between them, each run recorded by its frame range; toInt16 turns the result into 16-bit
 * samples.
 */
#include "SilenceFixture.h"

#include "VoiceSignal.h"

#include <algorithm>
#include <cmath>

namespace SilenceFixture {

Speech withGaps(const std::vector<double> &Gaps, unsigned Rate, double SpeechSeconds)
{
    Speech speech;
    const auto addWords = [&](unsigned Seed) {
        const std::vector<float> voice =
            VoiceSignal::voice(VoiceSignal::LeadSeconds + SpeechSeconds, Rate, Seed);
        const auto first = std::find_if(voice.begin(), voice.end(), [](float v) { return v != 0; });
        // Up to the last pause between words: the words after it may be cut short.
        const auto pause = size_t(0.14 * Rate);
        auto end = voice.end();
        size_t zeros = 0;
        for (auto it = voice.end(); it != first; --it) {
            zeros = *(it - 1) == 0.0f ? zeros + 1 : 0;
            if (zeros >= pause) {
                end = it - 1;
                while (end != first && *(end - 1) == 0.0f)
                    --end;
                break;
            }
        }
        speech.Samples.insert(speech.Samples.end(), first, end);
    };
    unsigned seed = 11;
    addWords(seed);
    for (const double gap : Gaps) {
        const auto start = int64_t(speech.Samples.size());
        // E.g. a gap of 0.5 s at 48000 Hz adds 24000 zero frames, recorded as [start, start +
        // 24000).
        const auto frames = int64_t(std::llround(gap * Rate));
        speech.Samples.resize(speech.Samples.size() + size_t(frames), 0.0f);
        speech.Gaps.emplace_back(start, start + frames);
        addWords(++seed);
    }
    return speech;
}

std::vector<int16_t> toInt16(const std::vector<float> &Samples)
{
    std::vector<int16_t> out(Samples.size());
    for (size_t i = 0; i < Samples.size(); ++i)
        out[i] = int16_t(std::clamp(std::lround(Samples[i] * 32768.0f), -32768L, 32767L));
    return out;
}

} // namespace SilenceFixture
