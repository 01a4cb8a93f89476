/*
 * Plays one stream on its own SDL audio device: SDL's thread calls callback, which forwards to
 * fill, which pulls bytes from the STREAMPROC, keeps them in a ring for levels, applies the volume
 * and advances the handed byte counters. The public methods take the device lock before they read
 * or change the state (Stopped, Playing, Draining, Ended) and those counters. The heard position
 * is interpolated between the counters by the steady-clock time since the last chunk. Peaks scan
 * the ring over the LevelMs before that position.
 */
#include "audio/OutputChannel.h"

#include "core/SampleConvert.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Frames per device buffer: ~23 ms at 44.1 kHz keeps the heard position close to the truth.
constexpr int DeviceFrames = 1024;
// Length of the window the level looks at.
constexpr int LevelMs = 20;
}

OutputChannel::OutputChannel(HSTREAM Handle, int Rate, int Channels, bool Floats, STREAMPROC *Proc,
                             void *User)
    : m_handle(Handle), m_rate(Rate), m_channels(Channels), m_sampleBytes(Floats ? 4 : 2),
      m_proc(Proc), m_user(User)
{
    SDL_AudioSpec want{};
    want.freq = Rate;
    want.format = Floats ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = uint8_t(Channels);
    want.samples = DeviceFrames;
    want.callback = &OutputChannel::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // have receives what the device actually opened with; its samples value sizes the history.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0)
        throw BASS_ERROR_DEVICE;
    // The level window plus two device buffers (the most handed out but not yet heard): sized
    // by time, so a large rate never asks for more than a few hundred milliseconds of samples.
    const size_t frames = size_t(Rate) * LevelMs / 1000 + 2 * size_t(have.samples) + 1;
    m_history.assign(frames * size_t(Channels), 0);
}

OutputChannel::~OutputChannel()
{
    SDL_CloseAudioDevice(m_device);
}

void OutputChannel::play(bool restart)
{
    SDL_LockAudioDevice(m_device);
    // A restart, or playing again after the end, resets the counters and clears the levels;
    // otherwise playback resumes from the counts it had.
    if (restart || m_state == State::Ended) {
        m_handed = m_handedBefore = m_frozen = 0;
        std::fill(m_history.begin(), m_history.end(), 0);
    }
    m_state = State::Playing;
    // Interpolation starts from now, so time spent stopped is not counted as played.
    m_chunkTime = std::chrono::steady_clock::now();
    SDL_UnlockAudioDevice(m_device);
    // The device is unpaused only after the state is set under the lock, so the first callback
    // sees Playing.
    SDL_PauseAudioDevice(m_device, 0);
}

void OutputChannel::stop()
{
    SDL_PauseAudioDevice(m_device, 1);
    SDL_LockAudioDevice(m_device);
    if (m_state != State::Stopped) {
        // The heard position is captured while the state is still Playing, and Stopped then
        // returns it unchanged.
        m_frozen = heardLocked();
        m_state = State::Stopped;
    }
    SDL_UnlockAudioDevice(m_device);
}

void OutputChannel::setVolume(float volume)
{
    SDL_LockAudioDevice(m_device);
    m_volume = std::clamp(volume, 0.0f, 1.0f);
    SDL_UnlockAudioDevice(m_device);
}

bool OutputChannel::active()
{
    SDL_LockAudioDevice(m_device);
    const bool result = m_state == State::Playing || m_state == State::Draining;
    SDL_UnlockAudioDevice(m_device);
    return result;
}

uint64_t OutputChannel::positionBytes()
{
    SDL_LockAudioDevice(m_device);
    const uint64_t result = heardLocked();
    SDL_UnlockAudioDevice(m_device);
    return result;
}

uint64_t OutputChannel::heardLocked() const
{
    switch (m_state) {
    case State::Stopped:
        return m_frozen;
    case State::Ended:
        return m_handed;
    default:
        break;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_chunkTime).count();
    const uint64_t frameBytes = uint64_t(m_channels) * uint64_t(m_sampleBytes);
    // For example, 10 ms at 48000 Hz, stereo 16-bit, gives 480 frames * 4 = 1920 bytes.
    const uint64_t played = uint64_t(seconds * m_rate) * frameBytes;
    // The cap keeps the estimate inside the latest chunk when the next callback is late, so the
    // position never passes the bytes actually handed.
    return m_handedBefore + std::min(played, m_handed - m_handedBefore);
}

DWORD OutputChannel::level()
{
    int peak[2] = {0, 0};
    peaks(peak, 2);
    if (m_channels == 1)
        peak[1] = peak[0];
    // The first channel's peak goes in the low 16 bits and the second's in the high 16; mono
    // repeats the one channel.
    return DWORD(peak[0]) | (DWORD(peak[1]) << 16);
}

