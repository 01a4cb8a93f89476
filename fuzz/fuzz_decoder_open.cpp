// Feeds arbitrary bytes as an audio file to the decoder: probing, opening and decoding, as the
// editor opens whatever file the user names. Decoding stops after a bounded number of frames so
// that each input stays quick.
#include "audio/AudioLibrary.h"
#include "FuzzInput.h"

#include <cstdlib>
#include <vector>

namespace {
constexpr int MaxReads = 64;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static const bool up = BASS_Init(0, 44100, 0, nullptr, nullptr);
    if (!up)
        std::abort();
    const QByteArray path = FuzzInput::write(QStringLiteral("input"), Data, Size).toUtf8();
    const HSTREAM channel = BASS_StreamCreateFile(false, path.constData(), 0, 0,
                                                  BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    if (!channel)
        return 0;
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(channel, &info))
        std::abort();
    std::vector<float> buffer(4096 * 8);
    for (int i = 0; i < MaxReads; ++i) {
        const DWORD got = BASS_ChannelGetData(channel, buffer.data(),
                                              DWORD(buffer.size() * sizeof(float)));
        if (got == DWORD(-1))
            break;
        if (got % (info.chans * sizeof(float)) != 0)
            std::abort();  // whole frames only
    }
    (void)BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
    (void)BASS_ChannelGetLength(channel, BASS_POS_BYTE);
    BASS_StreamFree(channel);
    return 0;
}
