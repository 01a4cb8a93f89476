/*
 * Runs a windowed short-time Fourier transform with overlap-add. Input is gathered a hop at a time
 * behind the last frame's samples. Each full frame is analysed, handed to the modifier,
 * transformed back and added into m_sum, and then the oldest hop of m_sum is emitted. m_skip drops
 * the first Size − Hop output samples so output lines up with input. m_taken and m_given cap the
 * output at the count taken, and Finish pads with zeros until all is given, then resets.
 */
#include "dsp/StftProcessor.h"

#include "dsp/Fft.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>

TStftProcessor::TStftProcessor(int FrameSize, Modifier Fn)
    : m_size(FrameSize), m_fn(std::move(Fn)), m_window(size_t(FrameSize)),
      m_input(size_t(FrameSize)), m_sum(size_t(FrameSize))
{
    const double pi = std::acos(-1.0);
    for (int i = 0; i < m_size; ++i)
        m_window[size_t(i)] = float(std::sqrt(0.5 - 0.5 * std::cos(2 * pi * i / m_size)));
    m_forward = TFft::ForwardPlan(m_size);
    m_inverse = TFft::InversePlan(m_size);
    m_frame = fftwf_alloc_real(size_t(m_size));
    m_bins = reinterpret_cast<Bin *>(fftwf_alloc_complex(size_t(Bins())));
    if (!m_frame || !m_bins) {
        fftwf_free(m_frame);
        fftwf_free(m_bins);
        throw std::bad_alloc();
    }
    Reset();
}

TStftProcessor::~TStftProcessor()
{
    fftwf_free(m_frame);
    fftwf_free(m_bins);
}

int TStftProcessor::FrameSizeFor(unsigned Rate)
{
    const double wanted = Rate * 0.043;
    int size = 256;
    // Picks the power of two from 256 to 8192 that is nearest to 43 ms of audio. E.g. at 48000 Hz,
    // 2064 samples are wanted and 2048 is chosen.
    while (size < 8192 && std::abs(size * 2 - wanted) < std::abs(size - wanted))
        size *= 2;
    return size;
}

void TStftProcessor::Reset()
{
    std::fill(m_input.begin(), m_input.end(), 0.0f);
    std::fill(m_sum.begin(), m_sum.end(), 0.0f);
    m_filled = 0;
    m_taken = 0;
    m_given = 0;
    // Before the first frame, the first Size − Hop output samples come from the zeroed history
    // rather than the input, so they are skipped.
    m_skip = size_t(m_size - Hop());
}

void TStftProcessor::Spectrum(const float *Frame, Bin *Bins)
{
    for (int i = 0; i < m_size; ++i)
        m_frame[i] = Frame[i] * m_window[size_t(i)];
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(m_forward), m_frame,
                          reinterpret_cast<fftwf_complex *>(Bins));
}

void TStftProcessor::runFrame()
{
    Spectrum(m_input.data(), m_bins);
    m_fn(m_bins, Bins());
    fftwf_execute_dft_c2r(static_cast<fftwf_plan>(m_inverse),
                          reinterpret_cast<fftwf_complex *>(m_bins), m_frame);
    // The squared windows of four frames a hop apart sum to 2; the inverse adds a factor Size.
    const float scale = 1.0f / (2.0f * float(m_size));
    for (int i = 0; i < m_size; ++i)
        m_sum[size_t(i)] += m_frame[i] * m_window[size_t(i)] * scale;
    const size_t hop = size_t(Hop());
    std::copy(m_input.begin() + ptrdiff_t(hop), m_input.end(), m_input.begin());
    m_filled = 0;
}

void TStftProcessor::Process(const float *In, size_t Count, std::vector<float> &Out)
{
    m_taken += Count;
    feed(In, Count, Out);
}

void TStftProcessor::feed(const float *In, size_t Count, std::vector<float> &Out)
{
    const size_t hop = size_t(Hop());
    const size_t start = size_t(m_size) - hop;
    while (Count > 0) {
        const size_t n = std::min(Count, hop - size_t(m_filled));
        std::copy(In, In + n, m_input.begin() + ptrdiff_t(start + size_t(m_filled)));
        m_filled += int(n);
        In += n;
        Count -= n;
        if (size_t(m_filled) < hop)
            break;
        runFrame();
        // The first hop of the sum is complete: no later frame reaches it.
        const size_t dropped = std::min(m_skip, hop);
        m_skip -= dropped;
        // Never gives more than was taken, so the zero padding that Finish feeds yields no extra
        // output.
        const size_t give = std::min(hop - dropped, m_taken - m_given);
        Out.insert(Out.end(), m_sum.begin() + ptrdiff_t(dropped),
                   m_sum.begin() + ptrdiff_t(dropped + give));
        m_given += give;
        std::copy(m_sum.begin() + ptrdiff_t(hop), m_sum.end(), m_sum.begin());
        std::fill(m_sum.end() - ptrdiff_t(hop), m_sum.end(), 0.0f);
    }
}

void TStftProcessor::Finish(std::vector<float> &Out)
{
    const std::vector<float> zeros(size_t(Hop()), 0.0f);
    while (m_given < m_taken)
        feed(zeros.data(), zeros.size(), Out);
    Reset();
}
