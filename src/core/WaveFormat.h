#pragma once
// The store formats the whole program works in (16-bit PCM and 32-bit float, see TStoreKind),
// and the small pure helpers around them.
#include "core/StoreKind.h"

#include <cstdint>

// The formats the decoder, the stores and the player serve; anything else is refused at open.
constexpr int MaxChannels = 8;
constexpr uint32_t MaxSampleRate = 768000;

#pragma pack(push, 1)
// The 44-byte canonical RIFF/WAVE header that begins every store file and every clipboard clip.
// All fields little-endian on disk (we only build for little-endian hosts). A store whose sizes
// do not fit in 32 bits has RiffSize and DataSize both 0xFFFFFFFF: its samples then run from
// byte 44 to the end of the file (see StoreDataBytes).
struct TWaveHeader {
    char riffId[4];            // "RIFF"
    uint32_t RiffSize;         // file size - 8
    char waveId[4];            // "WAVE"
    char fmtId[4];             // "fmt "
    uint32_t FmtSize;          // 16
    uint16_t wFormatTag;       // 1 = PCM, 3 = IEEE float
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;  // nBlockAlign * nSamplesPerSec
    uint16_t nBlockAlign;      // nChannels * bytes per sample
    uint16_t wBitsPerSample;   // 16 or 32
    char dataId[4];            // "data"
    uint32_t DataSize;         // file size - 44
};
#pragma pack(pop)
static_assert(sizeof(TWaveHeader) == 44);

// The wave format record: wFormatTag 1 = PCM, 3 = IEEE float, 0xFFFE = extensible.
struct WAVEFORMATEX {
    uint16_t wFormatTag = 1;
    uint16_t nChannels = 0;
    uint32_t nSamplesPerSec = 0;
    uint32_t nAvgBytesPerSec = 0;
    uint16_t nBlockAlign = 0;
    uint16_t wBitsPerSample = 0;
    uint16_t cbSize = 0;
};

constexpr uint16_t WAVE_FORMAT_PCM = 1;
constexpr uint16_t WAVE_FORMAT_IEEE_FLOAT = 3;
constexpr uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// PCM format record for Rate frames/s, Channels, Bits per sample.
WAVEFORMATEX MakeWaveFormat(uint32_t Rate, uint16_t Channels, uint16_t Bits);

// A complete canonical store header of Kind for DataSize bytes of samples; sizes past 32 bits
// are written as 0xFFFFFFFF (see TWaveHeader).
TWaveHeader MakeWaveHeader(uint32_t Rate, uint16_t Channels, int64_t DataSize,
                           TStoreKind Kind = TStoreKind::Int16);

// Sets Header's RiffSize and DataSize for DataSize bytes of samples (0xFFFFFFFF both past 32 bits).
void SetStoreSizes(TWaveHeader &Header, int64_t DataSize);

// The sample bytes a store header stands for in a store file of FileBytes bytes: DataSize, or,
// for the 0xFFFFFFFF sizes of a large store, FileBytes - 44.
int64_t StoreDataBytes(const TWaveHeader &Header, int64_t FileBytes);

// True when Header is the header of a complete store file of FileBytes bytes: the canonical
// chunk names, a store kind, 1..8 channels, sizes that agree with the file (or the large store's
// 0xFFFFFFFF with at least 4 GiB of samples) and whole frames.
bool IsCompleteStoreHeader(const TWaveHeader &Header, int64_t FileBytes);

// Peak magnitude (0..32768) in dB relative to full scale; -90 for silence (Peak <= 0).
double PeakToDb(int Peak);

// Clamps a computed sample to the 16-bit range.
inline int16_t ClipSample(int32_t Value)
{
    if (Value > 32767)
        return 32767;
    if (Value < -32768)
        return -32768;
    return static_cast<int16_t>(Value);
}
