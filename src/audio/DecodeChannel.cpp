#include "audio/DecodeChannel.h"

#include "audio/AudioLibrary.h"
#include "core/SampleConvert.h"
#include "core/FileCopy.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Bytes FFmpeg reads from the file at a time.
constexpr int InputBufferBytes = 64 * 1024;
// Largest single allocation FFmpeg may make. Demuxers size metadata buffers by what a chunk
// claims (a WAV LIST/INFO item claiming 2 GB in a 2 KB file); with this cap such a claim fails
// at once instead of costing gigabytes. Audio frames and packets stay far below it; a tag
// picture above it is dropped, the audio still opens.
constexpr size_t MaxAllocationBytes = 16 << 20;
// How often a read waiting on a pipe or FIFO looks at the cancellation flag (milliseconds).
constexpr int WaitSliceMs = 100;

// The FFmpeg or system error (a negative AVERROR) behind the last code this thread threw; 0 when
// the code says all there is.
thread_local int t_reason = 0;

[[noreturn]] void fail(int code, int reason)
{
    t_reason = reason;
    throw code;
}

// A demuxer asking for a second file (a playlist, a reference to a URL) is refused: we decode
// the one file the user named and nothing it points to.
int refuseNestedOpen(AVFormatContext *, AVIOContext **, const char *, int, AVDictionary **)
{
    return AVERROR(EPERM);
}
} // namespace

void DecodeChannel::FormatCloser::operator()(AVFormatContext *p) const
{
    avformat_close_input(&p);
}
void DecodeChannel::CodecCloser::operator()(AVCodecContext *p) const
{
    avcodec_free_context(&p);
}
void DecodeChannel::SwrCloser::operator()(SwrContext *p) const
{
    swr_free(&p);
}
void DecodeChannel::PacketCloser::operator()(AVPacket *p) const
{
    av_packet_free(&p);
}
void DecodeChannel::FrameCloser::operator()(AVFrame *p) const
{
    av_frame_free(&p);
}

void DecodeChannel::InputCloser::operator()(AVIOContext *p) const
{
    av_freep(&p->buffer);
    avio_context_free(&p);
}
DecodeChannel::Descriptor::~Descriptor()
{
    if (fd >= 0)
        ::close(fd);
}

int DecodeChannel::interrupted(void *opaque)
{
    return static_cast<const DecodeChannel *>(opaque)->cancelled() ? 1 : 0;
}

int DecodeChannel::readInput(void *opaque, uint8_t *buffer, int size)
{
    auto *self = static_cast<DecodeChannel *>(opaque);
    for (;;) {
        if (self->cancelled())
            return AVERROR_EXIT;
        if (!self->m_regular) {
            pollfd waiting{self->m_file.fd, POLLIN, 0};
            const int ready = ::poll(&waiting, 1, WaitSliceMs);
            if (ready < 0 && errno != EINTR)
                return AVERROR(errno);
            if (ready <= 0)
                continue;
        }
        const ssize_t got = ::read(self->m_file.fd, buffer, size_t(size));
        if (got > 0)
            return int(got);
        if (got == 0)
            return AVERROR_EOF;
        if (errno != EINTR && errno != EAGAIN)
            return AVERROR(errno);
    }
}

int64_t DecodeChannel::seekInput(void *opaque, int64_t offset, int whence)
{
    const int fd = static_cast<DecodeChannel *>(opaque)->m_file.fd;
    if (whence == AVSEEK_SIZE) {
        struct stat info {};
        return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
    }
    const off_t position = ::lseek(fd, off_t(offset), whence & ~AVSEEK_FORCE);
    return position < 0 ? AVERROR(errno) : int64_t(position);
}

