// Feeds arbitrary bytes behind an RF64 signature ("RF64", 0xFFFFFFFF, "WAVE", "ds64") to both
// readers of such files: the decoder, as the editor opens a long recording (its 64-bit sizes
// against what the file holds, samples of any depth), and the save's read-back check, which
// takes its sizes from the ds64 chunk. Decoding stops after a bounded number of frames.
#include "audio/AudioLibrary.h"
#include "core/EngineError.h"
#include "FuzzInput.h"
#include "document/SaveVerifier.h"

#include <QFile>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int MaxReads = 64;
constexpr char Signature[] = "RF64\xFF\xFF\xFF\xFFWAVEds64";
constexpr size_t SignatureBytes = sizeof Signature - 1;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size)
{
    static const bool up = BASS_Init(0, 44100, 0, nullptr, nullptr);
    if (!up)
        std::abort();
    // The fuzzer's bytes from the signature on, so every input is taken for RF64.
    std::vector<uint8_t> bytes(Data, Data + Size);
    if (bytes.size() < SignatureBytes)
        bytes.resize(SignatureBytes);
    std::memcpy(bytes.data(), Signature, SignatureBytes);
    const QString name = FuzzInput::write(QStringLiteral("input.wav"), bytes.data(), bytes.size());
    const QByteArray path = name.toUtf8();

    const HSTREAM channel = BASS_StreamCreateFile(false, path.constData(), 0, 0,
                                                  BASS_STREAM_DECODE | BASS_SAMPLE_DEEP);
    if (channel) {
        BASS_CHANNELINFO info{};
        if (!BASS_ChannelGetInfo(channel, &info) || info.chans == 0)
            std::abort();
        const DWORD frameBytes = info.chans * ((info.flags & BASS_SAMPLE_FLOAT) ? 4 : 2);
        std::vector<float> buffer(4096 * 8);
        for (int i = 0; i < MaxReads; ++i) {
            const DWORD got = BASS_ChannelGetData(channel, buffer.data(),
                                                  DWORD(buffer.size() * sizeof(float)));
            if (got == DWORD(-1))
                break;
            if (got % frameBytes != 0)
                std::abort();  // whole frames only
        }
        (void)BASS_ChannelGetLength(channel, BASS_POS_BYTE);
        BASS_StreamFree(channel);
    }

    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    SaveExpectation expected;
    expected.Extension = QStringLiteral("wav");
    expected.Size = int64_t(bytes.size());
    // The frames a 2-channel 16-bit save of this size would have written.
    expected.Frames = (expected.Size - 80) / 4;
    try {
        SaveVerifier::check(fd, expected);
    } catch (const EngineError &) {
        // A file that does not read back as written is refused: the expected outcome.
    }
    ::close(fd);
    return 0;
}
