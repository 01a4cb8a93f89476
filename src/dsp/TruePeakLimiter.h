#pragma once
// TruePeakLimiter: keeps the true peak of a stream at or below a ceiling. Each frame's true peak
// (TruePeakScanner, four times over-sampled) asks for a gain; the gain applied to a frame is the
// mean over the look-ahead of the smallest gain asked within the look-ahead after each frame, so
// it has fallen far enough when a peak arrives, and every change is spread over the look-ahead
// (no clicks). After a peak the reduction recovers exponentially with the release time. The
// channels are linked (one gain for all).
#include "dsp/AudioEffect.h"
#include "dsp/TruePeakScanner.h"

#include <QString>
#include <vector>

struct LimiterSettings {
    double CeilingDb = -1.0;    // dBTP, -30 … 0
    double ReleaseMs = 50.0;    // 1 … 2000
    double LookAheadMs = 5.0;   // 1 … 50

    // Why these settings cannot run, in the user's words; '' when they can.
    QString problem() const;
};

class TruePeakLimiter : public AudioEffect {
public:
    // Settings must have no problem().
    TruePeakLimiter(const LimiterSettings &Settings, double Rate, int Channels);
    void process(float *Samples, uint32_t Frames) override;
    uint32_t latency() const override { return m_lookAhead + TruePeakScanner::Delay; }
    // The largest reduction applied so far, in dB (0 when nothing was limited).
    double largestReductionDb() const;

    // The ceiling is aimed this far below the one asked for: the over-sampled peaks of the
    // result differ a little from the gain times those of the input, where the gain moves.
    static constexpr double MarginDb = 0.1;

private:
    void push(float *Frame, float Peak);

    int m_channels;
    uint32_t m_lookAhead;   // frames
    double m_ceiling;       // linear, margin included
    double m_release;       // per-frame recovery coefficient of the reduction
    TruePeakScanner m_scanner;
    // Audio waiting for its gain: latency() frames, a ring.
    std::vector<float> m_delay;
    uint32_t m_delayPos = 0;
    // Requested gains of the last m_lookAhead + 1 frames and a deque of the smallest (indexes
    // into the frame count, values increasing from front to back).
    std::vector<double> m_asked;
    std::vector<uint64_t> m_minQueue;
    size_t m_minHead = 0;
    size_t m_minSize = 0;
    // The held gains (after release) of the last m_lookAhead + 1 frames, and their sum.
    std::vector<double> m_held;
    double m_heldSum = 0.0;
    double m_lastHeld = 1.0;
    uint64_t m_frame = 0;   // frames pushed to the scanner's output so far
    size_t m_slot = 0;      // m_frame modulo the window (m_asked, m_held)
    double m_smallestGain = 1.0;
    std::vector<float> m_peaks;  // the scanner's peaks of the block in hand
};