void DecodeChannel::openInput()
{
    // Non-blocking: opening a FIFO must not wait for a writer (reads wait in slices instead).
    m_file.fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (m_file.fd < 0 || ::fstat(m_file.fd, &info) != 0)
        fail(BASS_ERROR_FILEOPEN, AVERROR(errno));
    if (S_ISDIR(info.st_mode))
        fail(BASS_ERROR_FILEOPEN, AVERROR(EISDIR));
    m_regular = S_ISREG(info.st_mode);
    auto *buffer = static_cast<uint8_t *>(av_malloc(InputBufferBytes));
    if (!buffer)
        throw BASS_ERROR_DECODE;
    AVIOContext *input = avio_alloc_context(buffer, InputBufferBytes, 0, this, &readInput,
                                            nullptr, m_regular ? &seekInput : nullptr);
    if (!input) {
        av_free(buffer);
        throw BASS_ERROR_DECODE;
    }
    m_input.reset(input);
    if (!m_regular)
        input->seekable = 0;
}

namespace {

bool isExactFormat(int format)
{
    return format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P
        || format == AV_SAMPLE_FMT_U8 || format == AV_SAMPLE_FMT_U8P;
}

// 8- or 16-bit integer PCM in WAV or AIFF, as the header says: what is read past the decoder.
bool plainPcm(const AVFormatContext *format)
{
    const std::string container = format->iformat->name;
    if ((container != "wav" && container != "aiff") || format->nb_streams != 1)
        return false;
    const AVCodecID id = format->streams[0]->codecpar->codec_id;
    return id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S16BE || id == AV_CODEC_ID_PCM_U8
        || id == AV_CODEC_ID_PCM_S8;
}

// Reads exactly Bytes at Offset; false when the file ends first or reading fails.
bool readAt(int fd, void *data, size_t bytes, int64_t offset)
{
    auto *p = static_cast<uint8_t *>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, p, bytes, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= size_t(n);
        offset += n;
    }
    return true;
}

} // namespace

DecodeChannel::DecodeChannel(const std::string &Path, bool Sample16,
                             const std::atomic<bool> *Cancel, bool Deep)
    : m_path(Path), m_cancel(Cancel), m_sample16(Sample16)
{
    t_reason = 0;
    av_log_set_level(AV_LOG_QUIET);  // damaged input is normal here; FFmpeg must not print
    av_max_alloc(MaxAllocationBytes);
    openInput();
    AVFormatContext *format = avformat_alloc_context();
    if (!format)
        throw BASS_ERROR_DECODE;
    format->pb = m_input.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->interrupt_callback = AVIOInterruptCB{&DecodeChannel::interrupted, this};
    format->io_open = &refuseNestedOpen;
    // WAV and W64 hand out PCM in packets of 4 KiB unless told otherwise: an hour of 96 kHz
    // audio would be half a million packets, each allocated, decoded and freed on its own.
    // Other demuxers leave the option unused.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "max_size", "262144", 0);
    // avformat_open_input frees the context when it fails.
    const int opened = avformat_open_input(&format, Path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        fail(cancelled() ? BASS_ERROR_CANCEL : BASS_ERROR_FILEOPEN, opened);
    m_format.reset(format);
    // The WAV demuxer has the codec of 16-bit PCM probed (is it AC-3 or DTS in disguise?) over
    // the first 5 MB, running every format's probe again each time the data doubles: a third of
    // the time of opening an hour. The first packet (256 KiB) settles that question as well.
    if (plainPcm(format))
        format->probesize = 1 << 16;
    if (const int found = avformat_find_stream_info(format, nullptr); found < 0 || cancelled())
        fail(cancelled() ? BASS_ERROR_CANCEL : BASS_ERROR_FORMAT, std::min(found, 0));
    const AVCodec *codec = nullptr;
    m_stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec)
        throw BASS_ERROR_FORMAT;
    AVStream *stream = format->streams[m_stream];
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec)
        fail(BASS_ERROR_FORMAT, AVERROR(ENOMEM));
    if (const int taken = avcodec_parameters_to_context(m_codec.get(), stream->codecpar); taken < 0)
        fail(BASS_ERROR_FORMAT, taken);
    m_codec->pkt_timebase = stream->time_base;
    if (const int opened = avcodec_open2(m_codec.get(), codec, nullptr); opened < 0)
        fail(BASS_ERROR_FORMAT, opened);
    m_rate = m_codec->sample_rate;
    m_channels = m_codec->ch_layout.nb_channels;
    if (m_rate <= 0 || m_channels <= 0)
        throw BASS_ERROR_FORMAT;
    const AVCodecParameters *par = stream->codecpar;
    m_origBits = par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample
                                              : par->bits_per_coded_sample;
    // Some decoders (TTA, ALAC) give the depth only once open.
    m_origBits = std::max(m_origBits, m_codec->bits_per_raw_sample);
    if (codec->id == AV_CODEC_ID_MP3 || codec->id == AV_CODEC_ID_MP2
        || codec->id == AV_CODEC_ID_WMAV1 || codec->id == AV_CODEC_ID_WMAV2)
        m_origBits = 0;  // a lossy source has no stored sample depth
    const AVCodecDescriptor *descriptor = avcodec_descriptor_get(codec->id);
    // WavPack is both: lossless, or lossy in its hybrid mode.
    const bool canBeLossless = descriptor && (descriptor->props & AV_CODEC_PROP_LOSSLESS);
    const bool lossless = canBeLossless && !(descriptor->props & AV_CODEC_PROP_LOSSY);
    const AVSampleFormat decoded = m_codec->sample_fmt;
    const bool floatPcm = decoded == AV_SAMPLE_FMT_FLT || decoded == AV_SAMPLE_FMT_FLTP
        || decoded == AV_SAMPLE_FMT_DBL || decoded == AV_SAMPLE_FMT_DBLP;
    m_sourceFloat = canBeLossless && floatPcm;
    if (Deep && m_sample16 && canBeLossless && (m_origBits > 16 || floatPcm)) {
        m_sample16 = false;
        m_deep = true;
    }
    m_exact = m_sample16 && lossless;

    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m_lengthFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, m_rate});
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        m_lengthFrames = av_rescale(format->duration, m_rate, AV_TIME_BASE);
    // A header may claim any duration: keep the estimate one whose byte count can be computed.
    m_lengthFrames = std::clamp<int64_t>(
        m_lengthFrames, 0, std::numeric_limits<int64_t>::max() / (int64_t(std::max(m_channels, 1)) * 8));

    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_packet || !m_frame)
        throw BASS_ERROR_DECODE;

    struct stat info {};
    if (m_exact && m_regular && ::fstat(m_file.fd, &info) == 0)
        openRawPcm(info.st_size);
}

