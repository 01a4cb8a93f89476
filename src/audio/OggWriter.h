#pragma once
// TOggWriter: the base of the writers whose encoder makes an Ogg stream (Opus, Vorbis). It takes
// 16-bit PCM or 32-bit float samples, turns them into floats in the codec's channel order (NaN
// and infinities as silence, which an encoder must never see), lets the subclass prepare them
// (resampling) on the caller's thread and encodes on an EncoderThread, so reading and
// preparing the next block overlaps with encoding this one.
//
// The tags go into the stream's own comment header as Vorbis comments; the subclass writes them
// there. Calling order as for every TAudioWriter; Write and Close rethrow the encoder's failure
// (the file system's error, with its reason) on the caller's thread.
#include "audio/AudioWriter.h"

#include <QByteArray>
#include <QList>
#include <memory>
#include <vector>

class EncoderThread;

class TOggWriter : public TAudioWriter {
public:
    // Channel counts Ogg's codecs have a speaker order for (Vorbis order, Opus mapping family 1).
    static constexpr int MaxChannels = 8;

    ~TOggWriter() override;

    // Checks Format (16-bit PCM or 32-bit float, 1 … MaxChannels channels), makes the encoder
    // from Parameters, creates the file and writes the stream's headers as far as the encoder
    // writes them before the audio. Throws EngineError; nothing is created when the format or
    // the settings are refused.
    void Open(const WAVEFORMATEX &Format, const void *Parameters) final;
    // Takes the whole frames of the block. Returns Size (0 without a whole frame), -1 when not
    // open; throws the encoder's failure.
    int32_t Write(const void *Buffer, int32_t Size) final;
    // Ends the stream, waits for the encoder and closes the file. Only the first call does
    // anything; throws the encoder's failure.
    void Close() final;

    // Vorbis comments for the comment header, "KEY=value" in UTF-8. Set before Open.
    QList<QByteArray> Comments;
    // Frames handed to the encoder, at the rate it encodes (the stream's granule count).
    int64_t EncodedFrames = 0;
    // NaN and infinite samples written as silence so far.
    int64_t NonFinite = 0;

    // The channel of a frame in WAV order that takes position Index in Ogg's order (Vorbis
    // channel mapping) for Channels channels (1 … MaxChannels).
    static int wavChannel(int Channels, int Index);

protected:
    explicit TOggWriter(const QString &FileName);

    // Caller's thread, in Open before the file exists: checks Parameters, makes the encoder.
    virtual void setUp(const void *Parameters) = 0;
    // Caller's thread, in Open once Stream exists: what comes before the first block.
    virtual void begin() {}
    // Caller's thread: makes Block (interleaved floats in Ogg's channel order at Format's rate)
    // what the encoder takes, in place. Last: the input ended (Block is empty then).
    virtual void prepare(std::vector<float> &Block, bool Last);
    // Encoder thread: encodes Frames frames at Samples.
    virtual void encode(const float *Samples, size_t Frames) = 0;
    // Encoder thread: ends the stream after the last block.
    virtual void end() = 0;
    // Stops the encoder thread. Subclass destructors call it before their encoder goes.
    void stopEncoding();

private:
    void hand(std::vector<float> &&Block);

    std::unique_ptr<EncoderThread> m_thread;
    bool m_float = false;
};
