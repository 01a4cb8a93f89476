#pragma once
// TPreviewBuffer: interleaved float frames made on one thread while another plays them. The maker
// appends, the player reads whatever is complete. Sized once and never reallocated, so the reader
// needs no lock: the count of complete frames is published after the frames themselves.
#include <atomic>
#include <cstdint>
#include <vector>

class TPreviewBuffer {
public:
    // Room for Frames frames of Channels channels.
    TPreviewBuffer(int64_t Frames, int Channels)
        : m_samples(size_t(Frames > 0 ? Frames : 0) * size_t(Channels)), m_channels(Channels)
    {
    }

    int Channels() const { return m_channels; }
    int64_t Capacity() const { return int64_t(m_samples.size()) / m_channels; }

    // Maker: appends Count frames; what does not fit is dropped.
    void Append(const float *Frames, int64_t Count)
    {
        const int64_t ready = m_ready.load(std::memory_order_relaxed);
        const int64_t n = Count < Capacity() - ready ? Count : Capacity() - ready;
        if (n <= 0)
            return;
        std::copy(Frames, Frames + n * m_channels, m_samples.begin() + ready * m_channels);
        m_ready.store(ready + n, std::memory_order_release);
    }
    // Maker: no more frames come.
    void Finish() { m_finished.store(true, std::memory_order_release); }

    // Player: the frames complete so far, and whether that is all of them.
    int64_t Ready() const { return m_ready.load(std::memory_order_acquire); }
    bool Finished() const { return m_finished.load(std::memory_order_acquire); }
    // The frames, of which the first Ready() are complete.
    const float *Data() const { return m_samples.data(); }

    // Asks the maker to stop; it looks between blocks.
    void Cancel() { m_cancel.store(true, std::memory_order_relaxed); }
    bool Cancelled() const { return m_cancel.load(std::memory_order_relaxed); }

private:
    std::vector<float> m_samples;
    int m_channels;
    std::atomic<int64_t> m_ready{0};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_cancel{false};
};
