#include "audio/OpusWriter.h"

#include "core/EngineError.h"
#include "audio/Resampler.h"

#include <QCoreApplication>
#include <algorithm>
#include <opus/opusenc.h>

namespace {

QString opusFailure(int Result)
{
    return QCoreApplication::translate("TOpusWriter", "Opus: %1")
        .arg(QString::fromUtf8(ope_strerror(Result)));
}

struct CommentsDeleter {
    void operator()(OggOpusComments *Comments) const { ope_comments_destroy(Comments); }
};

} // namespace

struct TOpusWriter::Callbacks {
    // libopusenc hands over whole pages; a failure is kept with its reason and reported by the
    // call that caused it.
    static int write(void *Client, const unsigned char *Data, opus_int32 Bytes)
    {
        auto *writer = static_cast<TOpusWriter *>(Client);
        try {
            writer->Stream->Write(Data, size_t(Bytes));
        } catch (const EngineError &e) {
            writer->m_writeError = e.message();
            return 1;
        }
        return 0;
    }
    static int close(void *) { return 0; }  // the file is the writer's to close
};

void TOpusWriter::EncoderDeleter::operator()(OggOpusEnc *Encoder) const
{
    ope_encoder_destroy(Encoder);
}

TOpusWriter::TOpusWriter(const QString &FileName) : TOggWriter(FileName) {}

TOpusWriter::~TOpusWriter()
{
    stopEncoding();
}

void TOpusWriter::setUp(const void *Parameters)
{
    if (Parameters)
        Settings = *static_cast<const TOpusSettings *>(Parameters);
    const int channels = Format.nChannels;
    m_resampler.reset();
    if (Format.nSamplesPerSec != Rate)
        m_resampler = std::make_unique<Resampler>(channels, Format.nSamplesPerSec, Rate,
                                                  Resampler::Quality::High);
    m_inputFrames = 0;
    m_outputFrames = 0;

    const std::unique_ptr<OggOpusComments, CommentsDeleter> comments(ope_comments_create());
    if (!comments)
        throw EngineError(opusFailure(OPE_ALLOC_FAIL));
    for (const QByteArray &comment : Comments)
        if (const int result = ope_comments_add_string(comments.get(), comment.constData()))
            throw EngineError(opusFailure(result));
    static const OpusEncCallbacks callbacks{&Callbacks::write, &Callbacks::close};
    int error = OPE_OK;
    m_encoder.reset(ope_encoder_create_callbacks(&callbacks, this, comments.get(), opus_int32(Rate),
                                                 channels, channels > 2 ? 1 : 0, &error));
    if (!m_encoder || error != OPE_OK)
        throw EngineError(opusFailure(error != OPE_OK ? error : OPE_INTERNAL_ERROR));
    const int application = Settings.Voice ? OPUS_APPLICATION_VOIP : OPUS_APPLICATION_AUDIO;
    for (const int result :
         {ope_encoder_ctl(m_encoder.get(), OPUS_SET_BITRATE(Settings.bitrateFor(channels) * 1000)),
          ope_encoder_ctl(m_encoder.get(), OPUS_SET_COMPLEXITY(std::clamp(
                                               Settings.Complexity, 0, TOpusSettings::MaxComplexity))),
          ope_encoder_ctl(m_encoder.get(), OPUS_SET_APPLICATION(application))})
        if (result != OPE_OK)
            throw EngineError(opusFailure(result));
}

void TOpusWriter::prepare(std::vector<float> &Block, bool Last)
{
    const size_t channels = Format.nChannels;
    m_inputFrames += int64_t(Block.size() / channels);
    if (!m_resampler) {
        m_outputFrames += int64_t(Block.size() / channels);
        return;
    }
    m_resampled.clear();
    if (Last)
        m_resampler->flush(m_resampled);
    else
        m_resampler->process(Block.data(), Block.size() / channels, m_resampled);
    int64_t frames = int64_t(m_resampled.size() / channels);
    if (Last) {
        // The whole stream is exactly the frames the rates' ratio gives: the filter's tail is
        // cut or, should it end early, the rest made silent.
        const int64_t total = Resampler::outputFrames(m_inputFrames, Format.nSamplesPerSec, Rate);
        frames = std::max<int64_t>(total - m_outputFrames, 0);
        m_resampled.resize(size_t(frames) * channels, 0.0f);
    }
    m_outputFrames += frames;
    Block.swap(m_resampled);
}

void TOpusWriter::check(int Result)
{
    if (!m_writeError.isEmpty())
        throw EngineError(m_writeError);
    if (Result != OPE_OK)
        throw EngineError(opusFailure(Result));
}

void TOpusWriter::encode(const float *Samples, size_t Frames)
{
    // libopusenc counts in int: hand very long blocks over in parts.
    constexpr size_t Part = 1 << 20;
    for (size_t done = 0; done < Frames; done += Part) {
        const size_t frames = std::min(Part, Frames - done);
        check(ope_encoder_write_float(m_encoder.get(), Samples + done * Format.nChannels,
                                      int(frames)));
    }
}

void TOpusWriter::end()
{
    // libopusenc sets its stream up at the first write: without any, draining asserts. A
    // write of no frames sets it up, and the stream drained then holds no audio.
    if (m_outputFrames == 0) {
        const float none = 0.0f;
        check(ope_encoder_write_float(m_encoder.get(), &none, 0));
    }
    check(ope_encoder_drain(m_encoder.get()));
}
