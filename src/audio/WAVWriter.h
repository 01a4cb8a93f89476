#pragma once
// TWAVWriter: RIFF/WAVE files of 8/16/24/32-bit PCM or 32/64-bit IEEE float. The header is
// written with the first block (or at Close when none came) and its two sizes are set at Close.
// Plain 44-byte "fmt " form for mono/stereo PCM up to 16 bits, the 68-byte extensible form for
// everything else.
#include "AudioWriter.h"

class TWAVWriter : public TAudioWriter {
public:
    explicit TWAVWriter(const QString &FileName);
    ~TWAVWriter() override;

    // Throws "Unsupported PCM: <bits> bits", "Sample format not supported: wFormatTag=XXXX,
    // Bits=<bits>" or "Wrong nBlockAlign, expected:<n>" before creating the file.
    void Open(const WAVEFORMATEX &Format, const void *Parameters) override;
    // Appends the bytes unchanged; returns Size.
    int32_t Write(const void *Buffer, int32_t Size) override;
    // 16-bit PCM: the bytes are copied file to file in the kernel; other kinds return -1.
    int64_t WriteFromFile(int Fd, int64_t Offset, int64_t Bytes) override;
    void Close() override;

    TSampleKind SampleKind = TSampleKind::PCM16;
    int BytesPerSample = 2;
    uint32_t DataBytes = 0;
    bool HeaderWritten = false;

private:
    void WriteHeader();
    bool m_extensible = false;
};
