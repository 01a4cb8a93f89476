/*
 * Writes RIFF/WAVE or RF64 files. Open checks the format, sets the sample kind and sizes, and
 * picks RF64 before the file exists. The first Write or WriteFromFile puts a header with zero
 * sizes; data then follows unchanged and is counted in DataBytes. Close pads odd data and rewrites
 * the header at offset 0 with the real sizes. Header and riffSize both go by isExtensible, so the
 * fmt length and the RIFF size agree.
 */
#include "audio/WAVWriter.h"

#include "core/EngineError.h"

#include <cstring>

namespace {

// Little-endian header builder (we only build for little-endian hosts).
struct HeaderBytes {
    QByteArray bytes;
    void tag(const char *text) { bytes.append(text, 4); }
    void u16(uint16_t v) { put(&v, 2); }
    void u32(uint32_t v) { put(&v, 4); }
    void u64(uint64_t v) { put(&v, 8); }
    void put(const void *data, qsizetype n) { bytes.append(static_cast<const char *>(data), n); }
};

// KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT in GUID byte order, with the tag in the first bytes.
void putSubFormat(HeaderBytes &h, uint16_t tag)
{
    static const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    h.u16(tag);
    h.put(tail, sizeof tail);
}

bool isFloatFormat(const WAVEFORMATEX &Format)
{
    return Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
}

bool isExtensible(const WAVEFORMATEX &Format)
{
    // 16-bit stereo PCM keeps the plain 16-byte fmt body; 24 bits, three channels, float or an
    // extensible tag each take the 40-byte one.
    return Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE || Format.wBitsPerSample > 16
           || Format.nChannels > 2 || isFloatFormat(Format);
}

// Bytes of the ds64 chunk (with its 8-byte chunk header) an RF64 file carries.
constexpr uint64_t Ds64Bytes = 8 + 28;
constexpr uint64_t Max32 = 0xFFFFFFFFu;

// RIFF's size field: everything after it (the pad byte of an odd data chunk included).
uint64_t riffSize(const WAVEFORMATEX &Format, uint64_t DataBytes, bool Rf64)
{
    const uint64_t fmtBytes = isExtensible(Format) ? 40 : 16;
    // 4 for "WAVE", the ds64 chunk if RF64, then the fmt and data chunks: 16-bit stereo PCM with
    // 1000 data bytes gives 4 + 8 + 16 + 8 + 1000 = 1036.
    return 4 + (Rf64 ? Ds64Bytes : 0) + 8 + fmtBytes + 8 + DataBytes + (DataBytes & 1);
}

} // namespace

TWAVWriter::TWAVWriter(const QString &FileName) : TAudioWriter(FileName) {}

TWAVWriter::~TWAVWriter()
{
    try {
        TWAVWriter::Close();
    } catch (...) {
        // Destruction cannot report; the save operation calls Close() itself.
    }
}

