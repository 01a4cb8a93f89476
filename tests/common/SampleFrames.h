#pragma once
// Small helpers over interleaved 16-bit samples for building expected results in tests.
#include <cstdint>
#include <vector>

namespace SampleFrames {

using Samples = std::vector<int16_t>;

// A ramp that gives every sample a value telling where it came from: sample i holds
// (i % 30000) - 15000, so moved, lost or duplicated frames show up.
inline Samples ramp(int channels, int frames)
{
    Samples out(size_t(channels) * frames);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(int(i % 30000) - 15000);
    return out;
}

// Frames [from, to) of `s`.
inline Samples slice(const Samples &s, int channels, int from, int to)
{
    return Samples(s.begin() + size_t(from) * channels, s.begin() + size_t(to) * channels);
}

inline Samples join(std::initializer_list<Samples> parts)
{
    Samples out;
    for (const Samples &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace SampleFrames
