#pragma once
// TFLACWriter: encodes 16- or 24-bit PCM to a FLAC file with libFLAC, the reference encoder. The
// encoder writes through Stream; at Close it seeks back to complete the STREAMINFO block (total
// samples, MD5 of the audio), which TFileStream allows for bytes already written.
#include "audio/AudioWriter.h"

#include <memory>
#include <vector>

class TFLACWriter : public TAudioWriter {
public:
    // The compression levels libFLAC knows; 5 is its own default.
    static constexpr int32_t MinLevel = 0;
    static constexpr int32_t MaxLevel = 8;
    static constexpr int32_t DefaultLevel = 5;

    explicit TFLACWriter(const QString &FileName);
    ~TFLACWriter() override;

    // Parameters: a const int32_t compression level (clamped to 0..8), or null for Level.
    // Throws "Unsupported PCM: <bits> bits" for anything but 16- or 24-bit PCM and "FLAC: init error"
    // when the encoder rejects the format, both before creating the file.
    void Open(const WAVEFORMATEX &Format, const void *Parameters) override;
    // Encodes the whole frames of the block (24-bit samples packed in 3 bytes). Returns Size (0
    // when the block holds no whole frame), -1 when not open or when the encoder failed; throws
    // the file system's error when writing the file failed.
    int32_t Write(const void *Buffer, int32_t Size) override;
    // Finishes the encoder (the STREAMINFO block is completed) and closes the file. Only the
    // first call does anything; throws "FLAC: could not finish the file" when the encoder failed.
    void Close() override;

    int32_t Level = DefaultLevel;
    // Bytes of a PADDING block the encoder writes after its own metadata blocks, so tags can be
    // placed there once the audio is written without moving it; 0 = none. Set before Open.
    uint32_t MetadataRoom = 0;

private:
    // Owns libFLAC's encoder (its type is an anonymous struct, so it cannot be declared here).
    struct Encoder;
    struct EncoderDeleter {
        void operator()(Encoder *encoder) const;
    };
    // The encoder's file position: it appends at the end, and rewrites the header after seeking.
    int64_t m_position = 0;
    std::unique_ptr<Encoder, EncoderDeleter> m_encoder;
    std::vector<int32_t> m_samples;  // one block widened to the encoder's 32-bit input
    QString m_writeError;            // why the file could not be written, once it failed
    // libFLAC's write, seek and tell callbacks (FLACWriter.cpp).
    struct Callbacks;
    friend struct Callbacks;
};
