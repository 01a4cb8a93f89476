/*
 * Builds and checks the 44-byte store header and the PCM format record, and converts peaks to
 * decibels. Sizes past 32 bits go into both size fields as 0xFFFFFFFF, and readers then take the
 * samples to run to the end of the file.
 */
#include "core/WaveFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

WAVEFORMATEX MakeWaveFormat(uint32_t Rate, uint16_t Channels, uint16_t Bits)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = Channels;
    format.nSamplesPerSec = Rate;
    // Stereo 16-bit at 44100 frames a second gives 4 bytes a frame and 176400 bytes a second.
    format.nBlockAlign = static_cast<uint16_t>(Channels * (Bits / 8));
    format.nAvgBytesPerSec = format.nBlockAlign * Rate;
    format.wBitsPerSample = Bits;
    format.cbSize = 0;
    return format;
}

namespace {
constexpr int64_t LargeSize = 0xFFFFFFFF;
}

TWaveHeader MakeWaveHeader(uint32_t Rate, uint16_t Channels, int64_t DataSize, TStoreKind Kind)
{
    // 36 is the header's 44 bytes less the 8 that RiffSize leaves out. A DataSize of up to
    // 4294967259 bytes still fits; one byte more turns both fields into the marker.
    const bool large = DataSize + 36 > LargeSize;
    TWaveHeader header;
    std::memcpy(header.riffId, "RIFF", 4);
    header.RiffSize = large ? uint32_t(LargeSize) : uint32_t(DataSize + 36);
    std::memcpy(header.waveId, "WAVE", 4);
    std::memcpy(header.fmtId, "fmt ", 4);
    header.FmtSize = 16;
    header.wFormatTag = Kind.formatTag();
    header.nChannels = Channels;
    header.nSamplesPerSec = Rate;
    header.nBlockAlign = static_cast<uint16_t>(Channels * Kind.bytes());
    header.nAvgBytesPerSec = header.nBlockAlign * Rate;
    header.wBitsPerSample = Kind.bits();
    std::memcpy(header.dataId, "data", 4);
    header.DataSize = large ? uint32_t(LargeSize) : uint32_t(DataSize);
    return header;
}

void SetStoreSizes(TWaveHeader &Header, int64_t DataSize)
{
    const bool large = DataSize + 36 > LargeSize;
    Header.RiffSize = large ? uint32_t(LargeSize) : uint32_t(DataSize + 36);
    Header.DataSize = large ? uint32_t(LargeSize) : uint32_t(DataSize);
}

int64_t StoreDataBytes(const TWaveHeader &Header, int64_t FileBytes)
{
    // Both fields must carry the marker; the length then comes from the file itself and is never
    // below zero.
    if (Header.RiffSize == LargeSize && Header.DataSize == LargeSize)
        return std::max<int64_t>(0, FileBytes - int64_t(sizeof Header));
    return Header.DataSize;
}

bool IsCompleteStoreHeader(const TWaveHeader &Header, int64_t FileBytes)
{
    TStoreKind kind;
    if (std::memcmp(Header.riffId, "RIFF", 4) != 0 || std::memcmp(Header.waveId, "WAVE", 4) != 0
        || std::memcmp(Header.fmtId, "fmt ", 4) != 0 || std::memcmp(Header.dataId, "data", 4) != 0
        || !TStoreKind::ofHeader(Header, kind) || Header.nChannels < 1 || Header.nChannels > 8
        || FileBytes < int64_t(sizeof Header))
        return false;
    const int64_t data = FileBytes - int64_t(sizeof Header);
    // A marker header is complete only when the samples really are too many for 32 bits; otherwise
    // both sizes must match the file exactly.
    const bool sizesAgree = Header.RiffSize == LargeSize && Header.DataSize == LargeSize
        ? data + 36 > LargeSize
        : int64_t(Header.RiffSize) == FileBytes - 8 && int64_t(Header.DataSize) == data;
    // The samples must be whole frames: stereo float needs a multiple of 8 bytes.
    return sizesAgree && data % (int64_t(Header.nChannels) * kind.bytes()) == 0;
}

double PeakToDb(int Peak)
{
    if (Peak <= 0)
        return -90.0;
    // A peak of 16384 gives about -6.02 dB, and 32768 gives 0.
    return 20.0 * std::log10(Peak / 32768.0);
}
