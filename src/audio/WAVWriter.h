#pragma once
// TWAVWriter: RIFF/WAVE files of 8/16/24/32-bit PCM or 32/64-bit IEEE float. The header is
// written with the first block (or at Close when none came) and written again, with the sizes,
// at Close. Plain 44-byte "fmt " form for mono/stereo PCM up to 16 bits, the 68-byte extensible
// form for everything else. A file whose sizes do not fit RIFF's 32-bit fields is written as
// RF64 (EBU Tech 3306: "RF64" header, the 64-bit sizes in a "ds64" chunk, the 32-bit fields set
// to 0xFFFFFFFF); that form must be known before the first byte, so it is chosen by
// ExpectedDataBytes: more than the plain form holds makes the file RF64 from the start. A data chunk of an odd size is followed by its pad byte.
#include "audio/AudioWriter.h"

#include <QByteArray>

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
    // Throws "The audio data is too large for a WAV file" when more data came than the plain
    // form holds and ExpectedDataBytes had not asked for RF64.
    void Close() override;

    // The header for DataBytes bytes of samples in Format (the form as described above), as RF64
    // when Rf64 is set.
    static QByteArray Header(const WAVEFORMATEX &Format, uint64_t DataBytes, bool Rf64);
    // Whether DataBytes bytes of samples in Format need the RF64 form.
    static bool NeedsRf64(const WAVEFORMATEX &Format, uint64_t DataBytes);

    TSampleKind SampleKind = TSampleKind::PCM16;
    int BytesPerSample = 2;
    uint64_t DataBytes = 0;
    bool HeaderWritten = false;
    bool Rf64 = false;

private:
    void WriteHeader();
};
