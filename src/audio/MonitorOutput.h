#pragma once
// TMonitorOutput: the input heard while it is recorded. The capture thread pushes the frames it
// gets; SDL's audio thread plays them on the default output as they come. A ring of a fifth of
// a second sits between the two: what the output cannot take in time is dropped rather than
// letting the delay grow, and a gap in the input is heard as silence.
//
// Threads: made and destroyed on one thread; Push from one other thread (the capture device's);
// Played from any thread.
#include "audio/CaptureRing.h"
#include "core/StoreKind.h"

#include <atomic>
#include <cstdint>

class TMonitorOutput {
public:
    // Opens the default output for Rate frames per second of Channels channels of Kind (16-bit
    // or float) and starts it. Throws EngineError with the user's message.
    TMonitorOutput(uint32_t Rate, int Channels, TStoreKind Kind);
    ~TMonitorOutput();
    TMonitorOutput(const TMonitorOutput &) = delete;
    TMonitorOutput &operator=(const TMonitorOutput &) = delete;

    // Count frames that arrived (null: Count frames lost on the way).
    void Push(const void *Frames, int64_t Count);
    // Frames of the input handed to the output so far (silence not counted).
    int64_t Played() const { return m_played.load(std::memory_order_relaxed); }

private:
    static void callback(void *Self, uint8_t *Stream, int Length);
    void fill(uint8_t *Stream, int Length);

    int m_frameBytes;
    TCaptureRing m_ring;
    uint32_t m_device = 0;
    std::atomic<int64_t> m_played{0};
};
