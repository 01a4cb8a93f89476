#pragma once
// DecodeChannel: one input file decoded by FFmpeg into interleaved samples at the source's own
// rate and channel count: 32-bit float, or signed 16-bit. The MP3 encoder delay and padding that
// a LAME/Xing header declares are dropped by FFmpeg, so a gapless-tagged file yields exactly the
// frames that were encoded.
//
// 16-bit output: integer sources of 16 bits or less from lossless codecs are taken sample for
// sample (8-bit as (v - 128) * 256); every other source goes through float and
// SampleConvert::fromFloat. 8- and 16-bit PCM in WAV and AIFF is read straight from the file in
// large blocks, past the decoder; 16-bit little-endian PCM in WAV can be copied straight into
// another file in the kernel (copyRaw).
//
// A channel can decode one part of a frame-based file for a parallel decode (setPart). One thread
// at a time.
//
// The file is read through our own descriptor (opened by its bytes, never taken as an FFmpeg URL,
// non-blocking so a FIFO without writer cannot hang the open), and every read and FFmpeg's
// interrupt check look at the cancellation flag, so probing, opening and decoding all end soon
// after it is set.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <deque>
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
    // Opens Path (the file name's bytes); Sample16 chooses 16-bit output instead of float.
    // Deep (with Sample16): float output after all when the source has more resolution than 16
    // bits (lossless, including integer and float PCM, with more than 16 bits per sample).
    // Float output: float samples unchanged, doubles rounded to the nearest float, integers as
    // SampleConvert::fromInt32 (a 24-bit v as v / 2^23 exactly).
    // Throws int: the library error code (BASS_ERROR_FILEOPEN, _FORMAT, or BASS_ERROR_CANCEL
    // once *Cancel is true). Cancel may be null; else it must outlive the channel.
    DecodeChannel(const std::string &Path, bool Sample16,
                  const std::atomic<bool> *Cancel = nullptr, bool Deep = false);
    ~DecodeChannel();
    DecodeChannel(const DecodeChannel &) = delete;
    DecodeChannel &operator=(const DecodeChannel &) = delete;

    int rate() const { return m_rate; }
    int channels() const { return m_channels; }
    int originalBits() const { return m_origBits; }
    // Whether a lossless source stores float samples (float PCM, float WavPack).
    bool sourceFloat() const { return m_sourceFloat; }
    // Bytes of one output sample: 2 or 4.
    int sampleBytes() const { return m_sample16 ? 2 : 4; }
    const std::string &fileName() const { return m_path; }
    // False for a source that can be read only once (a FIFO, a pipe, a device): it must not be
    // opened again, so it is neither split nor read for tags.
    bool regular() const { return m_regular; }
    // True until every sample was delivered.
    bool active() const;
    // Copies up to MaxFrames whole frames of the chosen sample type into Out; returns the frames
    // copied, 0 at the end. Throws int BASS_ERROR_DECODE when reading the file fails,
    // BASS_ERROR_CANCEL once cancelled.
    // Throws BASS_ERROR_DEPTH when a source that claims more than 16 bits delivers 16-bit or
    // 8-bit samples.
    int64_t read(void *Out, int64_t MaxFrames);
    // The same frames as read() for a source of 16-bit little-endian PCM read past the decoder
    // (WAV): up to MaxFrames of them are copied into TargetFd at byte TargetOffset inside the
    // kernel (FileCopy), never through our memory; with Seen, through a small buffer whose
    // pieces (whole frames) Seen reads first. Returns the frames copied, 0 at the end, -1
    // for any other source (use read()). Throws like read(); a failed write to TargetFd throws
    // EngineError with the system's message.
    int64_t copyRaw(int TargetFd, int64_t TargetOffset, int64_t MaxFrames,
                    const std::function<void(const char *Piece, size_t Bytes)> &Seen = {});
    uint64_t positionBytes() const { return m_deliveredFrames * m_channels * sampleBytes(); }
    uint64_t lengthBytes() const { return m_lengthFrames * m_channels * sampleBytes(); }
    int64_t lengthFrames() const { return m_lengthFrames; }

    // True for codecs whose decoder state after a few packets depends on those packets only and
    // whose samples per packet are known without decoding, so that a part decoded with a
    // pre-roll can give exactly the samples a decode of the whole file gives there: MPEG audio,
    // and WMA version 1 and 2 without bit reservoir and noise coding (the noise generator's
    // state runs through the whole file). ParallelDecode still checks the pre-roll's samples.
    bool splittable() const;
    // Packets a part decodes before its range and drops: enough for the decoder to settle and
    // then give KeepFrames frames (see setPart).
    int prerollPackets(int64_t KeepFrames) const;
    // Restricts the output to the packets that start at byte From or later and before byte To
    // (To < 0: to the end). The Preroll packets before From are decoded and their samples
    // dropped, but for the last KeepFrames frames (prerollTail); earlier ones are only read, so
    // timestamps and gapless trimming stay those of a whole-file decode. A part that ends
    // before the file's end is not flushed: a decoder holding back its last frame (WMA) gives
    // it only at the true end. Before the first read.
    void setPart(int64_t From, int64_t To, int Preroll, int64_t KeepFrames);
    // Part: the frames a whole-file decode gives before the part, counted from the packets'
    // durations and trimming; valid once read() returned frames or the part ended. -1 when some
    // packet had no position or duration (the part cannot be placed).
    int64_t framesBeforePart() const
    {
        return m_partValid ? std::max<int64_t>(0, m_framesBefore) : -1;
    }
    // Part: byte position of the last packet taken from the file (progress).
    int64_t packetPosition() const { return m_packetPos; }
    // Part: the last samples (at most KeepFrames frames) the pre-roll decoded, in the output's
    // sample type; a whole-file decode gives them right before framesBeforePart().
    const std::vector<uint8_t> &prerollTail() const { return m_prerollTail; }

    static constexpr int PrerollPackets = 16;

    // What lies behind the last code this thread's channels threw: a negative FFmpeg error
    // (AVERROR, system errors as AVERROR(errno)), or 0 when the code says all there is.
    static int lastReason();
    // Sets it (a code carried over from another thread).
    static void setLastReason(int Reason);