DecodeChannel::~DecodeChannel() = default;

void DecodeChannel::openRawPcm(int64_t fileBytes)
{
    const AVCodecID id = m_codec->codec_id;
    const std::string container = m_format->iformat->name;
    const bool wav = container == "wav";
    if (!(wav || container == "aiff"))
        return;
    const int bytes = id == AV_CODEC_ID_PCM_S16LE || id == AV_CODEC_ID_PCM_S16BE ? 2
        : id == AV_CODEC_ID_PCM_U8 || id == AV_CODEC_ID_PCM_S8                 ? 1
                                                                                : 0;
    const int64_t blockAlign = int64_t(bytes) * m_channels;
    if (bytes == 0 || m_codec->block_align != blockAlign)
        return;
    // The first packet tells where the sample data starts; the chunk header right before it must
    // agree with the demuxer, otherwise the file is left to the demuxer.
    const int got = av_read_frame(m_format.get(), m_packet.get());
    if (got < 0)
        return;
    const int64_t start = m_packet->pos;
    uint8_t header[16];
    const int headerBytes = wav ? 8 : 16;
    int64_t dataBytes = -1;
    if (m_packet->stream_index == m_stream && start >= headerBytes
        && readAt(m_file.fd, header, size_t(headerBytes), start - headerBytes)) {
        if (wav && std::memcmp(header, "data", 4) == 0)
            dataBytes = AV_RL32(header + 4);
        if (!wav && std::memcmp(header, "SSND", 4) == 0 && AV_RB32(header + 8) == 0)
            dataBytes = int64_t(AV_RB32(header + 4)) - 8;
    }
    if (dataBytes <= 0 || dataBytes % blockAlign != 0 || start + dataBytes > fileBytes
        || m_packet->size > dataBytes) {
        m_havePacket = true;  // decoded as usual, starting with this packet
        return;
    }
    av_packet_unref(m_packet.get());
    m_rawPos = start;
    m_rawEnd = start + dataBytes;
    m_rawBigEndian = id == AV_CODEC_ID_PCM_S16BE;
    m_raw8 = bytes == 1;
    m_lengthFrames = dataBytes / blockAlign;
}

