#pragma once
// TFft: the magnitude spectrum of one Hann-windowed frame, over FFTW's single-precision real
// transform. One plan per frame size is made once for the whole process (FFTW's planner is not
// thread-safe, so planning holds a lock); executing a plan is, so each TFft only owns its
// buffers and any number of them run at once on different threads.
//
// Sizes are powers of two from MinSize to MaxSize. A frame of Size samples gives Size / 2 + 1
// bins; bin k lies at k * rate / Size Hz.
#include <cstddef>

class TFft {
public:
    static constexpr int MinSize = 256;
    static constexpr int MaxSize = 8192;
    // Size held in MinSize .. MaxSize and rounded down to a power of two.
    static int ValidSize(int Size);

    explicit TFft(int Size);
    ~TFft();
    TFft(const TFft &) = delete;
    TFft &operator=(const TFft &) = delete;

    int Size() const { return m_size; }
    int Bins() const { return m_size / 2 + 1; }

    // The frame to fill: Size samples (floats, full scale 1.0), overwritten by Power.
    float *Frame() { return m_frame; }
    // Windows Frame() and writes the power of each bin relative to a full-scale sine (a sine
    // of amplitude 1 centred on a bin reads 1.0 there) into Out (Bins() values). Kept linear
    // so that callers take maxima before the one logarithm per value they keep.
    void Power(float *Out);
    // Power -> dB, at least -200.
    static float Decibels(float Power);

    // FFTW plans of a real transform of Size samples (Size / 2 + 1 complex bins), forward and
    // inverse, shared by the whole process like the ones above: fftwf_plan values for the
    // new-array execute functions on buffers from fftwf_malloc. Any size above 1; any thread.
    static void *ForwardPlan(int Size);
    static void *InversePlan(int Size);

private:
    int m_size;
    float *m_frame = nullptr;   // fftwf_malloc'd, aligned for the plan
    void *m_spectrum = nullptr; // fftwf_complex[Bins()]
    const float *m_window = nullptr;
    void *m_plan = nullptr; // shared, never destroyed
    float m_scale = 1;
};
