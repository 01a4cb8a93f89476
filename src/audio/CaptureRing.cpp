/*
 * Passes frames through a fixed circular buffer with a queue of gaps beside it. Push fills the
 * free room and records what does not fit as a gap placed at the count of frames kept so far. Pop
 * returns the gap at its read position, or else kept frames up to the next gap. Both counters only
 * grow, and a frame's slot is its counter modulo the capacity.
 */
#include "audio/CaptureRing.h"

#include <algorithm>
#include <chrono>
#include <cstring>

// A frame size or capacity below 1 becomes 1, so the modulo and the buffer size are never zero.
TCaptureRing::TCaptureRing(int FrameBytes, int64_t Capacity)
    : m_frameBytes(std::max(FrameBytes, 1)), m_capacity(std::max<int64_t>(Capacity, 1)),
      m_buffer(size_t(m_capacity * m_frameBytes))
{
}

void TCaptureRing::Push(const void *Data, int64_t Frames)
{
    if (Frames <= 0)
        return;
    {
        std::lock_guard lock(m_mutex);
        // Free slots: with capacity 4, 6 kept and 3 popped, one frame fits.
        const int64_t room = m_capacity - (m_kept - m_popped);
        const int64_t keep = Data ? std::min(Frames, room) : 0;
        const auto *in = static_cast<const char *>(Data);
        for (int64_t done = 0; done < keep;) {
            const int64_t slot = (m_kept + done) % m_capacity;
            const int64_t run = std::min(keep - done, m_capacity - slot);
            std::memcpy(m_buffer.data() + slot * m_frameBytes, in + done * m_frameBytes,
                        size_t(run * m_frameBytes));
            done += run;
        }
        m_kept += keep;
        if (const int64_t lost = Frames - keep; lost > 0) {
            // Losses with nothing kept between them are one gap.
            if (!m_gaps.empty() && m_gaps.back().at == m_kept)
                m_gaps.back().frames += lost;
            else
                m_gaps.push_back({m_kept, lost});
            m_lost += lost;
        }
    }
    // Notified after the lock is released, so the woken reader need not block on it.
    m_arrived.notify_one();
}

TCaptureRing::TPiece TCaptureRing::Pop(void *Out, int64_t MaxFrames)
{
    std::lock_guard lock(m_mutex);
    if (!m_gaps.empty() && m_gaps.front().at == m_popped) {
        const TPiece gap{m_gaps.front().frames, true};
        m_gaps.pop_front();
        return gap;
    }
    int64_t count = std::min(MaxFrames, m_kept - m_popped);
    // Stops short of the next gap: with 3 popped, 7 kept and a gap at 5, only 2 frames come out,
    // and the next call returns the gap.
    if (!m_gaps.empty())
        count = std::min(count, m_gaps.front().at - m_popped);
    auto *out = static_cast<char *>(Out);
    for (int64_t done = 0; done < count;) {
        const int64_t slot = (m_popped + done) % m_capacity;
        const int64_t run = std::min(count - done, m_capacity - slot);
        std::memcpy(out + done * m_frameBytes, m_buffer.data() + slot * m_frameBytes,
                    size_t(run * m_frameBytes));
        done += run;
    }
    m_popped += std::max<int64_t>(count, 0);
    return {std::max<int64_t>(count, 0), false};
}

bool TCaptureRing::Wait(int Milliseconds)
{
    std::unique_lock lock(m_mutex);
    return m_arrived.wait_for(lock, std::chrono::milliseconds(Milliseconds),
                              [this] { return m_kept > m_popped || !m_gaps.empty(); });
}

int64_t TCaptureRing::Delivered() const
{
    std::lock_guard lock(m_mutex);
    return m_kept + m_lost;
}
