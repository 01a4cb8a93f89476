/*
 * Plays a range of the document's store through the output library's pull stream. Open starts the
 * sound output once; Prepare frees any earlier stream, then makes one whose callback, StreamProc,
 * reads samples from the store slot on the library's thread and counts the bytes it handed out in
 * m_bytesPlayed. Start needs a prepared stream and restarts it from the range's first sample; Stop
 * and Release share stopStream, which zeroes the counters, emits OnStatus(false) and sets the play
 * gate again. GetPosition and GetLevels read the library's own position and levels, and GetLevels
 * is where a played-out stream gets stopped.
 */
#include "audio/Player.h"

#include "audio/AudioLibrary.h"
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "core/PlayGate.h"
#include "core/StoreFrames.h"

#include <cmath>

namespace {
// User is the TPlayer given to BASS_StreamCreate; a null User ends the stream at once.
DWORD CALLBACK_streamProc(HSTREAM Handle, void *Buffer, DWORD Length, void *User)
{
    if (!User)
        return BASS_STREAMPROC_END;
    return static_cast<TPlayer *>(User)->StreamProc(Handle, Buffer, Length);
}
} // namespace

TPlayer::TPlayer(int Device, QObject *parent) : QObject(parent), m_device(Device) {}

TPlayer::~TPlayer()
{
    // The stream is freed before BASS_Free closes the output it belongs to.
    Release();
    if (m_open)
        BASS_Free();
}

void TPlayer::Open()
{
    if (m_open)
        return;
    if (!BASS_Init(m_device, 44100, 0, nullptr, nullptr))
        throw EngineError(QCoreApplication::translate("TPlayer", "BASS Init error. Code: %1").arg(BASS_ErrorGetCode()));
    // Set only after BASS_Init succeeds, so a failed Open is tried again by the next call.
    m_open = true;
}

int TPlayer::bytesPerSample() const
{
    return m_floatOutput ? 4 : 2;  // the output stream carries the store's kind
}

bool TPlayer::Prepare(const std::unique_ptr<TLargeFile> *Store, TPlayGate *Gate,
                      const WAVEFORMATEX &Format, bool Loop, int64_t Count, int64_t Start)
{
    Release();
    if (!Store || !*Store)
        return false;
    Open();
    m_store = Store;
    m_gate = Gate;
    // Must come before m_bytesTotal, because bytesPerSample reads it: a 16-bit store counts 2
    // bytes per sample, a float store 4.
    m_floatOutput = (*Store)->Kind().isFloat();
    m_startSample = Start;
    m_format = Format;
    m_loop = Loop;
    m_drained = false;
    // Count is in samples, so for example 88200 16-bit samples make 176400 bytes.
    m_bytesTotal = Count * bytesPerSample();
    m_bytesPlayed = 0;
    m_channel = BASS_StreamCreate(Format.nSamplesPerSec, Format.nChannels,
                                  m_floatOutput ? BASS_SAMPLE_FLOAT : 0, &CALLBACK_streamProc, this);
    if (!m_channel) {
        const int code = BASS_ErrorGetCode();
        // An error code of 0 gives a plain false instead of an exception.
        if (code != 0)
            throw EngineError(QCoreApplication::translate("TPlayer", "BASS error at %1: %2")
                                  .arg(QStringLiteral("BASS_StreamCreate"))
                                  .arg(code));
        return false;
    }
    // The stored volume, possibly set before any stream existed, goes onto the new stream.
    SetVolume(m_volume);
    return true;
}

uint32_t TPlayer::StreamProc(uint32_t Handle, void *Buffer, uint32_t Length)
{
    // A callback for a stream that has since been released or replaced, or one arriving with no
    // store, ends that stream.
    if (!m_store || !*m_store || Handle != m_channel)
        return EndOfStream;
    const int size = bytesPerSample();
    const int64_t played = m_bytesPlayed;
    int64_t n = Length / size;
    // The request is cut to what is left of the range: with 1000 bytes in all, 900 played, Length
    // 400 and 2 bytes per sample, n is 50.
    if (played + int64_t(Length) > m_bytesTotal)
        n = (m_bytesTotal - played) / size;
    int copied = 0;
    if (n > 0) {
        const int64_t first = played / size + m_startSample;
        const TStoreFrames store(**m_store, int(m_format.nChannels ? m_format.nChannels : 1));
        // copied is in bytes and may be less than n samples when the store gives fewer.
        copied = int(store.ReadSamples(first, n, Buffer) * size);
        if (m_floatOutput) {
            // Floats go out as they are, but NaN and infinities as silence.
            auto *samples = static_cast<float *>(Buffer);
            for (int i = 0; i < copied / 4; ++i)
                if (!std::isfinite(samples[i]))
                    samples[i] = 0.0f;
        }
        m_bytesPlayed = played + copied;
    }
    if (copied > 0) {
        m_drained = false;
        return uint32_t(copied);
    }
    // Looping sends no bytes this time and rewinds the counter, so the next callback reads from
    // the range's first sample again.
    if (m_loop) {
        m_bytesPlayed = 0;
        m_drained = false;
        return 0;
    }
    m_drained = true;
    return EndOfStream;
}

