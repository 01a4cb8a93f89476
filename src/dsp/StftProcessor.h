#pragma once
// TStftProcessor: short-time Fourier analysis, a change of each frame's spectrum, and overlap-add
// synthesis, as a stream. Frames of FrameSize samples advance by FrameSize / 4 (the hop); the
// analysis and synthesis windows are both the square root of a periodic Hann window, so an
// unchanged spectrum gives the input back (to float rounding).
//
// The output is aligned with the input sample for sample and has its length: output sample i
// belongs to input sample i. The stream is padded with zeros before its start and after its end,
// so every sample is covered by four frames; the first FrameSize − hop samples of the synthesis
// (the padding's) are dropped and Finish() gives the rest. Not thread-safe: one per channel.
#include <complex>
#include <cstddef>
#include <functional>
#include <vector>

class TStftProcessor {
public:
    using Bin = std::complex<float>;
    // Changes the Count bins of one frame in place (the frame's windowed spectrum; bin k lies at
    // k × rate / FrameSize Hz). Called once per hop.
    using Modifier = std::function<void(Bin *Bins, int Count)>;

    // FrameSize: a power of two, at least 16.
    TStftProcessor(int FrameSize, Modifier Fn);
    ~TStftProcessor();
    TStftProcessor(const TStftProcessor &) = delete;
    TStftProcessor &operator=(const TStftProcessor &) = delete;

    int FrameSize() const { return m_size; }
    int Hop() const { return m_size / 4; }
    int Bins() const { return m_size / 2 + 1; }

    // Takes Count input samples and appends the output samples now complete to Out.
    void Process(const float *In, size_t Count, std::vector<float> &Out);
    // Ends the stream: appends the remaining output, so Out has received as many samples as
    // Process took. The processor then starts a new stream.
    void Finish(std::vector<float> &Out);
    // Forgets the stream (input, output and counts); the modifier keeps its own state.
    void Reset();

    // The windowed spectrum of FrameSize samples at Frame, as the modifier sees it, into Bins.
    void Spectrum(const float *Frame, Bin *Bins);

    // A frame size of about 43 ms at Rate frames per second: a power of two, 256 … 8192.
    static int FrameSizeFor(unsigned Rate);

private:
    // Process without counting the samples as input (Finish's padding).
    void feed(const float *In, size_t Count, std::vector<float> &Out);
    void runFrame();

    int m_size;
    Modifier m_fn;
    std::vector<float> m_window; // square root of the periodic Hann window
    float *m_frame = nullptr;    // fftwf_malloc'd: FrameSize samples
    Bin *m_bins = nullptr;       // fftwf_malloc'd: Bins() values
    std::vector<float> m_input;  // the last FrameSize input samples (zeros before the start)
    std::vector<float> m_sum;    // overlap-add accumulator, FrameSize samples
    int m_filled = 0;            // new samples in m_input since the last frame
    size_t m_taken = 0;          // input samples taken in this stream
    size_t m_given = 0;          // output samples given in this stream
    size_t m_skip = 0;           // padding samples still to drop from the synthesis
    void *m_forward = nullptr;
    void *m_inverse = nullptr;
};