bool DecodeChannel::active() const
{
    if (m_rawPos >= 0)
        return m_rawPos < m_rawEnd;
    return !m_ended || m_pendingOffset < m_pending.size();
}

bool DecodeChannel::splittable() const
{
    if (m_rawPos >= 0)
        return false;
    const AVCodecID id = m_codec->codec_id;
    if (id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2)
        return wmaSplittable();
    return (id == AV_CODEC_ID_MP3 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP1)
        && !(m_codec->codec->capabilities & AV_CODEC_CAP_DELAY);
}

// The WMA decoder's own rules, from its set-up: a bit reservoir spreads frames over packets
// (the samples per packet are then known only when decoding), and noise coding draws from a
// generator whose position depends on every block since the start.
bool DecodeChannel::wmaSplittable() const
{
    const AVCodecContext *codec = m_codec.get();
    const bool version1 = codec->codec_id == AV_CODEC_ID_WMAV1;
    const int flagsAt = version1 ? 2 : 4;
    const int flags = codec->extradata_size >= flagsAt + 2 ? AV_RL16(codec->extradata + flagsAt)
                                                          : 0;
    if ((flags & 0x0002) || codec->block_align <= 0 || codec->bit_rate <= 0 || m_channels > 2)
        return false;
    int rate = m_rate;
    if (!version1)
        rate = rate >= 44100 ? 44100 : rate >= 22050 ? 22050 : rate >= 16000 ? 16000
            : rate >= 11025 ? 11025 : rate >= 8000 ? 8000 : rate;
    const float bps = float(codec->bit_rate) / float(m_channels * m_rate);
    const float bps1 = m_channels == 2 ? bps * 1.6f : bps;
    return (rate == 44100 && bps1 >= 0.61f) || (rate == 22050 && bps1 >= 1.16f)
        || (rate == 8000 && bps > 0.75f);
}

int DecodeChannel::prerollPackets(int64_t KeepFrames) const
{
    const AVCodecID id = m_codec->codec_id;
    if (id != AV_CODEC_ID_WMAV1 && id != AV_CODEC_ID_WMAV2)
        return PrerollPackets;
    // The decoder settles after one packet but drops the first two frames it gives; then the
    // kept frames, and two packets to spare.
    const int64_t frames = wmaPacketFrames();
    return int(2 + (std::max<int64_t>(0, KeepFrames) + frames - 1) / frames + 2);
}

void DecodeChannel::setPart(int64_t From, int64_t To, int Preroll, int64_t KeepFrames)
{
    m_part = true;
    m_partFrom = From;
    m_partTo = To;
    m_partPreroll = std::max(0, Preroll);
    m_keepFrames = std::max<int64_t>(0, KeepFrames);
    const AVCodecID id = m_codec->codec_id;
    if (id == AV_CODEC_ID_WMAV1 || id == AV_CODEC_ID_WMAV2) {
        // One frame per packet (no bit reservoir); the decoder drops the first two.
        m_packetFrames = wmaPacketFrames();
        m_framesBefore = -2 * m_packetFrames;
    }
}

int64_t DecodeChannel::wmaPacketFrames() const
{
    const bool version1 = m_codec->codec_id == AV_CODEC_ID_WMAV1;
    const int bits = m_rate <= 16000                                  ? 9
        : m_rate <= 22050 || (m_rate <= 32000 && version1)            ? 10
                                                                      : 11;
    return int64_t(1) << bits;
}

int DecodeChannel::lastReason()
{
    return t_reason;
}

void DecodeChannel::setLastReason(int Reason)
{
    t_reason = Reason;
}

