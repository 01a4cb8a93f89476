#include "WAVWriter.h"

#include "EngineError.h"

#include <cstring>

namespace {

// Little-endian header builder (we only build for little-endian hosts).
struct HeaderBytes {
    uint8_t bytes[68] = {};
    size_t used = 0;
    void tag(const char *text) { put(text, 4); }
    void u16(uint16_t v) { put(&v, 2); }
    void u32(uint32_t v) { put(&v, 4); }
    void put(const void *data, size_t n)
    {
        std::memcpy(bytes + used, data, n);
        used += n;
    }
};

// KSDATAFORMAT_SUBTYPE_PCM / _IEEE_FLOAT in GUID byte order, with the tag in the first bytes.
void putSubFormat(HeaderBytes &h, uint16_t tag)
{
    static const uint8_t tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                     0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    h.u16(tag);
    h.put(tail, sizeof tail);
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
    const int expected = Format.nChannels * BytesPerSample;
    if (expected != Format.nBlockAlign)
        throw EngineError(QCoreApplication::translate("TWAVWriter", "Wrong nBlockAlign, expected:%1").arg(expected));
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
    DataBytes += static_cast<uint32_t>(Size);
    return Size;
}

int64_t TWAVWriter::WriteFromFile(int Fd, int64_t Offset, int64_t Bytes)
{
    if (Closed || !Stream || SampleKind != TSampleKind::PCM16)
        return -1;
    if (Bytes <= 0)
        return 0;
    if (!HeaderWritten)
        WriteHeader();
    const int64_t copied = Stream->AppendFrom(Fd, Offset, Bytes);
    DataBytes += static_cast<uint32_t>(copied);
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
        const uint32_t riffSize = DataBytes + (m_extensible ? 60 : 36);
        Stream->WriteAt(4, &riffSize, 4);
        Stream->WriteAt(m_extensible ? 64 : 40, &DataBytes, 4);
    } catch (...) {
        TAudioWriter::Close();
        throw;
    }
    TAudioWriter::Close();
}

void TWAVWriter::WriteHeader()
{
    const bool isFloat = SampleKind == TSampleKind::Float32 || SampleKind == TSampleKind::Float64;
    m_extensible = Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE || Format.wBitsPerSample > 16
                   || Format.nChannels > 2 || isFloat;
    Format.wFormatTag = m_extensible ? WAVE_FORMAT_EXTENSIBLE : WAVE_FORMAT_PCM;

    HeaderBytes h;
    h.tag("RIFF");
    h.u32(0);
    h.tag("WAVE");
    h.tag("fmt ");
    h.u32(m_extensible ? 40 : 16);
    h.u16(Format.wFormatTag);
    h.u16(Format.nChannels);
    h.u32(Format.nSamplesPerSec);
    h.u32(Format.nAvgBytesPerSec);
    h.u16(Format.nBlockAlign);
    h.u16(Format.wBitsPerSample);
    if (m_extensible) {
        h.u16(22);
        h.u16(Format.wBitsPerSample);
        h.u32(0);
        putSubFormat(h, isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM);
    }
    h.tag("data");
    h.u32(0);
    Stream->Write(h.bytes, h.used);
    DataBytes = 0;
    HeaderWritten = true;
}
