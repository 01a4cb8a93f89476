#pragma once
// TPreviewPlayer: plays a TPreviewBuffer through the sound output while the buffer is still being
// made (the output library's float stream, as TPlayer's for float documents). Frames not made
// yet are waited for (the device gets silence meanwhile), never skipped.
//
// Threads: everything but the stream callback runs on one thread (the GUI's); the callback runs
// on the output library's thread and only reads the buffer and atomics.
#include "audio/PreviewBuffer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class TPreviewPlayer {
public:
    TPreviewPlayer() = default;
    // Stops, then closes the sound output if this player opened it.
    ~TPreviewPlayer();
    TPreviewPlayer(const TPreviewPlayer &) = delete;
    TPreviewPlayer &operator=(const TPreviewPlayer &) = delete;

    // Plays Buffer at Rate frames per second from its first frame, after stopping what played.
    // Throws EngineError when the sound output cannot start.
    void Play(std::shared_ptr<const TPreviewBuffer> Buffer, uint32_t Rate);
    // When it returns, the callback no longer reads the buffer.
    void Stop();
    // From Play until the finished buffer has been heard, or Stop.
    bool Playing() const;
    // Milliseconds from Play to the callback's first handing of made frames; -1 until then.
    double FirstSoundMs() const;
    // Frames handed to the device since Play.
    int64_t FramesHanded() const { return m_position.load(); }

    // The stream callback body (output library's thread).
    uint32_t StreamProc(uint32_t Handle, void *Buffer, uint32_t Length);

private:
    bool m_open = false;  // BASS_Init succeeded: balanced by BASS_Free in the destructor
    uint32_t m_channel = 0;
    std::shared_ptr<const TPreviewBuffer> m_buffer;
    std::atomic<int64_t> m_position{0};
    std::chrono::steady_clock::time_point m_started;
    std::atomic<int64_t> m_firstSoundNs{-1};
};
