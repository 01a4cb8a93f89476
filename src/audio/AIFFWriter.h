#pragma once
// TAIFFWriter: big-endian "FORM"/"AIFF" files with one COMM and one SSND chunk. Takes the same
// little-endian blocks as the WAV writer and byte-swaps every sample on the way out (8-bit
// samples have their top bit flipped: AIFF stores them signed). The header is written by Open;
// its three sizes are set at Close. Float data keeps the plain AIFF header (sample size 32/64).
#include "audio/AudioWriter.h"

#include <vector>

class TAIFFWriter : public TAudioWriter {
public:
    explicit TAIFFWriter(const QString &FileName);
    ~TAIFFWriter() override;

    // Throws "Unsupported bit depth: <bits>", "AIFF supports only PCM and IEEE float formats",
    // "Invalid BlockAlign value" or (ExpectedDataBytes over MaxDataBytes) "AIFF files hold at
    // most 4 GB of audio" before creating the file.
    void Open(const WAVEFORMATEX &Format, const void *Parameters) override;
    // Size must be a whole number of samples. Returns the bytes written; 0 for no data;
    // -1 when not open.
    int32_t Write(const void *Buffer, int32_t Size) override;
    // Throws "AIFF files hold at most 4 GB of audio" when more came than that.
    void Close() override;

    // The most sample bytes the 32-bit sizes of FORM and SSND leave room for (with the pad byte).
    static constexpr int64_t MaxDataBytes = 0xFFFFFFFFll - 46 - 1;

    // The ten bytes of Value as an 80-bit IEEE 754 extended number, most significant first;
    // ten zero bytes for 0.
    static void EncodeExtended(double Value, uint8_t Out[10]);

    TSampleKind SampleKind = TSampleKind::PCM16;
    int BytesPerSample = 2;
    int64_t SamplesWritten = 0;
    int64_t FormSizePos = 4;
    int64_t FramesPos = 22;
    int64_t SsndSizePos = 42;
    int64_t DataStart = 54;

private:
    void writeHeader();
    void putBigEndian32(int64_t Offset, uint32_t Value);

    std::vector<uint8_t> m_converted;
};