void TPlayer::Start()
{
    // A stream that reached its end is stopped first, which zeroes m_bytesPlayed so it plays the
    // range again from its start.
    if (m_drained)
        Stop();
    if (!m_channel)
        return;
    if (m_gate)
        m_gate->Reset();
    BASS_ChannelPlay(m_channel, true);
    m_playing = true;
    emit OnStatus(true);
}

void TPlayer::Stop()
{
    stopStream(false);
}

void TPlayer::Release()
{
    stopStream(true);
}

void TPlayer::stopStream(bool release)
{
    if (m_channel) {
        BASS_ChannelStop(m_channel);
        // Stop keeps the handle so Start can replay it; only Release frees it.
        if (release) {
            BASS_StreamFree(m_channel);
            m_channel = 0;
        }
    }
    m_bytesPlayed = 0;
    m_drained = false;
    m_playing = false;
    emit OnStatus(false);
    if (m_gate)
        m_gate->Set();
}

void TPlayer::SetVolume(int32_t Value)
{
    // For example, 1500 becomes 1000, which is a gain of 1.0.
    m_volume = Value < 0 ? 0 : (Value > 1000 ? 1000 : Value);
    if (m_channel)
        BASS_ChannelSetAttribute(m_channel, BASS_ATTRIB_VOL, float(m_volume) / 1000.0f);
}

int64_t TPlayer::GetPosition()
{
    if (!m_channel)
        return 0;
    QWORD position = BASS_ChannelGetPosition(m_channel, BASS_POS_BYTE);
    if (position == QWORD(-1))
        position = 0;
    const int64_t channels = m_format.nChannels ? m_format.nChannels : 1;
    // Bytes become samples, are moved by the range's start and then divided into frames: with
    // 16-bit stereo, byte 4000 and start 1000 give (2000 + 1000) / 2 = frame 1500.
    return (int64_t(position) / bytesPerSample() + m_startSample) / channels;
}

void TPlayer::GetLevels(std::array<int16_t, 8> &Levels)
{
    Levels.fill(0);
    if (!m_channel)
        return;
    const DWORD level = BASS_ChannelGetLevel(m_channel);
    // The library packs the left level in the low word and the right level in the high word.
    m_channelLevels[0] = int16_t(level & 0xFFFF);
    m_channelLevels[1] = int16_t(level >> 16);
    if (BASS_ChannelIsActive(m_channel) == BASS_ACTIVE_STOPPED) {
        Stop();  // the ended stream has played out: this is how the end reaches the window
        return;
    }
    // Every channel, as heard: the peaks are taken before the volume, which is applied here.
    const int channels = std::min<int>(m_format.nChannels, 8);
    int peaks[8] = {};
    if (BASS_ChannelGetPeaks(m_channel, peaks, channels)) {
        for (int c = 0; c < channels; ++c)
            m_channelLevels[size_t(c)] = int16_t(std::lrint(peaks[c] * (m_volume / 1000.0)));
    }
    for (int c = 0; c < channels; ++c)
        Levels[size_t(c)] = int16_t(MeterValue(m_channelLevels[size_t(c)]));
}

int TPlayer::MeterValue(int16_t Level)
{
    const int32_t m = std::abs(int32_t(Level));  // the pattern 0x8000 stands for 32768
    if (m == 0)
        return 0;
    const double db = 20.0 * std::log10(m / 32768.0);
    // For example, 32768 gives 0 dB and so 128, and 16384 gives about -6.02 dB, which makes 119.5
    // and truncates to 119.
    return int(std::trunc(db * 1.4111111111111112 + 128));
}