private:
    struct FormatCloser { void operator()(AVFormatContext *p) const; };
    struct CodecCloser { void operator()(AVCodecContext *p) const; };
    struct SwrCloser { void operator()(SwrContext *p) const; };
    struct PacketCloser { void operator()(AVPacket *p) const; };
    struct FrameCloser { void operator()(AVFrame *p) const; };
    using Packet = std::unique_ptr<AVPacket, PacketCloser>;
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

    void openRawPcm(int64_t fileBytes);
    int64_t readRaw(void *out, int64_t maxFrames);
    // Decodes the next frame into m_pending; false at the end of the stream.
    bool decodeMore();
    // The next packet to send, or false when the input (or the part) ended.
    bool nextPacket();
    void account(const AVPacket *packet);
    void keepPreroll();
    bool wmaSplittable() const;
    int64_t wmaPacketFrames() const;
    void convertFrame();
    const float *toFloat(AVFrame *frame);

    std::string m_path;
    const std::atomic<bool> *m_cancel = nullptr;
    Descriptor m_file;
    bool m_regular = true;  // a regular file: reads never wait, seeks work
    // Declared before m_format: the format context is closed first, while its input still lives.
    std::unique_ptr<AVIOContext, InputCloser> m_input;
    bool m_sample16 = false;
    bool m_exact = false;  // 16-bit output taken without the float step
    bool m_deep = false;   // float output chosen for a source of more than 16 bits
    std::unique_ptr<AVFormatContext, FormatCloser> m_format;
    std::unique_ptr<AVCodecContext, CodecCloser> m_codec;
    std::unique_ptr<SwrContext, SwrCloser> m_swr;
    Packet m_packet;
    std::unique_ptr<AVFrame, FrameCloser> m_frame;
    int m_stream = -1;
    int m_rate = 0;
    int m_channels = 0;
    int m_origBits = 0;
    bool m_sourceFloat = false;
    int64_t m_lengthFrames = 0;
    int64_t m_deliveredFrames = 0;
    std::vector<uint8_t> m_pending;  // converted samples not yet delivered
    size_t m_pendingOffset = 0;      // in bytes
    std::vector<float> m_floats;     // a frame converted to interleaved float
    bool m_havePacket = false;       // m_packet holds a packet read but not yet sent
    bool m_inputDone = false;        // the demuxer reached its end and the decoder was flushed
    bool m_ended = false;            // the decoder gave its last frame

    // Raw PCM in WAV/AIFF, read from m_file: the byte range of sample data still to read.
    int64_t m_rawPos = -1;
    int64_t m_rawEnd = -1;
    bool m_rawBigEndian = false;
    bool m_raw8 = false;
    std::vector<uint8_t> m_rawBytes;

    // Part of a parallel decode.
    bool m_part = false;
    int64_t m_partFrom = 0;
    int64_t m_partTo = -1;
    bool m_partValid = true;
    bool m_sendingOwned = true;      // the packet last sent lies inside the part
    bool m_partCut = false;          // the part ended before the end of the file
    int m_partPreroll = PrerollPackets;
    int64_t m_keepFrames = 0;
    std::vector<uint8_t> m_prerollTail;
    // Frames each packet gives when durations are not exact (WMA: the demuxer's are in
    // milliseconds); 0: from the durations. m_framesBefore starts below 0 by the frames the
    // decoder drops at the start.
    int64_t m_packetFrames = 0;
    int64_t m_framesBefore = 0;
    int64_t m_packetPos = 0;
    std::deque<Packet> m_preroll;    // the last packets before From, oldest first
};
