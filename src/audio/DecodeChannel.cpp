#include "DecodeChannel.h"

#include "AudioLibrary.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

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

DecodeChannel::DecodeChannel(const std::string &Path) : m_path(Path)
{
    av_log_set_level(AV_LOG_QUIET);  // damaged input is normal here; FFmpeg must not print
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, Path.c_str(), nullptr, nullptr) < 0)
        throw BASS_ERROR_FILEOPEN;
    m_format.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0)
        throw BASS_ERROR_FORMAT;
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