int64_t DecodeChannel::read(void *Out, int64_t MaxFrames)
{
    t_reason = 0;
    if (m_rawPos >= 0)
        return readRaw(Out, MaxFrames);
    auto *out = static_cast<uint8_t *>(Out);
    const size_t frameBytes = size_t(m_channels) * size_t(sampleBytes());
    int64_t done = 0;
    while (done < MaxFrames) {
        if (m_pendingOffset >= m_pending.size()) {
            m_pending.clear();
            m_pendingOffset = 0;
            if (m_ended || !decodeMore())
                break;
            continue;
        }
        const int64_t available = int64_t((m_pending.size() - m_pendingOffset) / frameBytes);
        const int64_t frames = std::min(available, MaxFrames - done);
        std::memcpy(out + size_t(done) * frameBytes, m_pending.data() + m_pendingOffset,
                    size_t(frames) * frameBytes);
        m_pendingOffset += size_t(frames) * frameBytes;
        done += frames;
    }
    m_deliveredFrames += done;
    return done;
}

int64_t DecodeChannel::readRaw(void *Out, int64_t MaxFrames)
{
    const int64_t blockAlign = int64_t(m_channels) * (m_raw8 ? 1 : 2);
    const int64_t frames = std::min(MaxFrames, (m_rawEnd - m_rawPos) / blockAlign);
    if (frames <= 0)
        return 0;
    if (cancelled())
        throw BASS_ERROR_CANCEL;
    const size_t bytes = size_t(frames * blockAlign);
    const size_t samples = size_t(frames) * size_t(m_channels);
    auto *out = static_cast<int16_t *>(Out);
    void *target = out;
    if (m_raw8) {
        m_rawBytes.resize(bytes);
        target = m_rawBytes.data();
    }
    errno = 0;
    if (!readAt(m_file.fd, target, bytes, m_rawPos))  // the file shrank or cannot be read
        fail(BASS_ERROR_DECODE, errno != 0 ? AVERROR(errno) : AVERROR_EOF);
    m_rawPos += int64_t(bytes);
    if (m_raw8 && m_codec->codec_id == AV_CODEC_ID_PCM_S8)
        SampleConvert::fromSigned8(reinterpret_cast<const int8_t *>(m_rawBytes.data()), out,
                                   samples);
    else if (m_raw8)
        SampleConvert::fromUnsigned8(m_rawBytes.data(), out, samples);
    else if (m_rawBigEndian)
        SampleConvert::swapBytes16(out, samples);
    m_deliveredFrames += frames;
    return frames;
}

int64_t DecodeChannel::copyRaw(int TargetFd, int64_t TargetOffset, int64_t MaxFrames,
                               const std::function<void(const char *, size_t)> &Seen)
{
    t_reason = 0;
    if (m_rawPos < 0 || m_raw8 || m_rawBigEndian)
        return -1;
    const int64_t blockAlign = int64_t(m_channels) * 2;
    const int64_t frames = std::min(MaxFrames, (m_rawEnd - m_rawPos) / blockAlign);
    if (frames <= 0)
        return 0;
    if (cancelled())
        throw BASS_ERROR_CANCEL;
    const int64_t bytes = frames * blockAlign;
    // Pieces that stay in the processor's cache while Seen reads them and they are written.
    constexpr int64_t PieceBytes = 256 << 10;
    const int64_t copied = Seen ? FileCopy::copySeen(m_file.fd, m_rawPos, TargetFd, TargetOffset, bytes,
                                                     size_t(std::max(PieceBytes / blockAlign, int64_t(1)) * blockAlign), Seen)
                                : FileCopy::copy(m_file.fd, m_rawPos, TargetFd, TargetOffset, bytes);
    if (copied != bytes)
        fail(BASS_ERROR_DECODE, AVERROR_EOF);  // the file shrank
    m_rawPos += bytes;
    m_deliveredFrames += frames;
    return frames;
}

bool DecodeChannel::decodeMore()
{
    for (;;) {
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0) {
            if (m_sendingOwned)
                convertFrame();
            else if (m_keepFrames > 0)
                keepPreroll();
            av_frame_unref(m_frame.get());
            if (!m_pending.empty())
                return true;
            continue;
        }
        if (received == AVERROR_EOF) {
            m_ended = true;
            return false;
        }
        // EAGAIN, or a damaged frame that is skipped as players do: feed more input.
        if (m_inputDone) {
            m_ended = true;
            return false;
        }
        if (!nextPacket()) {
            m_inputDone = true;
            if (!m_partCut)
                avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        avcodec_send_packet(m_codec.get(), m_packet.get());  // bad packets are dropped
        av_packet_unref(m_packet.get());
    }
}

