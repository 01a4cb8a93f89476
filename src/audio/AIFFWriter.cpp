/*
 * Writes an AIFF file from little-endian WAV-style sample blocks. Open validates the format and
 * writes a 54-byte header whose FORM size, frame count and SSND size stay zero. Write converts
 * each block into a reused buffer and appends it. Close then patches those three fields from the
 * stream's final size and the sample count.
 */
#include "audio/AIFFWriter.h"

#include "core/EngineError.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Writes the low `bytes` bytes of value most significant first and drops any higher bits; for
// example, 18 with 4 bytes gives 00 00 00 12.
void storeBigEndian(uint8_t *out, uint64_t value, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>(value & 0xFF);
        value >>= 8;
    }
}

} // namespace

TAIFFWriter::TAIFFWriter(const QString &FileName) : TAudioWriter(FileName) {}

TAIFFWriter::~TAIFFWriter()
{
    try {
        TAIFFWriter::Close();
    } catch (...) {
        // Destruction cannot report; the save operation calls Close() itself.
    }
}

void TAIFFWriter::Open(const WAVEFORMATEX &NewFormat, const void *)
{
    Format = NewFormat;
    const uint16_t bits = Format.wBitsPerSample;
    const bool pcm = Format.wFormatTag == WAVE_FORMAT_PCM;
    if (!pcm && Format.wFormatTag != WAVE_FORMAT_IEEE_FLOAT)
        throw EngineError(QCoreApplication::translate("TAIFFWriter", "AIFF supports only PCM and IEEE float formats"));
    if (!(pcm ? PcmKind(bits, SampleKind) : FloatKind(bits, SampleKind)))
        throw EngineError(QCoreApplication::translate("TAIFFWriter", "Unsupported bit depth: %1").arg(bits));
    BytesPerSample = bits / 8;
    if (Format.nChannels * BytesPerSample != Format.nBlockAlign)
        throw EngineError(QCoreApplication::translate("TAIFFWriter", "Invalid BlockAlign value"));
    // The chunk sizes are 32-bit fields: the header and the data must fit in them.
    if (ExpectedDataBytes > MaxDataBytes)
        throw EngineError(QCoreApplication::translate("TAIFFWriter", "AIFF files hold at most 4 GB of audio"));
    // The file is created only after every check has passed, so a rejected format leaves no file
    // behind.
    createStream();
    SamplesWritten = 0;
    writeHeader();
}

int32_t TAIFFWriter::Write(const void *Buffer, int32_t Size)
{
    if (!Buffer || Size <= 0)
        return 0;
    if (!Stream || Closed)
        return -1;
    // A trailing partial sample is dropped: Size 7 with 2-byte samples gives n = 3, writes 6 bytes
    // and returns 6.
    const size_t n = static_cast<size_t>(Size) / BytesPerSample;
    const size_t bytes = n * BytesPerSample;
    const auto *in = static_cast<const uint8_t *>(Buffer);
    m_converted.resize(bytes);
    uint8_t *out = m_converted.data();
    if (SampleKind == TSampleKind::PCM8) {
        // WAV's unsigned silence 0x80 becomes AIFF's signed 0x00, and 0xFF becomes 0x7F.
        for (size_t i = 0; i < bytes; ++i)
            out[i] = in[i] ^ 0x80;
    } else if (BytesPerSample == 2) {
        // The common case, as whole 16-bit words: a loop the compiler vectorises.
        for (size_t i = 0; i < n; ++i) {
            uint16_t word;
            std::memcpy(&word, in + 2 * i, 2);
            // Bytes 34 12 come out as 12 34 on any host, because the read and the store use the
            // same byte order.
            word = static_cast<uint16_t>(word >> 8 | word << 8);
            std::memcpy(out + 2 * i, &word, 2);
        }
    } else {
        for (size_t i = 0; i < bytes; i += BytesPerSample)
            std::reverse_copy(in + i, in + i + BytesPerSample, out + i);
    }
    Stream->Write(out, bytes);
    // This counts samples over all channels; Close divides it by nChannels to get the COMM frame
    // count.
    SamplesWritten += static_cast<int64_t>(n);
    return static_cast<int32_t>(bytes);
}

void TAIFFWriter::Close()
{
    if (Closed || !Stream)
        return;
    try {
        const int64_t dataBytes = Stream->Size() - DataStart;
        if (dataBytes > MaxDataBytes)
            throw EngineError(QCoreApplication::translate("TAIFFWriter", "AIFF files hold at most 4 GB of audio"));
        // The SSND size also covers the chunk's 8-byte offset and block-size fields.
        putBigEndian32(SsndSizePos, static_cast<uint32_t>(dataBytes + 8));
        // A chunk of an odd size is followed by a pad byte, which only the FORM size counts.
        if (dataBytes & 1)
            Stream->Write("", 1);
        const int64_t end = Stream->Size();
        const int64_t frames = Format.nChannels ? SamplesWritten / Format.nChannels : 0;
        putBigEndian32(FramesPos, static_cast<uint32_t>(frames));
        // The FORM size counts everything after FORM's own id and size, pad byte included: 1001
        // sample bytes give end 1056, FORM size 1048 and SSND size 1009.
        putBigEndian32(FormSizePos, static_cast<uint32_t>(end - 8));
    } catch (...) {
        TAudioWriter::Close();
        throw;
    }
    TAudioWriter::Close();
}

void TAIFFWriter::EncodeExtended(double Value, uint8_t Out[10])
{
    std::memset(Out, 0, 10);
    if (Value == 0.0 || !std::isfinite(Value))
        return;
    int exponent = 0;
    // Value = fraction * 2^exponent with 0.5 <= |fraction| < 1; the 64-bit mantissa has an
    // explicit leading one, so mantissa = |fraction| * 2^64 and the unbiased exponent is one less.
    const double fraction = std::frexp(std::fabs(Value), &exponent);
    const uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 64));
    // For 44100 Hz, frexp gives 0.6729... with exponent 16, so the field is 15 + 16383 = 0x400E.
    // The mantissa is 44100 shifted left 48 bits, giving the bytes 40 0E AC 44 followed by six
    // zero bytes.
    const uint16_t signAndExponent =
        static_cast<uint16_t>((Value < 0 ? 0x8000 : 0) | ((exponent - 1 + 16383) & 0x7FFF));
    storeBigEndian(Out, signAndExponent, 2);
    storeBigEndian(Out + 2, mantissa, 8);
}

void TAIFFWriter::writeHeader()
{
    // Layout: FORM at 0 with its size at 4, AIFF at 8, COMM at 12 with size 18, channels at 20,
    // frames at 22, bits at 26, rate at 28, and SSND at 38 with its size at 42. The SSND offset
    // and block size at 46 and 50 stay zero.
    uint8_t h[54] = {};
    std::memcpy(h, "FORM", 4);
    std::memcpy(h + 8, "AIFF", 4);
    std::memcpy(h + 12, "COMM", 4);
    storeBigEndian(h + 16, 18, 4);
    storeBigEndian(h + 20, Format.nChannels, 2);
    storeBigEndian(h + 26, Format.wBitsPerSample, 2);
    EncodeExtended(Format.nSamplesPerSec, h + 28);
    std::memcpy(h + 38, "SSND", 4);
    Stream->Write(h, sizeof h);
    FormSizePos = 4;
    FramesPos = 22;
    SsndSizePos = 42;
    DataStart = 54;
}

void TAIFFWriter::putBigEndian32(int64_t Offset, uint32_t Value)
{
    uint8_t bytes[4];
    storeBigEndian(bytes, Value, 4);
    Stream->WriteAt(Offset, bytes, 4);
}
