#pragma once
// TNoiseTracker: the noise power of each bin, found in the signal itself and followed as it
// changes (minima-controlled recursive averaging). Each bin's power, smoothed over time and
// neighbouring bins, is compared with its minimum over the last WindowSeconds … 2 ×
// WindowSeconds; where it stays near that minimum the bin holds noise alone and the estimate
// follows the bin's power, elsewhere (speech, music) the estimate is held. Slow changes of the
// noise (a fan speeding up, hiss that drifts) are followed within about two windows.
// A steady tone holds its bins as steadily as noise would, so the minimum alone takes it for
// noise; but noise is broad, so each bin's estimate is capped near the level of the bins around
// it (the nearest left out, where a tone's own window spreads it).
//
// Units: powers as the spectrum's squared magnitudes; one Update per frame. Not thread-safe.
#include <vector>

class TNoiseTracker {
public:
    // Bins per frame; FramesPerSecond = rate / hop.
    TNoiseTracker(int Bins, double FramesPerSecond, double WindowSeconds = 0.75);

    // Takes the power of one frame's bins (Bins values) and updates the estimate.
    void Update(const float *Power);
    // The noise power of each bin (Bins values); zeros before the first Update.
    const std::vector<float> &Noise() const { return m_capped; }

private:
    // m_capped from m_noise.
    void cap();

    int m_bins;
    int m_window;    // frames per minimum window
    int m_count = 0; // frames in the current window
    bool m_started = false;
    std::vector<float> m_smooth;   // power smoothed over time and frequency
    std::vector<float> m_min;      // its minimum over the last one or two windows
    std::vector<float> m_minNow;   // its minimum over the current window
    std::vector<float> m_presence; // smoothed probability that a bin holds more than noise
    std::vector<float> m_noise;
    std::vector<float> m_capped; // m_noise capped near the level of the bins around
    std::vector<float> m_spread; // scratch: the frame's power smoothed over frequency
    std::vector<float> m_ring;   // scratch: the estimates around one bin
};
