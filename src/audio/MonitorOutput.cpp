#include "audio/MonitorOutput.h"

#include "core/EngineError.h"

#include <QCoreApplication>
#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace {

// Frames per device buffer: small, so the input is heard soon after it arrives.
constexpr int DeviceFrames = 512;
// The most the output may lag behind the input before frames are dropped.
constexpr int RingMilliseconds = 200;

} // namespace

TMonitorOutput::TMonitorOutput(uint32_t Rate, int Channels, TStoreKind Kind)
    : m_frameBytes(Channels * Kind.bytes()),
      m_ring(Channels * Kind.bytes(), std::max<int64_t>(1, int64_t(Rate) * RingMilliseconds / 1000))
{
    // Otherwise SDL installs its own SIGINT/SIGTERM handlers and the program no longer ends on them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    const QString failed = QCoreApplication::translate(
        "TMonitorOutput", "The input cannot be heard while recording: no sound output could be opened.");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        throw EngineError(failed);
    SDL_AudioSpec want{};
    want.freq = int(Rate);
    want.format = Kind.isFloat() ? AUDIO_F32SYS : AUDIO_S16SYS;
    want.channels = uint8_t(Channels);
    want.samples = DeviceFrames;
    want.callback = &TMonitorOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to what the device wants, so the ring's frames fit.
    m_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (m_device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw EngineError(failed);
    }
    SDL_PauseAudioDevice(m_device, 0);
}

TMonitorOutput::~TMonitorOutput()
{
    // Closing waits for a running callback, so none runs once the ring goes.
    SDL_CloseAudioDevice(m_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void TMonitorOutput::Push(const void *Frames, int64_t Count)
{
    m_ring.Push(Frames, Count);
}

void TMonitorOutput::callback(void *Self, uint8_t *Stream, int Length)
{
    static_cast<TMonitorOutput *>(Self)->fill(Stream, Length);
}

void TMonitorOutput::fill(uint8_t *Stream, int Length)
{
    const int64_t wanted = Length / m_frameBytes;
    int64_t done = 0;
    while (done < wanted) {
        uint8_t *to = Stream + done * m_frameBytes;
        const TCaptureRing::TPiece piece = m_ring.Pop(to, wanted - done);
        if (piece.Frames == 0)
            break;
        // A gap may be longer than the room left: the rest of its silence is not worth a delay.
        const int64_t frames = std::min(piece.Frames, wanted - done);
        if (piece.Lost)
            std::memset(to, 0, size_t(frames * m_frameBytes));
        else
            m_played.fetch_add(frames, std::memory_order_relaxed);
        done += frames;
    }
    // Nothing more has arrived: silence (zero is silence for 16-bit and float alike).
    std::memset(Stream + done * m_frameBytes, 0, size_t(Length - done * m_frameBytes));
}
