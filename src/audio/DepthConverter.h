#pragma once
// TDepthConverter: the one place where samples of the document (16-bit integers or 32-bit
// floats) become the sample format a save writes. The rules, for every depth alike:
//   - a 16-bit sample v stands for v / 2^15, a float sample x for itself;
//   - an integer target of N bits writes x * 2^(N-1) rounded to the nearest integer (ties to
//     even), clamped to -2^(N-1) .. 2^(N-1) - 1; so a 24-bit sample that entered as v / 2^23
//     comes back as v, and widening a 16-bit sample is exact;
//   - when the target has fewer bits than the samples' resolution (a reduction) and dither is
//     asked for, triangular (TPDF) dither of +-1 step of the target is added before rounding;
//     without it a reduction rounds to nearest;
//   - a value whose nearest integer lies outside the target's range is clamped; it is counted
//     as clipped when it lies beyond full scale (above +1.0, or rounding below -1.0): +1.0
//     itself, written as 2^(N-1) - 1, is no clip, nor is dither alone pushing a full-scale
//     value over the edge;
//   - NaN and infinities become 0 in an integer target and are counted; a float target keeps
//     them unless ZeroNonFinite (the MP3 encoder's input) asks for 0 there too;
//   - a float target from 16-bit samples writes v / 2^15 exactly.
// Output is little-endian, packed (3 bytes a sample at 24 bits). The dither's random sequence
// starts from the same seed in every converter, so a save is reproducible. One thread at a time.
#include "audio/SampleDepth.h"

#include <cstddef>
#include <cstdint>

class TDepthConverter {
public:
    // Resolution: the bits of resolution of the samples to convert (16 for a 16-bit document,
    // the source's bits for a float one, 32 for float sources; SaveOperation::SourceDepth).
    TDepthConverter(TSampleDepth Target, int Resolution, bool Dither);

    // Converts Count samples (all channels counted) into Count * SampleDepth::Bytes(Target)
    // bytes at Out.
    void Convert(const int16_t *In, size_t Count, uint8_t *Out);
    void Convert(const float *In, size_t Count, uint8_t *Out);

    TSampleDepth Target() const { return m_target; }
    // The target holds fewer bits than the samples' resolution.
    bool Reduces() const { return m_reduces; }
    // Reduces() and dither asked for.
    bool Dithers() const { return m_dither; }
    // The next value of the dither, in steps of the target: the difference of two uniform values,
    // so -1 < d < 1 with a triangular distribution around 0.
    double NextDither();

    bool ZeroNonFinite = false;
    // Samples clamped to the target's range, and NaN or infinite samples written as 0, so far.
    int64_t Clipped = 0;
    int64_t NonFinite = 0;

private:
    template <typename Sample> void convert(const Sample *In, size_t Count, uint8_t *Out);
    template <typename Sample, int OutBytes, bool Dither>
    void toInteger(const Sample *In, size_t Count, uint8_t *Out);
    template <typename Sample> void toFloat(const Sample *In, size_t Count, uint8_t *Out);

    TSampleDepth m_target;
    bool m_reduces;
    bool m_dither;
    uint64_t m_random;
};
