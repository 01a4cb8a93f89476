/*
 * Decodes a source through BASS into a store file. The constructor starts the library and opens
 * the stream; any failure after a successful init only leaves Ready false. Decode writes a header
 * with zero sizes, then tries a decode in parts on several cores and falls back to decoding in one
 * piece. On success it cuts the file at header plus TotalBytes and patches the sizes. Filter sees
 * every decoded byte on both paths, and on any failure the output file is deleted.
 */
#include "audio/BassDecoder.h"

#include "audio/DecodeChannel.h"
#include "audio/DecodeErrorText.h"
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "audio/OpeningPeaks.h"
#include "audio/ParallelDecode.h"
#include "core/SampleConvert.h"
#include "core/WaveFormat.h"
#include "core/WriteAt.h"

#include <QCoreApplication>
#include <QFile>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

TBASSDecoder::TBASSDecoder(const QString &Source, const QString &Output,
                           const std::atomic<bool> *Cancel)
    : m_sourceName(Source.toStdU16String()), m_outputName(Output), m_cancel(Cancel)
{
    // Device 0 is BASS's no-sound device: only decoding channels are used.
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
        // Zeroed so the destructor frees neither handle a second time; releaseLibrary likewise
        // clears m_libraryUp.
        m_channel = m_plugin = 0;
        releaseLibrary();
        Ready = false;
    }
}

void TBASSDecoder::open()
{
    m_plugin = BASS_PluginLoad(u"basswma.dll", BASS_UNICODE);  // FFmpeg reads WMA itself
    // The cancel flag is handed over only while the stream is created, so *m_cancel can stop a
    // long open.
    BASS_SetCancelFlag(m_cancel);
    m_channel = BASS_StreamCreateFile(false, m_sourceName.c_str(), 0, 0,
                                      BASS_UNICODE | BASS_STREAM_DECODE | BASS_SAMPLE_DEEP);
    BASS_SetCancelFlag(nullptr);
    if (!m_channel)
        throw EngineError(QCoreApplication::translate("TBASSDecoder", "Failed to create stream for file: %1. Error: %2")
                              .arg(QString::fromStdU16String(m_sourceName))
                              .arg(DecodeErrorText::of(BASS_ErrorGetCode(), DecodeChannel::lastReason())));
    if (!BASS_ChannelGetInfo(m_channel, &ChannelInfo))
        throw EngineError(QCoreApplication::translate("TBASSDecoder", "Failed to get channel info"));
    ReadOnce = (ChannelInfo.flags & BASS_STREAM_BLOCK) != 0;
    // Clamped so a huge channel count cannot wrap; Ready below still refuses more than 8.
    Channels = uint16_t(std::min<DWORD>(ChannelInfo.chans, 0xFFFF));
    Kind = (ChannelInfo.flags & BASS_SAMPLE_FLOAT) ? TStoreKind::Float32 : TStoreKind::Int16;
    BitsPerSample = Kind.bits();
    // origres holds the source's bit depth plus a float flag. A depth outside 1..64 (as for a
    // source without one) falls back to 16. For example, origres 24 gives SourceBits 24 with
    // SourceFloat false.
    const DWORD bits = ChannelInfo.origres & ~BASS_ORIGRES_FLOAT;
    SourceBits = bits >= 1 && bits <= 64 ? uint16_t(bits) : 16;
    SourceFloat = (ChannelInfo.origres & BASS_ORIGRES_FLOAT) != 0;
    // For example, stereo Float32 gives 2 * 32 / 8 = 8 bytes per frame.
    BlockAlign = uint16_t(Channels * BitsPerSample / 8);
    float rate = 0;
    BASS_ChannelGetAttribute(m_channel, BASS_ATTRIB_FREQ, &rate);
    // If the attribute cannot be read, rate stays 0; a rate such as 44100.0 truncates to 44100.
    SampleRate = uint32_t(std::trunc(rate));
    AvgBytesPerSec = BlockAlign * SampleRate;
    Filter = std::make_unique<TFilter>(Channels, 0, Kind);
    Ready = Channels <= 8;
    Cores = ParallelDecode::AvailableCores();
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
    return SampleConvert::fromFloat(Value);
}