bool DecodeChannel::nextPacket()
{
    if (m_havePacket) {
        m_havePacket = false;
        return true;
    }
    // A part sends its pre-roll once it met its first packet (queued last).
    if (!m_preroll.empty() && m_preroll.back()->pos >= m_partFrom) {
        av_packet_move_ref(m_packet.get(), m_preroll.front().get());
        m_preroll.pop_front();
        m_sendingOwned = m_packet->pos >= m_partFrom;
        return true;
    }
    for (;;) {
        if (cancelled())
            throw BASS_ERROR_CANCEL;
        const int read = av_read_frame(m_format.get(), m_packet.get());
        if (read == AVERROR_EOF)
            return false;
        if (read < 0)
            fail(cancelled() ? BASS_ERROR_CANCEL : BASS_ERROR_DECODE, read);
        if (m_packet->stream_index != m_stream) {
            av_packet_unref(m_packet.get());
            continue;
        }
        if (!m_part)
            return true;
        const int64_t pos = m_packet->pos;
        m_packetPos = std::max(m_packetPos, pos);
        if (pos < 0)
            m_partValid = false;
        if (m_partTo >= 0 && pos >= m_partTo) {
            av_packet_unref(m_packet.get());
            m_partCut = true;
            return false;
        }
        if (pos >= m_partFrom) {
            if (m_preroll.empty()) {
                m_sendingOwned = true;
                return true;
            }
            Packet held(av_packet_alloc());
            if (!held)
                throw BASS_ERROR_DECODE;
            av_packet_move_ref(held.get(), m_packet.get());
            m_preroll.push_back(std::move(held));
            return nextPacket();
        }
        account(m_packet.get());
        Packet slot;
        if (m_partPreroll == 0) {
            av_packet_unref(m_packet.get());
            continue;
        }
        if (int(m_preroll.size()) == m_partPreroll) {
            slot = std::move(m_preroll.front());
            m_preroll.pop_front();
            av_packet_unref(slot.get());
        } else {
            slot.reset(av_packet_alloc());
            if (!slot)
                throw BASS_ERROR_DECODE;
        }
        av_packet_move_ref(slot.get(), m_packet.get());
        m_preroll.push_back(std::move(slot));
    }
}

void DecodeChannel::account(const AVPacket *packet)
{
    if (m_packetFrames > 0) {
        // The decoder refuses a packet shorter than a block.
        if (packet->size >= m_codec->block_align)
            m_framesBefore += m_packetFrames;
        return;
    }
    if (packet->duration <= 0) {
        m_partValid = false;
        return;
    }
    const AVRational base = m_format->streams[m_stream]->time_base;
    int64_t frames = av_rescale_q(packet->duration, base, AVRational{1, m_rate});
    size_t size = 0;
    const uint8_t *side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (side && size >= 10)
        frames -= int64_t(AV_RL32(side)) + int64_t(AV_RL32(side + 4));
    m_framesBefore += frames;
}

void DecodeChannel::keepPreroll()
{
    convertFrame();
    const size_t keepBytes = size_t(m_keepFrames) * size_t(m_channels) * size_t(sampleBytes());
    m_prerollTail.insert(m_prerollTail.end(), m_pending.begin(), m_pending.end());
    m_pending.clear();
    if (m_prerollTail.size() > keepBytes)
        m_prerollTail.erase(m_prerollTail.begin(),
                            m_prerollTail.begin() + std::ptrdiff_t(m_prerollTail.size() - keepBytes));
}

