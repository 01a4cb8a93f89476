#include "Player.h"

// Placeholder until the sound output is in place: no stream can be prepared.
TPlayer::TPlayer(int, QObject *parent) : QObject(parent) {}

TPlayer::~TPlayer() = default;

bool TPlayer::Prepare(Twavefile *, const WAVEFORMATEX &, bool, int64_t, int64_t)
{
    return false;
}

void TPlayer::Start() {}

void TPlayer::Stop()
{
    stopStream(false);
}

void TPlayer::Release()
{
    stopStream(true);
}

void TPlayer::SetVolume(int32_t Value)
{
    m_volume = Value < 0 ? 0 : (Value > 1000 ? 1000 : Value);
}

int64_t TPlayer::GetPosition()
{
    return 0;
}

void TPlayer::GetLevels(std::array<int16_t, 8> &Levels)
{
    Levels.fill(0);
}

uint32_t TPlayer::StreamProc(uint32_t, void *, uint32_t)
{
    return EndOfStream;
}

void TPlayer::stopStream(bool)
{
    m_playing = false;
    emit OnStatus(false);
}

int TPlayer::bytesPerSample() const
{
    return m_format.wBitsPerSample / 8 ? m_format.wBitsPerSample / 8 : 2;
}
