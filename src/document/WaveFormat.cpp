/*
 * Builds PCM format descriptors and a 44-byte RIFF wave header, and turns a 16-bit sample peak
 * into decibels relative to full scale.
 */
#include "WaveFormat.h"

#include <cmath>
#include <cstring>

WAVEFORMATEX MakeWaveFormat(uint32_t Rate, uint16_t Channels, uint16_t Bits)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = Channels;
    format.nSamplesPerSec = Rate;
    format.nBlockAlign = static_cast<uint16_t>(Channels * (Bits / 8));
    format.nAvgBytesPerSec = format.nBlockAlign * Rate;
    format.wBitsPerSample = Bits;
    format.cbSize = 0;
    return format;
}

TWaveHeader MakeWaveHeader(uint32_t Rate, uint16_t Channels, uint32_t DataSize)
{
    TWaveHeader header;
    std::memcpy(header.riffId, "RIFF", 4);
    // 36 is the header after the size field: 4 for WAVE, 24 for the fmt chunk, 8 for the data
    // chunk header.
    header.RiffSize = DataSize + 36;
    std::memcpy(header.waveId, "WAVE", 4);
    std::memcpy(header.fmtId, "fmt ", 4);
    header.FmtSize = 16;
    header.wFormatTag = WAVE_FORMAT_PCM;
    header.nChannels = Channels;
    header.nSamplesPerSec = Rate;
    header.nBlockAlign = static_cast<uint16_t>(Channels * 2);
    header.nAvgBytesPerSec = header.nBlockAlign * Rate;
    header.wBitsPerSample = 16;
    std::memcpy(header.dataId, "data", 4);
    header.DataSize = DataSize;
    return header;
}

double PeakToDb(int Peak)
{
    if (Peak <= 0)
        return -90.0;
    // A peak of 32768 gives 0 dB and 16384 about -6.02 dB; a zero peak would make log10 diverge.
    return 20.0 * std::log10(Peak / 32768.0);
}
