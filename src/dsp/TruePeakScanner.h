#pragma once
// TruePeakScanner: the true peak of each frame of a stream, found on the signal over-sampled four
// times (ITU-R BS.1770's method) with a Kaiser-windowed sinc interpolator of Taps taps per phase.
// A frame's true peak is the largest magnitude, over all channels, of its own samples and of the
// interpolated points on either side of it, so a gain that holds a frame's peak at or below a
// ceiling holds the signal between the frames there too.
//
// Meters differ in how they over-sample: ffmpeg's ebur128 filter, for one, reads sines above
// 5 kHz up to about 1.1 dB above their exact peak. So that a limited result satisfies such meters
// as well, the scanner also takes the over-sampled peaks of the signal with its highs raised
// (EmphasisDb, a shelf at EmphasisHz) and reports the larger.
#include "dsp/Biquad.h"

#include <array>
#include <cstdint>
#include <vector>

class TruePeakScanner {
public:
    static constexpr int Taps = 16;
    // Frames between a frame's arrival and its true peak: the interpolator's half length and the
    // interval after the frame.
    static constexpr int Delay = Taps / 2;

    static constexpr double EmphasisHz = 5000.0;
    static constexpr double EmphasisDb = 1.3;

    // Rate: frames per second of the stream (for the emphasis shelf).
    TruePeakScanner(int Channels, double Rate);

    // Takes Count frames; Peaks[i] := the true peak of the frame Delay frames before frame i (0
    // for frames before the stream's start). A peak that is surely below Threshold may be given
    // as 0: stretches whose samples cannot reach it, whatever the over-sampling makes of them,
    // are not over-sampled.
    void scan(const float *Frames, uint32_t Count, float Threshold, float *Peaks);

private:
    // One frame: its emphasized samples in Emphasized; Full: over-sample (else only remember).
    float push(const float *Frame, const float *Emphasized, bool Full);
    // The largest magnitude in the histories (the last Taps samples of every channel and kind).
    float historyPeak() const;

    int m_channels;
    // Per channel and for the plain and the emphasized signal, the last Taps samples twice over,
    // so the newest Taps are always contiguous.
    std::vector<float> m_history;
    Biquad m_emphasis;
    std::vector<Biquad::State> m_emphasisStates;
    int m_position = 0;
    // Coefficients of phases 1 … 3 (a quarter, a half, three quarters between two frames).
    std::array<std::array<float, Taps>, 3> m_phases{};
    // The largest interpolated magnitude of the interval after the previous output frame.
    float m_lastInterval = 0.0f;
    // No interpolated point exceeds this times the largest magnitude among its taps.
    float m_gainBound = 1.0f;
    std::vector<float> m_emphasized;  // a stretch's emphasized samples
};
