#include "DecodeChannel.h"

#include "AudioLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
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
    if (m_file.fd < 0 || ::fstat(m_file.fd, &info) != 0 || S_ISDIR(info.st_mode))
        throw BASS_ERROR_FILEOPEN;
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

DecodeChannel::DecodeChannel(const std::string &Path, const std::atomic<bool> *Cancel)
    : m_path(Path), m_cancel(Cancel)
{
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
    // avformat_open_input frees the context when it fails.
    if (avformat_open_input(&format, Path.c_str(), nullptr, nullptr) < 0)
        throw cancelled() ? BASS_ERROR_CANCEL : BASS_ERROR_FILEOPEN;
    m_format.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0 || cancelled())
        throw cancelled() ? BASS_ERROR_CANCEL : BASS_ERROR_FORMAT;
    const AVCodec *codec = nullptr;
    m_stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (m_stream < 0 || !codec)
        throw BASS_ERROR_FORMAT;
    AVStream *stream = format->streams[m_stream];
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = int(i) == m_stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec || avcodec_parameters_to_context(m_codec.get(), stream->codecpar) < 0)
        throw BASS_ERROR_FORMAT;
    m_codec->pkt_timebase = stream->time_base;
    if (avcodec_open2(m_codec.get(), codec, nullptr) < 0)
        throw BASS_ERROR_FORMAT;
    m_rate = m_codec->sample_rate;
    m_channels = m_codec->ch_layout.nb_channels;
    if (m_rate <= 0 || m_channels <= 0)
        throw BASS_ERROR_FORMAT;
    const AVCodecParameters *par = stream->codecpar;
    m_origBits = par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample
                                              : par->bits_per_coded_sample;
    if (codec->id == AV_CODEC_ID_MP3 || codec->id == AV_CODEC_ID_MP2)
        m_origBits = 0;  // a lossy source has no stored sample depth

    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        m_lengthFrames = av_rescale_q(stream->duration, stream->time_base, AVRational{1, m_rate});
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        m_lengthFrames = av_rescale(format->duration, m_rate, AV_TIME_BASE);

    m_packet.reset(av_packet_alloc());
    m_frame.reset(av_frame_alloc());
    if (!m_packet || !m_frame)
        throw BASS_ERROR_DECODE;
}

DecodeChannel::~DecodeChannel() = default;

bool DecodeChannel::active() const
{
    return !m_ended || m_pendingOffset < m_pending.size();
}

int64_t DecodeChannel::read(float *Out, int64_t MaxFrames)
{
    int64_t done = 0;
    while (done < MaxFrames) {
        if (m_pendingOffset >= m_pending.size()) {
            m_pending.clear();
            m_pendingOffset = 0;
            if (m_ended || !decodeMore())
                break;
            continue;
        }
        const int64_t available = int64_t(m_pending.size() - m_pendingOffset) / m_channels;
        const int64_t frames = std::min(available, MaxFrames - done);
        std::memcpy(Out + done * m_channels, m_pending.data() + m_pendingOffset,
                    size_t(frames * m_channels) * sizeof(float));
        m_pendingOffset += size_t(frames * m_channels);
        done += frames;
    }
    m_deliveredFrames += done;
    return done;
}

bool DecodeChannel::decodeMore()
{
    for (;;) {
        const int received = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (received == 0) {
            convertFrame();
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
        if (cancelled())
            throw BASS_ERROR_CANCEL;
        const int read = av_read_frame(m_format.get(), m_packet.get());
        if (read == AVERROR_EOF) {
            m_inputDone = true;
            avcodec_send_packet(m_codec.get(), nullptr);
            continue;
        }
        if (read < 0)
            throw BASS_ERROR_DECODE;
        if (m_packet->stream_index == m_stream)
            avcodec_send_packet(m_codec.get(), m_packet.get());  // bad packets are dropped
        av_packet_unref(m_packet.get());
    }
}

void DecodeChannel::convertFrame()
{
    AVFrame *frame = m_frame.get();
    const int count = frame->nb_samples;
    if (count <= 0 || frame->ch_layout.nb_channels != m_channels)
        return;
    m_pending.resize(size_t(count) * m_channels);
    if (frame->format == AV_SAMPLE_FMT_FLT) {
        std::memcpy(m_pending.data(), frame->data[0], m_pending.size() * sizeof(float));
        return;
    }
    if (frame->format == AV_SAMPLE_FMT_FLTP) {
        float *out = m_pending.data();
        for (int c = 0; c < m_channels; ++c) {
            const float *in = reinterpret_cast<const float *>(frame->extended_data[c]);
            for (int i = 0; i < count; ++i)
                out[size_t(i) * m_channels + c] = in[i];
        }
        return;
    }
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
    uint8_t *out[1] = {reinterpret_cast<uint8_t *>(m_pending.data())};
    const int converted = swr_convert(m_swr.get(), out, count,
                                      const_cast<const uint8_t **>(frame->extended_data), count);
    if (converted < 0)
        throw BASS_ERROR_DECODE;
    m_pending.resize(size_t(converted) * m_channels);
}
