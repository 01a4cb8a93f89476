#pragma once
// DecodeChannel: one input file decoded by FFmpeg into interleaved 32-bit float at the source's
// own rate and channel count. The MP3 encoder delay and padding that a LAME/Xing header declares
// are dropped by FFmpeg, so a gapless-tagged file yields exactly the frames that were encoded.
// One thread at a time.
//
// The file is read through our own descriptor (opened by its bytes, never taken as an FFmpeg URL,
// non-blocking so a FIFO without writer cannot hang the open), and every read and FFmpeg's
// interrupt check look at the cancellation flag, so probing, opening and decoding all end soon
// after it is set.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;
struct SwrContext;
struct AVPacket;
struct AVFrame;
struct AVIOContext;

class DecodeChannel {
public:
    // Opens Path (the file name's bytes). Throws int: the library error code
    // (BASS_ERROR_FILEOPEN, _FORMAT, or BASS_ERROR_CANCEL once *Cancel is true). Cancel may be
    // null; else it must outlive the channel.
    explicit DecodeChannel(const std::string &Path, const std::atomic<bool> *Cancel = nullptr);
    ~DecodeChannel();
    DecodeChannel(const DecodeChannel &) = delete;
    DecodeChannel &operator=(const DecodeChannel &) = delete;

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    int originalBits() const { return m_origBits; }
    const std::string &fileName() const { return m_path; }
    // True until every sample was delivered.
    bool active() const;
    // Copies up to MaxFrames whole frames; returns the frames copied, 0 at the end.
    // Throws int BASS_ERROR_DECODE when reading the file fails, BASS_ERROR_CANCEL once cancelled.
    int64_t read(float *Out, int64_t MaxFrames);
    uint64_t positionBytes() const { return m_deliveredFrames * m_channels * sizeof(float); }
    uint64_t lengthBytes() const { return m_lengthFrames * m_channels * sizeof(float); }

private:
    struct FormatCloser { void operator()(AVFormatContext *p) const; };
    struct CodecCloser { void operator()(AVCodecContext *p) const; };
    struct SwrCloser { void operator()(SwrContext *p) const; };
    struct PacketCloser { void operator()(AVPacket *p) const; };
    struct FrameCloser { void operator()(AVFrame *p) const; };
    struct InputCloser { void operator()(AVIOContext *p) const; };
    struct Descriptor {
        int fd = -1;
        ~Descriptor();
    };

    // FFmpeg's callbacks over m_input (opaque = this).
    static int readInput(void *opaque, uint8_t *buffer, int size);
    static int64_t seekInput(void *opaque, int64_t offset, int whence);
    static int interrupted(void *opaque);
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }
    void openInput();

    // Decodes the next frame into m_pending; false at the end of the stream.
    bool decodeMore();
    void convertFrame();

    std::string m_path;
    const std::atomic<bool> *m_cancel = nullptr;
    Descriptor m_file;
    bool m_regular = true;  // a regular file: reads never wait, seeks work
    // Declared before m_format: the format context is closed first, while its input still lives.
    std::unique_ptr<AVIOContext, InputCloser> m_input;
    std::unique_ptr<AVFormatContext, FormatCloser> m_format;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    std::unique_ptr<SwrContext, SwrCloser> m_swr;
    std::unique_ptr<AVPacket, PacketCloser> m_packet;
    std::unique_ptr<AVFrame, FrameCloser> m_frame;
    int m_stream = -1;
    int m_rate = 0;
    int m_channels = 0;
    int m_origBits = 0;
    int64_t m_lengthFrames = 0;
    int64_t m_deliveredFrames = 0;
    std::vector<float> m_pending;  // converted frames not yet delivered
    size_t m_pendingOffset = 0;    // in floats
    bool m_inputDone = false;      // the demuxer reached its end and the decoder was flushed
    bool m_ended = false;          // the decoder gave its last frame
};
