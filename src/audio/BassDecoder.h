#pragma once
// TBASSDecoder: turns an audio file into a store file (the 44-byte canonical header, then
// interleaved samples at the source's rate and channel count), feeding every block to a TFilter
// for the peak index and levels. Sources of more than 16 bits of resolution (integer PCM of 17-32
// bits, float PCM, lossless codecs of more than 16 bits) give a float store (see DecodeChannel),
// all others a 16-bit store: integer sources of 16 bits or less are taken sample for sample;
// MP3 and WMA are decoded on every available core (ParallelDecode), with the same bytes as on
// one.
// Lives on the document's worker thread from construction to destruction.
#include "audio/AudioLibrary.h"
#include "audio/Filter.h"

#include <QString>

class TOpeningPeaks;
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class TBASSDecoder {
public:
    // Frames decoded, filtered and written at a time.
    static constexpr int64_t BlockFrames = 32768;
    // Frames a kernel copy of 16-bit PCM moves at a time (see decodeInOnePiece).
    static constexpr int64_t CopyFrames = 1 << 20;

    // Opens Source for decoding into Output. Throws EngineError("Failed to initialize BASS")
    // when the library cannot start; any other failure only leaves Ready false. Opening and
    // decoding stop soon after *Cancel becomes true (Cancel may be null; else it outlives this).
    TBASSDecoder(const QString &Source, const QString &Output,
                 const std::atomic<bool> *Cancel = nullptr);
    ~TBASSDecoder();
    TBASSDecoder(const TBASSDecoder &) = delete;
    TBASSDecoder &operator=(const TBASSDecoder &) = delete;

    // Writes the output file; true when finished. Progress rises 0..100 (100 on success).
    // False, with the partial output deleted, when cancelled (or the cancellation may surface
    // as the exception below), and with LimitExceeded set when the data would grow past
    // MaxBytes: decoding stops there.
    // Throws EngineError("Decoding failed: %s") after deleting the partial output.
    bool Decode(std::atomic<int> &Progress);

    // v * 32767 in single precision, clipped to -32768..32767, rounded to nearest (ties to even).
    static int16_t FloatToSample(float Value);

    bool Ready = false;
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint32_t AvgBytesPerSec = 0;
    uint16_t BlockAlign = 0;
    uint16_t BitsPerSample = 16;
    // The kind of store Decode writes.
    TStoreKind Kind;
    // Bit depth the source stores its samples in; 16 when the source has none (e.g. MP3).
    uint16_t SourceBits = 16;
    // The source's samples are floats (float PCM, float WavPack).
    bool SourceFloat = false;
    // Bytes of sample data written so far.
    int64_t TotalBytes = 0;
    // Most sample data bytes Decode may write; 0 = no limit.
    int64_t MaxBytes = 0;
    bool LimitExceeded = false;
    std::unique_ptr<TFilter> Filter;
    BASS_CHANNELINFO ChannelInfo{};
    // Cores Decode may use for a source that can be split (1 = decode in one piece).
    int Cores = 1;
    // Packets each part of a decode in parts decodes before its range; < 0: the codec's own.
    int PrerollPackets = -1;
    // Set by Decode: the samples came from a decode in parts.
    bool DecodedInParts = false;
    // Where Decode publishes the peak index while it decodes (see TOpeningPeaks), started with
    // the format and the container's length; null: nowhere. Outlives Decode.
    TOpeningPeaks *Preview = nullptr;
    // The source can be read only once (a FIFO, a pipe, a device): it is decoded on one core and
    // nothing else may open it again (its tags are not read).
    bool ReadOnce = false;

private:
    void open();
    void releaseLibrary();
    bool decodeInParts(std::atomic<int> &progress);
    bool decodeInOnePiece(std::atomic<int> &progress);
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }
    void patchHeader();
    void closeOutput();

    std::u16string m_sourceName;
    QString m_outputName;
    const std::atomic<bool> *m_cancel = nullptr;
    HSTREAM m_channel = 0;
    HPLUGIN m_plugin = 0;
    bool m_libraryUp = false;
    int m_out = -1;  // output file descriptor while Decode runs
    std::vector<float> m_block;
};
