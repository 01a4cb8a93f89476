#include "BassDecoder.h"

#include "EngineError.h"
#include "LargeFile.h"
#include "WaveFormat.h"

#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

TBASSDecoder::TBASSDecoder(const QString &Source, const QString &Output,
                           const std::atomic<bool> *Cancel)
    : m_sourceName(Source.toStdU16String()), m_outputName(Output), m_cancel(Cancel)
{
    if (!BASS_Init(0, 44100, 0, nullptr, nullptr))
        throw EngineError(QCoreApplication::translate("TBASSDecoder", "Failed to initialize BASS"));
    m_libraryUp = true;
    try {
        open();
    } catch (const EngineError &) {
        // An unreadable source only leaves Ready false; the caller reports its own message.
        if (m_channel)
            BASS_StreamFree(m_channel);
        if (m_plugin)
            BASS_PluginFree(m_plugin);
        m_channel = m_plugin = 0;
        releaseLibrary();
        Ready = false;
    }
}

void TBASSDecoder::open()
{
    m_plugin = BASS_PluginLoad(u"basswma.dll", BASS_UNICODE);  // FFmpeg reads WMA itself
    BASS_SetCancelFlag(m_cancel);
    m_channel = BASS_StreamCreateFile(false, m_sourceName.c_str(), 0, 0,
                                      BASS_UNICODE | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    BASS_SetCancelFlag(nullptr);
    if (!m_channel)
        throw EngineError(QCoreApplication::translate("TBASSDecoder", "Failed to create stream for file: %1. Error: %2")
                              .arg(QString::fromStdU16String(m_sourceName))
                              .arg(BASS_ErrorGetCode()));
    if (!BASS_ChannelGetInfo(m_channel, &ChannelInfo))
        throw EngineError(QCoreApplication::translate("TBASSDecoder", "Failed to get channel info"));
    Channels = uint16_t(std::min<DWORD>(ChannelInfo.chans, 0xFFFF));
    BitsPerSample = 16;
    SourceBits = ChannelInfo.origres >= 1 && ChannelInfo.origres <= 32
        ? uint16_t(ChannelInfo.origres) : 16;
    BlockAlign = uint16_t(Channels * BitsPerSample / 8);
    float rate = 0;
    BASS_ChannelGetAttribute(m_channel, BASS_ATTRIB_FREQ, &rate);
    SampleRate = uint32_t(std::trunc(rate));
    AvgBytesPerSec = BlockAlign * SampleRate;
    Filter = std::make_unique<TFilter>(Channels);
    Ready = Channels <= 8;
}

TBASSDecoder::~TBASSDecoder()
{
    if (m_out >= 0) {
        patchHeader();
        closeOutput();
    }
    if (m_channel)
        BASS_StreamFree(m_channel);
    if (m_plugin)
        BASS_PluginFree(m_plugin);
    releaseLibrary();
}

void TBASSDecoder::releaseLibrary()
{
    if (m_libraryUp)
        BASS_Free();
    m_libraryUp = false;
}

int16_t TBASSDecoder::FloatToSample(float Value)
{
    const float v = Value * 32767.0f;
    if (v <= -32768.0f)
        return -32768;
    if (v >= 32767.0f)
        return 32767;
    // Adding and removing 1.5 * 2^23 rounds |v| < 2^22 to the nearest integer, ties to even,
    // in plain float arithmetic (no fast-math here): nearbyint without a library call per sample.
    const float shifted = v + 12582912.0f;
    return int16_t(shifted - 12582912.0f);
}

bool TBASSDecoder::Decode(std::atomic<int> &Progress)
{
    Progress = 0;
    if (!m_channel || !Ready)
        return false;
    try {
        m_out = TLargeFile::OpenReserved(m_outputName, O_WRONLY);
        TWaveHeader header = MakeWaveHeader(SampleRate, Channels, 0);
        header.RiffSize = 0;
        header.DataSize = 0;
        writeAll(&header, sizeof header);
        while (BASS_ChannelIsActive(m_channel) != BASS_ACTIVE_STOPPED) {
            const DWORD got = BASS_ChannelGetData(m_channel, m_floatBuffer, sizeof m_floatBuffer);
            if (got == DWORD(-1)) {
                const int code = BASS_ErrorGetCode();
                if (code == BASS_ERROR_ENDED)
                    break;
                throw EngineError(QCoreApplication::translate("TBASSDecoder", "BASS decoding error: %1").arg(code));
            }
            const size_t count = got / sizeof(float);
            if (MaxBytes > 0 && TotalBytes + int64_t(count * 2) > MaxBytes) {
                LimitExceeded = true;  // stop now, not after decoding gigabytes to be refused
                closeOutput();
                return false;
            }
            for (size_t i = 0; i < count; ++i)
                m_pcmBuffer[i] = FloatToSample(m_floatBuffer[i]);
            writeAll(m_pcmBuffer, count * 2);
            TotalBytes += int64_t(count * 2);
            Filter->Add(m_pcmBuffer, int64_t(count * 2));
            const QWORD position = BASS_ChannelGetPosition(m_channel, BASS_POS_BYTE);
            const QWORD length = BASS_ChannelGetLength(m_channel, BASS_POS_BYTE);
            if (length > 0 && length != QWORD(-1) && position != QWORD(-1))
                Progress = int(std::min<double>(100.0, position * 100.0 / double(length)));
            else
                Progress = 0;
        }
        patchHeader();
        closeOutput();
    } catch (const EngineError &error) {
        closeOutput();
        QFile::remove(m_outputName);
        throw EngineError(QCoreApplication::translate("TBASSDecoder", "Decoding failed: %1").arg(error.message()));
    }
    Progress = 100;
    return true;
}

void TBASSDecoder::writeAll(const void *data, size_t bytes)
{
    const auto *p = static_cast<const char *>(data);
    while (bytes > 0) {
        const ssize_t written = ::write(m_out, p, bytes);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw EngineError::fromErrno(errno);
        }
        p += written;
        bytes -= size_t(written);
    }
}

void TBASSDecoder::patchHeader()
{
    const off_t length = ::lseek(m_out, 0, SEEK_END);
    if (length < 44)
        return;  // failures while patching are ignored
    const uint32_t riff = uint32_t(length - 8);
    const uint32_t data = uint32_t(length - 44);
    (void)!::pwrite(m_out, &riff, 4, 4);
    (void)!::pwrite(m_out, &data, 4, 40);
}

void TBASSDecoder::closeOutput()
{
    if (m_out >= 0)
        ::close(m_out);
    m_out = -1;
}
