#pragma once
// TMP3Writer: encodes 16-bit PCM (or 32-bit float, when Format says IEEE float with 32 bits)
// to an MP3 file with libmp3lame. The file holds only what the encoder returns: its frames and,
// written over the first frame it reserved, its own info frame (duration, gapless data).
#include "audio/AudioWriter.h"
#include "audio/Mp3Settings.h"

#include <memory>
#include <vector>

struct lame_global_struct;

class TMP3Writer : public TAudioWriter {
public:
    explicit TMP3Writer(const QString &FileName);
    ~TMP3Writer() override;

    // Parameters: a TMP3Settings, or null to keep Settings. Throws "Could not initialize LAME" or
    // "LAME: init error" (the encoder rejected the settings) before creating the file.
    void Open(const WAVEFORMATEX &Format, const void *Parameters) override;
    // Encodes the whole frames of the block. Returns Size, 0 when the block holds no whole frame,
    // the encoder's negative code when it failed, -1 when not open. Float input must sit at a
    // 16-byte aligned address ("Float-data should be aligned at 16 byte").
    int32_t Write(const void *Buffer, int32_t Size) override;
    // Flushes the encoder, writes the info frame over the reserved first frame, closes the file.
    // Only the first call does anything.
    void Close() override;

    bool IsFloat = false;
    TMP3Settings Settings{};
    std::vector<uint8_t> OutBuffer;

private:
    struct LameCloser {
        void operator()(lame_global_struct *handle) const;
    };
    std::unique_ptr<lame_global_struct, LameCloser> Lame;
};