namespace {
// Raises Progress to Value; it never goes back, also when a decode in parts is redone whole.
void raise(std::atomic<int> &Progress, int Value)
{
    if (Progress.load() < Value)
        Progress = Value;
}
} // namespace

bool TBASSDecoder::Decode(std::atomic<int> &Progress)
{
    Progress = 0;
    if (!m_channel || !Ready)
        return false;
    bool finished = false;
    try {
        m_out = TLargeFile::OpenReserved(m_outputName, O_RDWR);  // parts read back what they wrote
        // The data starts at byte 44 behind a header with zero sizes; patchHeader writes the real
        // sizes once the length is known.
        TWaveHeader header = MakeWaveHeader(SampleRate, Channels, 0, Kind);
        header.RiffSize = 0;
        header.DataSize = 0;
        WriteAt(m_out, &header, sizeof header, 0);
        if (Preview) {
            const QWORD length = BASS_ChannelGetLength(m_channel, BASS_POS_BYTE);
            // When BASS cannot tell the length (-1), the preview is started with 0 frames.
            const int64_t frames = length != QWORD(-1) && BlockAlign > 0 ? int64_t(length / BlockAlign) : 0;
            Preview->Start(Channels, SampleRate, Kind, m_outputName, frames);
        }
        // The one-piece decode runs only when the parts path declined or failed without reaching
        // MaxBytes, since a limit hit in parts would be hit again.
        finished = !LimitExceeded
            && (decodeInParts(Progress) || (!LimitExceeded && decodeInOnePiece(Progress)));
        if (finished) {
            // Cuts the file at 44 + TotalBytes, so nothing written past the data stays in it.
            if (::ftruncate(m_out, off_t(sizeof header + TotalBytes)) != 0)
                throw EngineError::fromErrno(errno);
            patchHeader();
        }
        closeOutput();
    } catch (const EngineError &error) {
        closeOutput();
        QFile::remove(m_outputName);
        throw EngineError(QCoreApplication::translate("TBASSDecoder", "Decoding failed: %1").arg(error.message()));
    } catch (int code) {
        closeOutput();
        QFile::remove(m_outputName);
        if (code == BASS_ERROR_DEPTH)
            throw EngineError(QCoreApplication::translate(
                                  "TBASSDecoder",
                                  "The file claims %1 bits per sample, but its audio data has 16 or fewer.")
                                  .arg(SourceBits));
        throw EngineError(QCoreApplication::translate("TBASSDecoder", "Decoding failed: %1")
                              .arg(DecodeErrorText::of(code, DecodeChannel::lastReason())));
    }
    // Cancelled or over the limit: the partial output is removed, and Progress stays where it got.
    if (!finished) {
        QFile::remove(m_outputName);
        return false;
    }
    Progress = 100;
    return true;
}

bool TBASSDecoder::decodeInParts(std::atomic<int> &progress)
{
    DecodedInParts = false;
    // Only lossy sources can be split, and only when each part may open the file for itself.
    if (Cores < 2 || ChannelInfo.origres != 0 || ReadOnce)
        return false;
    const std::string source = ChannelInfo.filename;
    try {
        // A probe that throws counts as not splittable, so the one-piece path still gets its
        // chance.
        if (!DecodeChannel(source, true, m_cancel).splittable())
            return false;
    } catch (int) {
        return false;
    }
    int64_t frames = 0;
    ParallelDecode parts(source, Cores);
    parts.Preview = Preview;
    parts.MaxBytes = MaxBytes;
    parts.PrerollPackets = PrerollPackets;
    // Parts write from byte 44 on, right after the header.
    if (!parts.Run(m_out, 44, *Filter, progress, m_cancel, frames)) {
        LimitExceeded = parts.LimitExceeded.load();
        // A failed run may already have fed part of the data to the filter. A fresh filter and a
        // restarted preview keep the one-piece pass from counting those samples twice.
        Filter = std::make_unique<TFilter>(Channels, 0, Kind);
        if (Preview)
            Preview->Restart();
        return false;
    }
    // For example, 1,000,000 stereo 16-bit frames give 4,000,000 bytes.
    TotalBytes = frames * BlockAlign;
    DecodedInParts = true;
    return true;
}

