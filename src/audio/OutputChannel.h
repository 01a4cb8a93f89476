#pragma once
// OutputChannel: one output stream of 16-bit or 32-bit float samples on its own SDL audio
// device, pulled through a STREAMPROC on SDL's audio thread. What is "heard" is estimated as the bytes handed to the device
// before the latest callback plus the part of the latest chunk that real time has played since.
#include "audio/AudioLibrary.h"

#include <chrono>
#include <cstdint>
#include <vector>

class OutputChannel {
public:
    // Opens the default output device (paused). Throws int BASS_ERROR_DEVICE on failure.
    // Floats: the stream hands 32-bit float samples (SDL converts if the device wants others).
    OutputChannel(HSTREAM Handle, int Rate, int Channels, bool Floats, STREAMPROC *Proc, void *User);
    ~OutputChannel();
    OutputChannel(const OutputChannel &) = delete;
    OutputChannel &operator=(const OutputChannel &) = delete;

    void play(bool restart);
    // When it returns, the callback is not running and will not be called until play().
    void stop();
    void setVolume(float volume);
    float volume() const { return m_volume; }
    bool active();
    uint64_t positionBytes();
    DWORD level();
    // Peak magnitude (0..32768, before the volume) of the last ~20 ms heard for each of the first
    // Count channels (at most 8); all 0 when not playing.
    void peaks(int *Peaks, int Count);

private:
    enum class State { Stopped, Playing, Draining, Ended };
    static void callback(void *self, uint8_t *stream, int length);
    void fill(uint8_t *stream, int length);
    // Bytes heard by now; the device lock is held.
    uint64_t heardLocked() const;
    // Keeps the samples handed (16-bit, or floats on the 16-bit scale) for the level.
    void remember(const uint8_t *stream, int count);

    HSTREAM m_handle;
    int m_rate;
    int m_channels;
    int m_sampleBytes;  // 2 or 4
    STREAMPROC *m_proc;
    void *m_user;
    uint32_t m_device = 0;
    float m_volume = 1.0f;
    State m_state = State::Stopped;
    uint64_t m_handed = 0;        // bytes the callback took from the stream since the restart
    uint64_t m_handedBefore = 0;  // m_handed before the latest chunk
    uint64_t m_frozen = 0;        // heard bytes at the last stop
    std::chrono::steady_clock::time_point m_chunkTime;
    std::vector<int16_t> m_history;  // the last samples handed, ring indexed by sample number
};
