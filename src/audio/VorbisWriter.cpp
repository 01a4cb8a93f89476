/*
 * Encodes interleaved float frames to Ogg Vorbis with libvorbisenc and libogg. setUp builds State
 * and must run first; begin writes the three header packets, encode feeds the audio in parts, and
 * end marks the stream's end. Each of these turns whatever is ready into pages on Stream. State
 * frees only the library parts its flags say were set up, so a throw part way through setUp leaves
 * nothing behind.
 */
#include "audio/VorbisWriter.h"

#include "core/EngineError.h"
#include "core/FileBytes.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <algorithm>
#include <vorbis/vorbisenc.h>

struct TVorbisWriter::State {
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    ogg_stream_state stream{};
    bool analysing = false;  // dsp and block set up
    bool streaming = false;  // stream set up

    State()
    {
        vorbis_info_init(&info);
        vorbis_comment_init(&comment);
    }
    ~State()
    {
        // Freed in reverse order of setup: the stream, then block before dsp, and info last, since
        // the others were built from it.
        if (streaming)
            ogg_stream_clear(&stream);
        if (analysing) {
            vorbis_block_clear(&block);
            vorbis_dsp_clear(&dsp);
        }
        vorbis_comment_clear(&comment);
        vorbis_info_clear(&info);
    }
    State(const State &) = delete;
    State &operator=(const State &) = delete;
};

TVorbisWriter::TVorbisWriter(const QString &FileName) : TOggWriter(FileName) {}

TVorbisWriter::~TVorbisWriter()
{
    stopEncoding();
}

void TVorbisWriter::setUp(const void *Parameters)
{
    if (Parameters)
        Settings = *static_cast<const TVorbisSettings *>(Parameters);
    const double quality = std::clamp(Settings.Quality, TVorbisSettings::MinQuality,
                                      TVorbisSettings::MaxQuality);
    // A fresh State replaces any earlier one, whose destructor frees its library state.
    m_state = std::make_unique<State>();
    State &s = *m_state;
    // libvorbisenc takes quality on a -0.1 … 1.0 scale, hence the division: 5 becomes 0.5, and -1
    // becomes -0.1.
    if (vorbis_encode_init_vbr(&s.info, Format.nChannels, long(Format.nSamplesPerSec),
                               float(quality / 10.0))
        != 0)
        throw EngineError(QCoreApplication::translate("TVorbisWriter",
                                                      "Vorbis cannot encode %1 channels at %2 Hz.")
                              .arg(Format.nChannels)
                              .arg(Format.nSamplesPerSec));
    if (vorbis_analysis_init(&s.dsp, &s.info) != 0)
        throw EngineError(QCoreApplication::translate("TVorbisWriter",
                                                      "Vorbis cannot encode %1 channels at %2 Hz.")
                              .arg(Format.nChannels)
                              .arg(Format.nSamplesPerSec));
    vorbis_block_init(&s.dsp, &s.block);
    s.analysing = true;
    ogg_stream_init(&s.stream, int(QRandomGenerator::global()->bounded(1, 0x7FFFFFFF)));
    s.streaming = true;
}

void TVorbisWriter::begin()
{
    State &s = *m_state;
    ogg_packet identification{};
    ogg_packet empty{};
    ogg_packet codebooks{};
    // The comment struct is left empty, so the middle packet holds no comments and only serves as
    // the template read below.
    vorbis_analysis_headerout(&s.dsp, &s.comment, &identification, &empty, &codebooks);
    // The comment packet is laid out here: libvorbis grows its packet 256 bytes at a time, which
    // takes minutes for a cover of a few megabytes. Its own packet without comments gives the
    // start (type, "vorbis", the library's name); then the count, each comment, the framing bit.
    const auto *packed = reinterpret_cast<const char *>(empty.packet);
    // A type byte and "vorbis" take 7 bytes, then comes a 4-byte little-endian length of the
    // library's name: a 20-byte name makes the head 31 bytes. A packet under 11 bytes gives a head
    // of 0, which is refused.
    const int64_t head = empty.bytes < 11 ? 0 : 11 + int64_t(FileBytes::littleValue(QByteArray(packed + 7, 4)));
    // Past the head, the packet must still hold its comment count (4 bytes) and its framing byte.
    if (head == 0 || empty.bytes < head + 5)
        throw EngineError(QCoreApplication::translate("TVorbisWriter",
                                                      "Vorbis cannot encode %1 channels at %2 Hz.")
                              .arg(Format.nChannels)
                              .arg(Format.nSamplesPerSec));
    QByteArray packet(packed, qsizetype(head));
    packet += FileBytes::little(uint32_t(Comments.size()), 4);
    for (const QByteArray &comment : Comments)
        packet += FileBytes::little(uint32_t(comment.size()), 4) + comment;
    packet += char(1);
    ogg_packet comments = empty;
    comments.packet = reinterpret_cast<unsigned char *>(packet.data());
    comments.bytes = long(packet.size());
    // Vorbis needs its header packets in this order: identification, comments, codebooks.
    ogg_stream_packetin(&s.stream, &identification);
    ogg_stream_packetin(&s.stream, &comments);
    ogg_stream_packetin(&s.stream, &codebooks);
    // The audio starts on a page of its own, as the Ogg Vorbis mapping asks.
    ogg_page page{};
    while (ogg_stream_flush(&s.stream, &page) != 0) {
        Stream->Write(page.header, size_t(page.header_len));
        Stream->Write(page.body, size_t(page.body_len));
    }
}

void TVorbisWriter::encode(const float *Samples, size_t Frames)
{
    State &s = *m_state;
    const int channels = Format.nChannels;
    // The analysis buffer is filled in parts, so it never holds a whole block of the save.
    constexpr size_t Part = 4096;
    // With Part 4096, 10000 frames go in as 4096, 4096 and 1808.
    for (size_t done = 0; done < Frames; done += Part) {
        const size_t frames = std::min(Part, Frames - done);
        float **buffer = vorbis_analysis_buffer(&s.dsp, int(frames));
        const float *in = Samples + done * size_t(channels);
        // Samples hold frames of interleaved channels; the analysis buffer has one array per
        // channel, so each frame is spread over them.
        for (size_t f = 0; f < frames; ++f, in += channels)
            for (int c = 0; c < channels; ++c)
                buffer[c][f] = in[c];
        vorbis_analysis_wrote(&s.dsp, int(frames));
        writePackets(false);
    }
}

void TVorbisWriter::end()
{
    // Zero frames written tells libvorbis the stream has ended, so it releases its last blocks.
    vorbis_analysis_wrote(&m_state->dsp, 0);
    writePackets(true);
}

void TVorbisWriter::writePackets(bool Flush)
{
    State &s = *m_state;
    ogg_packet packet{};
    ogg_page page{};
    const auto writePage = [this, &page] {
        Stream->Write(page.header, size_t(page.header_len));
        Stream->Write(page.body, size_t(page.body_len));
    };
    while (vorbis_analysis_blockout(&s.dsp, &s.block) == 1) {
        vorbis_analysis(&s.block, nullptr);
        vorbis_bitrate_addblock(&s.block);
        while (vorbis_bitrate_flushpacket(&s.dsp, &packet) == 1) {
            ogg_stream_packetin(&s.stream, &packet);
            // pageout gives only full pages; a partly filled page waits for more packets unless
            // Flush forces it out.
            while (ogg_stream_pageout(&s.stream, &page) != 0)
                writePage();
        }
    }
    if (Flush)
        while (ogg_stream_flush(&s.stream, &page) != 0)
            writePage();
}