bool TBASSDecoder::decodeInOnePiece(std::atomic<int> &progress)
{
    // Floats: room for a block of either kind.
    m_block.resize(size_t(BlockFrames) * Channels);
    TotalBytes = 0;
    if (Preview)
        Filter->PublishTo(Preview, 0);
    // 32768 frames times BlockAlign: 131072 bytes for stereo 16-bit.
    const DWORD blockBytes = DWORD(size_t(BlockFrames) * BlockAlign);
    // 16-bit PCM in WAV goes from the source to the store a stretch at a time through a small
    // buffer, and the index is read from each piece while it is in the processor's cache: one
    // read of the samples from memory, as a plain copy makes, instead of a second one.
    const DWORD copyBytes = DWORD(CopyFrames * BlockAlign);
    // Only a 16-bit store starts by copying; a float store always decodes into m_block.
    bool copying = !Kind.isFloat();
    // The copy calls this with each piece as it passes, so the filter still sees every copied
    // byte.
    const auto seen = [this](const char *Piece, size_t Bytes) { Filter->Add(Piece, int64_t(Bytes)); };
    while (BASS_ChannelIsActive(m_channel) != BASS_ACTIVE_STOPPED) {
        if (cancelled())
            return false;
        if (copying) {
            // Checked before the copy: the limit is the disk's free space.
            const int64_t left = int64_t(BASS_ChannelGetLength(m_channel, BASS_POS_BYTE))
                - int64_t(BASS_ChannelGetPosition(m_channel, BASS_POS_BYTE));
            // The next piece is at most copyBytes and at most what remains, so the limit is
            // checked for that piece before it is written.
            if (MaxBytes > 0 && TotalBytes + std::min<int64_t>(left, copyBytes) > MaxBytes) {
                LimitExceeded = true;
                return false;
            }
        }
        // The copy writes into m_out itself at 44 + TotalBytes. GetData instead fills m_block,
        // which is written and filtered below.
        const DWORD got = copying
            ? BASS_ChannelCopyData(m_channel, m_out, 44 + TotalBytes, copyBytes, seen)
            : BASS_ChannelGetData(m_channel, m_block.data(), blockBytes);
        if (got == DWORD(-1)) {
            const int code = BASS_ErrorGetCode();
            if (code == BASS_ERROR_NOTAVAIL && copying) {
                copying = false;  // a source the decoder has to read
                continue;
            }
            // ENDED is the normal end of the stream, not a failure.
            if (code == BASS_ERROR_ENDED)
                break;
            if (code == BASS_ERROR_CANCEL)
                return false;
            throw EngineError(DecodeErrorText::of(code, DecodeChannel::lastReason()));
        }
        if (copying) {
            TotalBytes += int64_t(got);
        } else {
            if (MaxBytes > 0 && TotalBytes + int64_t(got) > MaxBytes) {
                LimitExceeded = true;  // stop now, not after decoding gigabytes to be refused
                return false;
            }
            WriteAt(m_out, m_block.data(), got, 44 + TotalBytes);
            TotalBytes += int64_t(got);
            Filter->Add(m_block.data(), int64_t(got));
        }
        // Progress is capped at 99 here, and Decode sets 100 only after the header is patched. For
        // example, position at three quarters of the length gives 75.
        const QWORD position = BASS_ChannelGetPosition(m_channel, BASS_POS_BYTE);
        const QWORD length = BASS_ChannelGetLength(m_channel, BASS_POS_BYTE);
        if (length > 0 && length != QWORD(-1) && position != QWORD(-1))
            raise(progress, int(std::min<double>(99.0, position * 100.0 / double(length))));
    }
    return true;
}

void TBASSDecoder::patchHeader()
{
    // The sizes come from the file's actual end, so patching does not depend on TotalBytes.
    const off_t length = ::lseek(m_out, 0, SEEK_END);
    if (length < 44)
        return;  // failures while patching are ignored
    TWaveHeader sizes{};
    SetStoreSizes(sizes, int64_t(length) - 44);
    const uint32_t riff = sizes.RiffSize;
    const uint32_t data = sizes.DataSize;
    (void)!::pwrite(m_out, &riff, 4, 4);
    (void)!::pwrite(m_out, &data, 4, 40);
}

void TBASSDecoder::closeOutput()
{
    if (m_out >= 0)
        ::close(m_out);
    // -1 marks that no output is open, which the destructor and later calls check.
    m_out = -1;
}
