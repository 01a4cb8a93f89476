#pragma once
// TAudioWriter: the base of the file writers the save operation feeds. Calling order:
// construction, Open, any number of Write, Close, destruction; all on one thread (the worker).
// Writers know nothing of the document.
//
// Failures: Open throws EngineError for a format it cannot write (before any file is created)
// and for file-system errors; Write and Close throw EngineError for file-system errors.
#include "audio/FileStream.h"
#include "core/WaveFormat.h"

#include <QString>
#include <cstdint>
#include <memory>

class TAudioWriter {
public:
    explicit TAudioWriter(const QString &FileName);
    // Closes the file when still open; errors are swallowed here, so call Close() to see them.
    virtual ~TAudioWriter();
    TAudioWriter(const TAudioWriter &) = delete;
    TAudioWriter &operator=(const TAudioWriter &) = delete;

    // Takes Size bytes of interleaved samples in the layout Format describes (little-endian,
    // channel 0 first in each frame). Returns the bytes taken, or a negative value on failure.
    virtual int32_t Write(const void *Buffer, int32_t Size) = 0;
    // Appends Bytes bytes of 16-bit samples (as Write takes them) read from file Fd at Offset,
    // without passing them through memory where the writer can: returns the bytes taken (fewer
    // when the file ends first), or -1 when this writer needs them through Write instead.
    virtual int64_t WriteFromFile(int Fd, int64_t Offset, int64_t Bytes);
    // Finishes the file. The base version, when not Closed, closes Stream and sets Closed.
    virtual void Close();
    // Checks Format, creates FileName and prepares the writer. Parameters is writer-specific
    // (a TMP3Settings for the MP3 writer) and may be null.
    virtual void Open(const WAVEFORMATEX &Format, const void *Parameters) = 0;

    QString FileName;
    // Create the file exclusively (fail when it exists) instead of replacing it.
    bool Exclusive = false;
    // When >= 0, Open writes into this open file instead of creating FileName (which then only
    // names it), the writer's byte 0 at the file's byte Origin; the descriptor stays the caller's.
    int Descriptor = -1;
    int64_t Origin = 0;
    // The bytes the writer put in its file (from Origin on), known once Close succeeded.
    int64_t Written = 0;
    // Set before Open: the bytes of samples (in Format's layout) the save will hand over; -1 =
    // not known. Writers whose file form depends on the length (WAV: RF64) or that cannot hold
    // it (AIFF) decide by it at Open.
    int64_t ExpectedDataBytes = -1;
    std::unique_ptr<TFileStream> Stream;
    WAVEFORMATEX Format{0, 0, 0, 0, 0, 0, 0};
    // True from construction until Open succeeds, and again after Close.
    bool Closed = true;

protected:
    // Creates Stream for FileName; Closed := false.
    void createStream();
};

// The sample kinds the WAV and AIFF writers accept.
enum class TSampleKind { PCM8, PCM16, PCM24, PCM32, Float32, Float64 };

// Bytes of one sample of one channel.
int BytesOfKind(TSampleKind Kind);

// The kind of integer samples of Bits bits (8, 16, 24, 32) or of float samples (32, 64);
// false for any other depth.
bool PcmKind(uint16_t Bits, TSampleKind &Kind);
bool FloatKind(uint16_t Bits, TSampleKind &Kind);