const float *DecodeChannel::toFloat(AVFrame *frame)
{
    const int count = frame->nb_samples;
    if (frame->format == AV_SAMPLE_FMT_FLT)
        return reinterpret_cast<const float *>(frame->data[0]);
    m_floats.resize(size_t(count) * size_t(m_channels));
    if (!m_swr) {
        SwrContext *swr = nullptr;
        if (swr_alloc_set_opts2(&swr, &frame->ch_layout, AV_SAMPLE_FMT_FLT, frame->sample_rate,
                                &frame->ch_layout, AVSampleFormat(frame->format),
                                frame->sample_rate, 0, nullptr) < 0)
            throw BASS_ERROR_DECODE;
        m_swr.reset(swr);
        if (swr_init(swr) < 0)
            throw BASS_ERROR_DECODE;
    }
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(m_floats.data())};
    const int converted = swr_convert(m_swr.get(), out, count,
                                      const_cast<const uint8_t **>(frame->extended_data), count);
    if (converted < 0)
        throw BASS_ERROR_DECODE;
    m_floats.resize(size_t(converted) * size_t(m_channels));
    return m_floats.data();
}

void DecodeChannel::convertFrame()
{
    AVFrame *frame = m_frame.get();
    const int count = frame->nb_samples;
    if (count <= 0 || frame->ch_layout.nb_channels != m_channels)
        return;
    const size_t frames = size_t(count);
    const size_t samples = frames * size_t(m_channels);
    m_pending.resize(samples * size_t(sampleBytes()));
    const int format = frame->format;
    if (!m_sample16) {
        auto *out = reinterpret_cast<float *>(m_pending.data());
        if (m_deep && isExactFormat(format))
            throw BASS_ERROR_DEPTH;  // claims more bits than it delivers
        switch (format) {
        case AV_SAMPLE_FMT_FLTP:
            SampleConvert::fromPlanarFloatsToFloats(
                reinterpret_cast<const float *const *>(frame->extended_data), m_channels, frames,
                out);
            return;
        case AV_SAMPLE_FMT_S32:
            SampleConvert::fromInt32(reinterpret_cast<const int32_t *>(frame->data[0]), out,
                                     samples);
            return;
        case AV_SAMPLE_FMT_S32P:
            SampleConvert::fromPlanarInt32(
                reinterpret_cast<const int32_t *const *>(frame->extended_data), m_channels,
                frames, out);
            return;
        case AV_SAMPLE_FMT_DBLP:
            SampleConvert::fromPlanarDoubles(
                reinterpret_cast<const double *const *>(frame->extended_data), m_channels, frames,
                out);
            return;
        case AV_SAMPLE_FMT_DBL: {
            const double *in = reinterpret_cast<const double *>(frame->data[0]);
            for (size_t i = 0; i < samples; ++i)
                out[i] = float(in[i]);
            return;
        }
        default:
            break;
        }
        const float *in = toFloat(frame);
        m_pending.resize((format == AV_SAMPLE_FMT_FLT ? samples : m_floats.size()) * 4);
        std::memcpy(m_pending.data(), in, m_pending.size());
        return;
    }
    auto *out = reinterpret_cast<int16_t *>(m_pending.data());
    if (m_exact && isExactFormat(format)) {
        if (format == AV_SAMPLE_FMT_S16) {
            std::memcpy(out, frame->data[0], samples * 2);
        } else if (format == AV_SAMPLE_FMT_S16P) {
            SampleConvert::fromPlanar16(
                reinterpret_cast<const int16_t *const *>(frame->extended_data), m_channels,
                frames, out);
        } else if (format == AV_SAMPLE_FMT_U8) {
            SampleConvert::fromUnsigned8(frame->data[0], out, samples);
        } else {
            for (int c = 0; c < m_channels; ++c)
                for (size_t i = 0; i < frames; ++i)
                    out[i * size_t(m_channels) + size_t(c)] =
                        int16_t((int(frame->extended_data[c][i]) - 128) * 256);
        }
        return;
    }
    if (format == AV_SAMPLE_FMT_FLTP) {
        SampleConvert::fromPlanarFloats(
            reinterpret_cast<const float *const *>(frame->extended_data), m_channels, frames, out);
        return;
    }
    const float *in = toFloat(frame);
    const size_t converted = format == AV_SAMPLE_FMT_FLT ? samples : m_floats.size();
    m_pending.resize(converted * 2);
    SampleConvert::fromFloats(in, reinterpret_cast<int16_t *>(m_pending.data()), converted);
}