QByteArray TWAVWriter::Header(const WAVEFORMATEX &Format, uint64_t DataBytes, bool Rf64)
{
    const bool extensible = isExtensible(Format);
    HeaderBytes h;
    h.tag(Rf64 ? "RF64" : "RIFF");
    h.u32(Rf64 ? uint32_t(Max32) : uint32_t(riffSize(Format, DataBytes, false)));
    h.tag("WAVE");
    if (Rf64) {
        h.tag("ds64");
        h.u32(28);
        h.u64(riffSize(Format, DataBytes, true));
        h.u64(DataBytes);
        // 4000000 bytes of 16-bit stereo (4 bytes a frame) give 1000000 frames; a zero nBlockAlign
        // gives 0 instead of dividing by zero.
        h.u64(Format.nBlockAlign ? DataBytes / Format.nBlockAlign : 0);  // frames
        h.u32(0);  // no table of further chunk sizes
    }
    h.tag("fmt ");
    h.u32(extensible ? 40 : 16);
    h.u16(extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM);
    h.u16(Format.nChannels);
    h.u32(Format.nSamplesPerSec);
    h.u32(Format.nAvgBytesPerSec);
    h.u16(Format.nBlockAlign);
    h.u16(Format.wBitsPerSample);
    if (extensible) {
        // An extension of 22 bytes: valid bits (all of wBitsPerSample), a channel mask of 0, then
        // the sub-format GUID.
        h.u16(22);
        h.u16(Format.wBitsPerSample);
        h.u32(0);
        putSubFormat(h, isFloatFormat(Format) ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
    }
    h.tag("data");
    h.u32(Rf64 ? uint32_t(Max32) : uint32_t(DataBytes));
    return h.bytes;
}

bool TWAVWriter::NeedsRf64(const WAVEFORMATEX &Format, uint64_t DataBytes)
{
    // Plain 16-bit PCM: 4294967260 data bytes give a RIFF size of 4294967296, one past the 32-bit
    // limit, while 4294967258 still fits.
    return riffSize(Format, DataBytes, false) > Max32;
}

void TWAVWriter::Open(const WAVEFORMATEX &NewFormat, const void *)
{
    Format = NewFormat;
    const uint16_t tag = Format.wFormatTag;
    const uint16_t bits = Format.wBitsPerSample;
    if (tag == WAVE_FORMAT_PCM || tag == WAVE_FORMAT_EXTENSIBLE) {
        if (!PcmKind(bits, SampleKind))
            throw EngineError(QCoreApplication::translate("TWAVWriter", "Unsupported PCM: %1 bits").arg(bits));
    } else if (tag != WAVE_FORMAT_IEEE_FLOAT || !FloatKind(bits, SampleKind)) {
        const QString hexTag = QStringLiteral("%1").arg(tag, 4, 16, QLatin1Char('0')).toUpper();
        throw EngineError(QCoreApplication::translate("TWAVWriter", "Sample format not supported: wFormatTag=%1, Bits=%2")
                              .arg(hexTag)
                              .arg(bits));
    }
    BytesPerSample = BytesOfKind(SampleKind);
    // Stereo 24-bit must have nBlockAlign 6; anything else is refused before the file is created.
    const int expected = Format.nChannels * BytesPerSample;
    if (expected != Format.nBlockAlign)
        throw EngineError(QCoreApplication::translate("TWAVWriter", "Wrong nBlockAlign, expected:%1").arg(expected));
    // ExpectedDataBytes of 0 or less starts a plain file; Close then refuses data that outgrows
    // it.
    Rf64 = ExpectedDataBytes > 0 && NeedsRf64(Format, uint64_t(ExpectedDataBytes));
    createStream();
    DataBytes = 0;
    HeaderWritten = false;
}

int32_t TWAVWriter::Write(const void *Buffer, int32_t Size)
{
    if (Closed || !Stream)
        return -1;
    if (Size <= 0)
        return 0;
    if (!HeaderWritten)
        WriteHeader();
    Stream->Write(Buffer, static_cast<size_t>(Size));
    DataBytes += static_cast<uint64_t>(Size);
    return Size;
}

int64_t TWAVWriter::WriteFromFile(int Fd, int64_t Offset, int64_t Bytes)
{
    // Only 16-bit PCM takes the file-to-file copy; every other kind gets -1 and nothing is
    // written.
    if (Closed || !Stream || SampleKind != TSampleKind::PCM16)
        return -1;
    if (Bytes <= 0)
        return 0;
    if (!HeaderWritten)
        WriteHeader();
    const int64_t copied = Stream->AppendFrom(Fd, Offset, Bytes);
    DataBytes += static_cast<uint64_t>(copied);
    return copied;
}

void TWAVWriter::Close()
{
    if (Closed)
        return;
    try {
        // An empty file is no WAV file: a save of nothing still gets a complete header.
        if (!HeaderWritten)
            WriteHeader();
        if (!Rf64 && NeedsRf64(Format, DataBytes))
            throw EngineError(QCoreApplication::translate("TWAVWriter", "The audio data is too large for a WAV file"));
        // The pad byte is not counted in DataBytes; riffSize adds it back, so the header stays
        // right.
        if (DataBytes & 1)
            Stream->Write("", 1);
        const QByteArray header = Header(Format, DataBytes, Rf64);
        // The final header replaces the first in place at the same length, since Format and Rf64
        // have not changed since Open.
        Stream->WriteAt(0, header.constData(), size_t(header.size()));
    } catch (...) {
        // The base Close runs on both paths, so the stream is closed even when the size check or a
        // write throws.
        TAudioWriter::Close();
        throw;
    }
    TAudioWriter::Close();
}

void TWAVWriter::WriteHeader()
{
    const QByteArray header = Header(Format, 0, Rf64);
    Stream->Write(header.constData(), size_t(header.size()));
    DataBytes = 0;
    HeaderWritten = true;
}
