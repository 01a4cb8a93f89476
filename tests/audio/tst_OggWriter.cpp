// The Ogg writers (Opus, Vorbis) over their common base: what they write is read back by ffmpeg
// and ffprobe and by our own tag reader.
#include "AudioProbe.h"
#include "audio/AudioTags.h"
#include "core/EngineError.h"
#include "audio/OpusWriter.h"
#include "audio/Resampler.h"
#include "audio/VorbisWriter.h"
#include "WriterFiles.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <numbers>

namespace {

// The test signal: channel c of a WAV frame a sine of frequencyOf(c) Hz at amplitudeOf(c); the
// LFE channel of 5.1 (WAV channel 3) a low one, as Opus keeps only the lowest band there.
double frequencyOf(int Channels, int Channel)
{
    return Channels == 6 && Channel == 3 ? 60.0 : 200.0 + 100.0 * Channel;
}
double amplitudeOf(int Channel)
{
    return 0.4 / (1.0 + 0.25 * Channel);
}

std::vector<float> signal(int Channels, int Frames, int Rate)
{
    std::vector<float> out(size_t(Frames) * size_t(Channels));
    for (int f = 0; f < Frames; ++f)
        for (int c = 0; c < Channels; ++c)
            out[size_t(f) * size_t(Channels) + size_t(c)] = float(
                amplitudeOf(c)
                * std::sin(2.0 * std::numbers::pi * frequencyOf(Channels, c) * f / Rate));
    return out;
}

// The amplitude of the Frequency component of one channel over Frames frames from First
// (Goertzel; exact for a whole number of cycles).
double amplitudeAt(const std::vector<float> &Samples, int Channels, int Channel, double Frequency,
                   int Rate, int First, int Frames)
{
    const double w = 2.0 * std::numbers::pi * Frequency / Rate;
    double re = 0.0;
    double im = 0.0;
    for (int f = 0; f < Frames; ++f) {
        const double v = Samples[size_t(First + f) * size_t(Channels) + size_t(Channel)];
        re += v * std::cos(w * (First + f));
        im -= v * std::sin(w * (First + f));
    }
    return 2.0 * std::hypot(re, im) / Frames;
}

std::vector<float> decodeFloats(const QString &Path)
{
    const QByteArray raw = AudioProbe::decodeRaw(Path, QStringLiteral("f32le"));
    std::vector<float> out(size_t(raw.size()) / 4);
    if (!out.empty())
        std::memcpy(out.data(), raw.constData(), out.size() * 4);
    return out;
}

std::unique_ptr<TOggWriter> makeWriter(const QString &Codec, const QString &Path)
{
    if (Codec == QLatin1String("opus"))
        return std::make_unique<TOpusWriter>(Path);
    return std::make_unique<TVorbisWriter>(Path);
}

// Writes Samples (floats, or as 16-bit when Float is false) in blocks of 10,000 frames.
QString writeAll(TOggWriter &Writer, const WAVEFORMATEX &Format, const std::vector<float> &Samples)
{
    try {
        Writer.Open(Format, nullptr);
        const int channels = Format.nChannels;
        const bool floats = Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
        std::vector<int16_t> pcm(Samples.size());
        for (size_t i = 0; i < Samples.size(); ++i)
            pcm[i] = int16_t(std::lrint(Samples[i] * 32767.0f));
        constexpr size_t Block = 10000;
        const size_t frames = Samples.size() / size_t(channels);
        for (size_t at = 0; at < frames; at += Block) {
            const size_t n = std::min(Block, frames - at) * size_t(channels);
            const void *data = floats ? static_cast<const void *>(Samples.data() + at * channels)
                                      : static_cast<const void *>(pcm.data() + at * channels);
            if (Writer.Write(data, int32_t(n * (floats ? 4 : 2))) < 0)
                return QStringLiteral("Write failed");
        }
        Writer.Close();
    } catch (const EngineError &e) {
        return e.message();
    }
    return {};
}

QByteArray pngCover()
{
    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class tst_OggWriter : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Length, rate, and each channel's sine at its level in its own place, read back by ffmpeg:
    // Opus at 48 kHz whatever the input's rate, exactly the resampled length after its pre-skip;
    // Vorbis at the input's rate, exactly its length.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("floats");
        QTest::newRow("Opus, stereo 44.1 kHz 16-bit") << "opus" << 2 << 44100 << false;
        QTest::newRow("Opus, mono 48 kHz float") << "opus" << 1 << 48000 << true;
        QTest::newRow("Opus, 5.1 at 22.05 kHz float") << "opus" << 6 << 22050 << true;
        QTest::newRow("Vorbis, stereo 44.1 kHz 16-bit") << "ogg" << 2 << 44100 << false;
        QTest::newRow("Vorbis, mono 22.05 kHz float") << "ogg" << 1 << 22050 << true;
        QTest::newRow("Vorbis, 5.1 at 48 kHz 16-bit") << "ogg" << 6 << 48000 << false;
    }
    void roundTrip()
    {
        QFETCH(QString, codec);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(bool, floats);
        // Several pages of audio: ffmpeg decodes a Vorbis stream of a single audio page short.
        const int frames = rate * 4 + 17;
        const QString path = m_dir.filePath(QStringLiteral("round.") + codec);
        QFile::remove(path);
        auto writer = makeWriter(codec, path);
        const WAVEFORMATEX format = WriterFiles::format(
            floats ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM, uint16_t(channels), uint32_t(rate),
            floats ? 32 : 16);
        QCOMPARE(writeAll(*writer, format, signal(channels, frames, rate)), QString());

        const bool opus = codec == QLatin1String("opus");
        const int fileRate = opus ? 48000 : rate;
        const int64_t fileFrames = opus ? Resampler::outputFrames(frames, uint32_t(rate), 48000)
                                        : frames;
        QCOMPARE(writer->EncodedFrames, fileFrames);
        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.codec, opus ? QString("opus") : QString("vorbis"));
        QCOMPARE(info.channels, channels);
        QCOMPARE(info.sampleRate, fileRate);
        const std::vector<float> decoded = decodeFloats(path);
        QCOMPARE(int64_t(decoded.size()), fileFrames * channels);
        // One second from a quarter second in: a whole number of cycles of every sine.
        for (int c = 0; c < channels; ++c) {
            const double level = amplitudeAt(decoded, channels, c, frequencyOf(channels, c),
                                             fileRate, fileRate / 4, fileRate);
            // Both codecs code the LFE channel of 5.1 coarsely.
            const double tolerance = channels == 6 && c == 3 ? 2.0 : 0.5;
            QVERIFY2(std::abs(20 * std::log10(level / amplitudeOf(c))) < tolerance,
                     qPrintable(QStringLiteral("channel %1: %2").arg(c).arg(level)));
            for (int other = 0; other < channels; ++other) {
                if (other == c)
                    continue;
                const double leak = amplitudeAt(decoded, channels, c, frequencyOf(channels, other),
                                                fileRate, fileRate / 4, fileRate);
                QVERIFY2(leak < amplitudeOf(other) * 0.03,
                         qPrintable(QStringLiteral("channel %1 holds %2").arg(c).arg(other)));
            }
        }
    }

    // The tags and the cover go into the comment header: our reader and ffprobe find them.
    void tagsAndCover_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::newRow("Opus") << "opus";
        QTest::newRow("Vorbis") << "ogg";
    }
    void tagsAndCover()
    {
        QFETCH(QString, codec);
        TAudioTags tags;
        for (const QString &key : TAudioTags::keys())
            tags.set(key, key == QLatin1String("track") ? QStringLiteral("7")
                          : key == QLatin1String("date") ? QStringLiteral("2024")
                                                          : key + QStringLiteral(" \u00e4\u2013 x"));
        tags.Cover = pngCover();
        tags.CoverMimeType = QStringLiteral("image/png");
        const QString path = m_dir.filePath(QStringLiteral("tagged.") + codec);
        QFile::remove(path);
        auto writer = makeWriter(codec, path);
        writer->Comments = tags.vorbisComments();
        QCOMPARE(writeAll(*writer, WriterFiles::format(WAVE_FORMAT_IEEE_FLOAT, 2, 48000, 32),
                          signal(2, 24000, 48000)),
                 QString());

        QVERIFY(TAudioTags::read(path) == tags);
        const QMap<QString, QString> probed = AudioProbe::tags(path);
        QCOMPARE(probed.value("title"), tags.Fields.value("title"));
        QCOMPARE(probed.value("artist"), tags.Fields.value("artist"));
        QCOMPARE(probed.value("album"), tags.Fields.value("album"));
        QCOMPARE(probed.value("track"), QString("7"));
        QVERIFY(AudioProbe::hasCover(path));
    }

    // What the codecs cannot take is refused at Open, before any file exists.
    void refusals_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Opus, 9 channels") << "opus" << 3 << 9 << 48000 << 32
                                          << "Ogg files hold at most 8 channels; this audio has 9.";
        QTest::newRow("Vorbis, 9 channels") << "ogg" << 1 << 9 << 44100 << 16
                                            << "Ogg files hold at most 8 channels; this audio has 9.";
        QTest::newRow("Vorbis, 24-bit") << "ogg" << 1 << 2 << 44100 << 24
                                        << "Unsupported PCM: 24 bits";
        QTest::newRow("Opus from a rate libsoxr cannot take")
            << "opus" << 1 << 1 << 500 << 16
            << "500 Hz is no sample rate to convert to or from: rates from 1000 to 768000 Hz can be "
               "converted.";
    }
    void refusals()
    {
        QFETCH(QString, codec);
        QFETCH(int, tag);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, bits);
        QFETCH(QString, expected);
        const QString path = m_dir.filePath(QStringLiteral("refused.") + codec);
        auto writer = makeWriter(codec, path);
        QCOMPARE(WriterFiles::openError(*writer, WriterFiles::format(uint16_t(tag),
                                                                     uint16_t(channels),
                                                                     uint32_t(rate),
                                                                     uint16_t(bits))),
                 expected);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(tst_OggWriter)
#include "tst_OggWriter.moc"