void OutputChannel::peaks(int *Peaks, int Count)
{
    Count = std::clamp(Count, 0, 8);
    std::fill(Peaks, Peaks + Count, 0);
    SDL_LockAudioDevice(m_device);
    if (m_state == State::Playing || m_state == State::Draining) {
        const uint64_t heardSamples = heardLocked() / uint64_t(m_sampleBytes);
        // The window is in samples across all channels: 48000 Hz stereo gives 960 * 2 = 1920.
        const uint64_t window = uint64_t(m_rate) * LevelMs / 1000 * uint64_t(m_channels);
        const uint64_t handed = m_handed / uint64_t(m_sampleBytes);
        const uint64_t kept = std::min<uint64_t>(m_history.size(), handed);
        const uint64_t oldest = handed - kept;
        // The scan never reaches back past the oldest sample the ring still holds, nor more than
        // one window before the heard position.
        const uint64_t first = std::max(oldest, heardSamples > window ? heardSamples - window : 0);
        // The start is rounded down to a frame boundary so that s % channels is the channel;
        // samples that rounding moves before oldest are skipped below.
        for (uint64_t s = first - first % uint64_t(m_channels); s < heardSamples; ++s) {
            const int channel = int(s % uint64_t(m_channels));
            if (channel >= Count || s < oldest)
                continue;
            const int magnitude = std::abs(int(m_history[s % m_history.size()]));
            Peaks[channel] = std::max(Peaks[channel], magnitude);
        }
    }
    SDL_UnlockAudioDevice(m_device);
}

void OutputChannel::callback(void *self, uint8_t *stream, int length)
{
    static_cast<OutputChannel *>(self)->fill(stream, length);
}

void OutputChannel::fill(uint8_t *stream, int length)
{
    // Another request after Draining means the device has taken the final chunk.
    if (m_state == State::Draining)
        m_state = State::Ended;  // the device asks for more: the last chunk has been taken
    if (m_state != State::Playing) {
        std::memset(stream, 0, size_t(length));
        return;
    }
    const int frameBytes = m_channels * m_sampleBytes;
    // Only whole frames are requested; for example, length 4098 with 4-byte frames asks for 4096.
    const int wanted = length - length % frameBytes;
    int filled = 0;
    int emptyAnswers = 0;
    // The loop ends when the buffer is full, when the stream flags its end, or after two empty
    // answers in a row, so a starved stream cannot spin this thread.
    while (filled < wanted && emptyAnswers < 2) {
        const DWORD answer = m_proc(m_handle, stream + filled, DWORD(wanted - filled), m_user);
        // The end flag is masked off and the count capped, so an over-long answer cannot run past
        // the buffer.
        const DWORD bytes = std::min<DWORD>(answer & ~BASS_STREAMPROC_END, DWORD(wanted - filled));
        filled += int(bytes);
        if (answer & BASS_STREAMPROC_END) {
            m_state = State::Draining;
            break;
        }
        emptyAnswers = bytes == 0 ? emptyAnswers + 1 : 0;
    }
    // A partial sample is dropped and everything after the filled part is made silent.
    filled -= filled % m_sampleBytes;
    std::memset(stream + filled, 0, size_t(length - filled));
    const int count = filled / m_sampleBytes;
    remember(stream, count);  // levels describe the signal, whatever the volume
    if (m_volume < 1.0f) {
        if (m_sampleBytes == 4) {
            auto *samples = reinterpret_cast<float *>(stream);
            for (int i = 0; i < count; ++i)
                samples[i] *= m_volume;
        } else {
            auto *samples = reinterpret_cast<int16_t *>(stream);
            for (int i = 0; i < count; ++i)
                samples[i] = int16_t(std::lrint(samples[i] * m_volume));
        }
    }
    // These run after remember, which uses the old m_handed as the ring index of the first new
    // sample.
    m_handedBefore = m_handed;
    m_handed += uint64_t(filled);
    m_chunkTime = std::chrono::steady_clock::now();
}

void OutputChannel::remember(const uint8_t *stream, int count)
{
    // Sample numbers count from the restart; the modulo wraps them into the ring, overwriting the
    // oldest.
    uint64_t index = m_handed / uint64_t(m_sampleBytes);
    if (m_sampleBytes == 4) {
        const auto *samples = reinterpret_cast<const float *>(stream);
        for (int i = 0; i < count; ++i, ++index)
            m_history[index % m_history.size()] = SampleConvert::nearest16(samples[i]);
    } else {
        const auto *samples = reinterpret_cast<const int16_t *>(stream);
        for (int i = 0; i < count; ++i, ++index)
            m_history[index % m_history.size()] = samples[i];
    }
}
