/*
 * Plays a TPreviewBuffer while another thread is still filling it. Play stops what was playing,
 * opens the output once, then makes a float stream whose callback, StreamProc, copies complete
 * frames from the shared buffer and advances m_position. It also records how long after Play the
 * first made frames went out. Stop frees the stream before dropping the buffer, so the callback
 * never reads a buffer that is gone.
 */
#include "audio/PreviewPlayer.h"

#include "audio/AudioLibrary.h"
#include "core/EngineError.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
DWORD CALLBACK_previewProc(HSTREAM Handle, void *Buffer, DWORD Length, void *User)
{
    // User is always the player passed to BASS_StreamCreate in Play.
    return static_cast<TPreviewPlayer *>(User)->StreamProc(Handle, Buffer, Length);
}
} // namespace

TPreviewPlayer::~TPreviewPlayer()
{
    // Stop runs before BASS_Free, so the stream is gone when the output closes.
    Stop();
    if (m_open)
        BASS_Free();
}

void TPreviewPlayer::Play(std::shared_ptr<const TPreviewBuffer> Buffer, uint32_t Rate)
{
    Stop();
    // A null buffer leaves the player stopped.
    if (!Buffer)
        return;
    if (!m_open) {
        if (!BASS_Init(-1, 44100, 0, nullptr, nullptr))
            throw EngineError(QCoreApplication::translate("TPlayer", "BASS Init error. Code: %1")
                                  .arg(BASS_ErrorGetCode()));
        m_open = true;
    }
    m_buffer = std::move(Buffer);
    // Reset before the stream exists, because its callback can run as soon as it plays.
    m_position = 0;
    m_firstSoundNs = -1;
    m_channel = BASS_StreamCreate(Rate, DWORD(m_buffer->Channels()), BASS_SAMPLE_FLOAT,
                                  &CALLBACK_previewProc, this);
    if (!m_channel) {
        // Without a stream the buffer is let go at once.
        m_buffer.reset();
        throw EngineError(QCoreApplication::translate("TPlayer", "BASS error at %1: %2")
                              .arg(QStringLiteral("BASS_StreamCreate"))
                              .arg(BASS_ErrorGetCode()));
    }
    // Taken just before playing, so FirstSoundMs counts from here.
    m_started = std::chrono::steady_clock::now();
    BASS_ChannelPlay(m_channel, true);
}

void TPreviewPlayer::Stop()
{
    if (m_channel) {
        BASS_ChannelStop(m_channel);
        BASS_StreamFree(m_channel);
        m_channel = 0;
    }
    m_buffer.reset();
}

bool TPreviewPlayer::Playing() const
{
    return m_channel && BASS_ChannelIsActive(m_channel) == BASS_ACTIVE_PLAYING;
}

double TPreviewPlayer::FirstSoundMs() const
{
    const int64_t ns = m_firstSoundNs;
    return ns < 0 ? -1.0 : double(ns) / 1e6;
}

uint32_t TPreviewPlayer::StreamProc(uint32_t Handle, void *Buffer, uint32_t Length)
{
    if (Handle != m_channel || !m_buffer)
        return BASS_STREAMPROC_END;
    const TPreviewBuffer &buffer = *m_buffer;
    const int channels = buffer.Channels();
    const bool finished = buffer.Finished();  // before Ready: then Ready is all there is
    const int64_t ready = buffer.Ready();
    const int64_t position = m_position;
    // Length is in bytes and each frame is 4 bytes per channel, so 8192 bytes of stereo ask for
    // 1024 frames.
    const int64_t wanted = int64_t(Length) / (4 * channels);
    // No more than the frames made since the last call: with 500 ready and 300 already handed, at
    // most 200.
    const int64_t n = std::min(wanted, ready - position);
    if (n <= 0)
        return finished ? BASS_STREAMPROC_END : 0;  // nothing made yet: the device waits
    auto *out = static_cast<float *>(Buffer);
    const float *in = buffer.Data() + position * channels;
    for (int64_t i = 0; i < n * channels; ++i)
        out[i] = std::isfinite(in[i]) ? in[i] : 0.0f;
    m_position = position + n;
    // Only the first call that hands frames sets this time.
    if (m_firstSoundNs < 0)
        m_firstSoundNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::steady_clock::now() - m_started)
                             .count();
    return uint32_t(n * channels * 4);
}
