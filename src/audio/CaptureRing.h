#pragma once
// TCaptureRing: the hand-over between the capture device's thread, which must never wait, and
// the recorder's writing thread, which may (disk, a busy machine). Holds up to a fixed number
// of frames; what arrives while it is full is not kept but counted as lost at its exact place,
// as are the holes the server reports, so the reader learns of every gap, where it lies and how
// long it is. Positions count every frame delivered, kept or lost: the take's own timeline.
// One writer thread and one reader thread; a mutex guards the counters (a copy per call).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class TCaptureRing {
public:
    // A piece of what arrived: Frames frames copied out, or (Lost) a gap of Frames frames.
    struct TPiece {
        int64_t Frames = 0;
        bool Lost = false;
    };

    // FrameBytes: bytes of one frame; Capacity: frames held at most (>= 1).
    TCaptureRing(int FrameBytes, int64_t Capacity);

    // Writer: Frames frames from Data (null: Frames frames lost before they got here). What
    // does not fit is lost. Never blocks for long.
    void Push(const void *Data, int64_t Frames);
    // Reader: the next piece, at most MaxFrames frames copied to Out, stopping before a gap; or
    // the gap itself; Frames 0 when nothing is waiting.
    TPiece Pop(void *Out, int64_t MaxFrames);
    // Reader: waits up to Milliseconds for something to pop; true when there is.
    bool Wait(int Milliseconds);
    // Frames delivered so far, kept or lost. Any thread.
    int64_t Delivered() const;

private:
    struct TGap {
        int64_t at = 0;      // frames kept before it
        int64_t frames = 0;
    };
    int m_frameBytes;
    int64_t m_capacity;
    std::vector<char> m_buffer;
    mutable std::mutex m_mutex;
    std::condition_variable m_arrived;
    int64_t m_kept = 0;      // frames ever kept
    int64_t m_popped = 0;    // frames ever popped (of those kept)
    int64_t m_lost = 0;      // frames ever lost
    std::deque<TGap> m_gaps; // not yet popped
};
