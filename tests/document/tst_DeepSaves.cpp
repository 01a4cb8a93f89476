// Saving documents of more than 16 bits: an untouched open saved again gives the source's samples
// byte for byte, and a float document saved at fewer bits rounds or dithers, clips and writes 0
// for what is not a number, and says so.
#include "AudioProbe.h"
#include "DocumentFixture.h"
#include "document/SaveOperation.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "WriterFiles.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

Q_DECLARE_METATYPE(TSampleDepth)

namespace {

// Raw interleaved samples of a source: 24-bit integers with their extremes, or floats beyond
// full scale, signed zeros, the smallest subnormal, infinities and NaN among ordinary values.
QByteArray sourceSamples(const QString &RawFormat, int Count)
{
    QByteArray raw;
    if (RawFormat == QLatin1String("f32le")) {
        const float special[] = {0.0f, -0.0f, 1.5f, -2.25f, std::numeric_limits<float>::denorm_min(),
                                 1.0f, -1.0f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
        for (int i = 0; i < Count; ++i) {
            const float x = i % 7 == 0 ? special[(i / 7) % std::size(special)]
                                       : float(std::sin(i * 0.37) * 0.9);
            raw.append(reinterpret_cast<const char *>(&x), 4);
        }
        return raw;
    }
    const int bytes = RawFormat == QLatin1String("s16le") ? 2 : 3;
    static const int32_t edges24[] = {-8388608, 8388607, 0, 1, -1, 4194304, -4194305, 255};
    static const int32_t edges16[] = {-32768, 32767, 0, 1, -1, 16384};
    for (int i = 0; i < Count; ++i) {
        const int32_t random = int32_t(uint32_t(i) * 2654435761u) >> (32 - 8 * bytes);
        const int32_t v = i % 3 != 0 ? random
                          : bytes == 3 ? edges24[(i / 3) % std::size(edges24)]
                                       : edges16[(i / 3) % std::size(edges16)];
        for (int b = 0; b < bytes; ++b)
            raw.append(char((uint32_t(v) >> (8 * b)) & 0xFF));
    }
    return raw;
}

// The same 24-bit samples as ffmpeg decodes them to 32 bits: v << 8.
QByteArray widened32(const QByteArray &Raw24)
{
    QByteArray out;
    for (qsizetype i = 0; i + 2 < Raw24.size(); i += 3) {
        out.append('\0');
        out.append(Raw24.mid(i, 3));
    }
    return out;
}

} // namespace

class tst_DeepSaves : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Starts an operation of Doc and waits for its end; the failure message, '' for none.
    static QString run(Twavefile &Doc, const std::function<bool()> &Start)
    {
        QSignalSpy ready(&Doc, &Twavefile::OnReady);
        QSignalSpy message(&Doc, &Twavefile::OnMessage);
        if (!Start())
            return QStringLiteral("not started");
        if (ready.isEmpty() && !ready.wait(60000))
            return QStringLiteral("timed out");
        return message.isEmpty() ? QString() : message.first().first().toString();
    }

private slots:
    // Open, then save under the same format (WavPack, which we do not write, as WAV): the saved
    // samples are the source's, byte for byte, and the report has nothing to say.
    void untouchedOpenSavesTheSameSamples_data()
    {
        QTest::addColumn<QString>("raw");         // the source's samples as ffmpeg takes them
        QTest::addColumn<QString>("sourceCodec"); // how ffmpeg makes the source
        QTest::addColumn<QString>("source");      // the source's extension
        QTest::addColumn<QString>("target");      // the save's extension
        QTest::addColumn<QString>("savedCodec");  // what ffprobe must find in the save
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        const QString wav24 = "pcm_s24le", aiff24 = "pcm_s24be", f32 = "pcm_f32le";
        const int rates[] = {44100, 96000, 192000};
        int row = 0;
        for (const int channels : {1, 2, 6}) {
            auto rate = [&] { return rates[row++ % 3]; };
            QTest::addRow("24-bit WAV, %d ch", channels) << "s24le" << wav24 << "wav" << "wav" << wav24 << channels << rate();
            QTest::addRow("24-bit AIFF, %d ch", channels) << "s24le" << aiff24 << "aiff" << "aiff" << aiff24 << channels << rate();
            QTest::addRow("24-bit FLAC, %d ch", channels) << "s24le" << "flac" << "flac" << "flac" << "flac" << channels << rate();
            QTest::addRow("float WAV, %d ch", channels) << "f32le" << f32 << "wav" << "wav" << f32 << channels << rate();
            // ffmpeg's WavPack encoder keeps 24-bit samples in 32 bits (v << 8): a 32-bit save.
            QTest::addRow("24-bit WavPack, %d ch", channels) << "s24le" << "wavpack" << "wv" << "wav" << "pcm_s32le" << channels << rate();
        }
        QTest::newRow("16-bit WAV, as before") << "s16le" << "pcm_s16le" << "wav" << "wav" << "pcm_s16le" << 2 << 44100;
        QTest::newRow("16-bit FLAC, as before") << "s16le" << "flac" << "flac" << "flac" << "flac" << 2 << 96000;
    }
    void untouchedOpenSavesTheSameSamples()
    {
        QFETCH(QString, raw);
        QFETCH(QString, sourceCodec);
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, savedCodec);
        QFETCH(int, channels);
        QFETCH(int, rate);
        // An odd frame count: a mono 24-bit data chunk of odd size gets its pad byte.
        const int frames = 1001;
        const QByteArray samples = sourceSamples(raw, frames * channels);
        const QString base = m_dir.filePath(QStringLiteral("%1-%2-%3").arg(sourceCodec).arg(channels).arg(rate));
        const QString rawFile = base + QStringLiteral(".raw");
        const QString sourceFile = base + QStringLiteral(".source.") + source;
        QVERIFY(WriterFiles::write(rawFile, samples));
        QVERIFY(TestSignal::runTool(
            QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", raw, "-ar", QString::number(rate), "-ac",
             QString::number(channels), "-i", rawFile, "-c:a", sourceCodec, sourceFile}));

        Twavefile doc;
        doc.TempFolder = m_dir.path();
        QCOMPARE(run(doc, [&] { doc.Open(sourceFile); return true; }), QString());
        QCOMPARE(doc.Kind().isFloat(), raw != QLatin1String("s16le"));
        const QString saved = base + QStringLiteral(".saved.") + target;
        QCOMPARE(run(doc, [&] { return doc.SaveAs(saved); }), QString());
        // A 32-bit integer source is said to be kept at 24-bit precision, even one whose lowest
        // 8 bits are all zero (WavPack's 24-bit samples), which loses nothing.
        QCOMPARE(doc.SaveReport.Text(),
                 sourceCodec == QLatin1String("wavpack")
                     ? QString("The source's 32-bit integer samples were kept at 24-bit precision.")
                     : QString());

        const AudioProbe::StreamInfo info = AudioProbe::probe(saved);
        QCOMPARE(info.codec, savedCodec);
        QCOMPARE(info.channels, channels);
        QCOMPARE(info.sampleRate, rate);
        if (savedCodec == QLatin1String("flac"))
            QCOMPARE(info.bitsPerRawSample, raw == QLatin1String("s16le") ? 16 : 24);
        const bool wide = savedCodec == QLatin1String("pcm_s32le");
        const QByteArray back = AudioProbe::decodeRaw(saved, wide ? QStringLiteral("s32le") : raw);
        const QByteArray want = wide ? widened32(samples) : samples;
        QCOMPARE(back.size(), want.size());
        QVERIFY(back == want);
        doc.Close();
    }

    // A 32-bit integer source: the float store keeps 24 bits of each sample, which the open and
    // every save of all the bits it keeps say; its largest value comes back as itself, no clip.
    void thirtyTwoBitIntegersSayTheirPrecision_data()
    {
        QTest::addColumn<TSampleDepth>("depth");
        QTest::addColumn<QString>("text");
        const QString kept = "The source's 32-bit integer samples were kept at 24-bit precision.";
        QTest::newRow("32-bit") << TSampleDepth::Int32 << kept;
        QTest::newRow("float") << TSampleDepth::Float32 << kept;
        QTest::newRow("24-bit") << TSampleDepth::Int24
                                << "Saved as 24-bit from 32-bit samples, rounded to the nearest "
                                   "value.";
    }
    void thirtyTwoBitIntegersSayTheirPrecision()
    {
        QFETCH(TSampleDepth, depth);
        QFETCH(QString, text);
        QByteArray raw;
        for (const int32_t v : {INT32_MAX, INT32_MIN, 0, 123456789, -987654321, 1 << 30})
            raw.append(reinterpret_cast<const char *>(&v), 4);
        const QString rawFile = m_dir.filePath("s32.raw");
        const QString source = m_dir.filePath("s32.source.wav");
        QVERIFY(WriterFiles::write(rawFile, raw));
        QVERIFY(TestSignal::runTool(QStringLiteral("ffmpeg"),
                                    {"-v", "error", "-y", "-f", "s32le", "-ar", "48000", "-ac", "2",
                                     "-i", rawFile, "-c:a", "pcm_s32le", source}));
        Twavefile doc;
        doc.TempFolder = m_dir.path();
        QSignalSpy notes(&doc, &Twavefile::OnNote);
        QCOMPARE(run(doc, [&] { doc.Open(source); return true; }), QString());
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes.first().first().toString(),
                 QString("The file's 32-bit integer samples are kept at 24-bit precision."));
        doc.SaveDepth = depth;
        doc.Dither = false;
        QCOMPARE(run(doc, [&] { return doc.SaveAs(m_dir.filePath("s32.saved.wav")); }), QString());
        QCOMPARE(doc.SaveReport.Text(), text);
        QCOMPARE(doc.SaveReport.Clipped, 0);
        if (depth == TSampleDepth::Int32) {
            const QByteArray back = AudioProbe::decodeRaw(m_dir.filePath("s32.saved.wav"),
                                                          QStringLiteral("s32le"));
            QCOMPARE(back.left(8), raw.left(8));  // the extremes are exact
        }
        doc.Close();
    }

    // An RF64 source cut short inside its data (its ds64 sizes claim more than the file holds),
    // or whose ds64 claims a length no disk holds (a sample count near 2^63, which overflowed
    // the length estimate's byte count), opens as far as the data goes, whole frames only, and
    // saves those samples unchanged.
    void cutShortRf64OpensWhatIsThere_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("hugeClaim");
        QTest::newRow("16-bit stereo") << "s16le" << "pcm_s16le" << 2 << false;
        QTest::newRow("24-bit stereo") << "s24le" << "pcm_s24le" << 2 << false;
        QTest::newRow("float, 6 channels") << "f32le" << "pcm_f32le" << 6 << false;
        QTest::newRow("16-bit, claiming 2^63 frames") << "s16le" << "pcm_s16le" << 2 << true;
        QTest::newRow("float, 6 channels, claiming 2^63 frames") << "f32le" << "pcm_f32le" << 6 << true;
    }
    void cutShortRf64OpensWhatIsThere()
    {
        QFETCH(QString, raw);
        QFETCH(QString, codec);
        QFETCH(int, channels);
        QFETCH(bool, hugeClaim);
        const int frames = 3000;
        const QByteArray samples = sourceSamples(raw, frames * channels);
        const QString base = m_dir.filePath(QStringLiteral("cut-%1-%2-%3").arg(raw).arg(channels).arg(hugeClaim));
        QVERIFY(WriterFiles::write(base + QStringLiteral(".raw"), samples));
        const QString whole = base + QStringLiteral(".whole.wav");
        QVERIFY(TestSignal::runTool(
            QStringLiteral("ffmpeg"),
            {"-v", "error", "-y", "-f", raw, "-ar", "48000", "-ac", QString::number(channels), "-i",
             base + QStringLiteral(".raw"), "-c:a", codec, "-rf64", "always", whole}));
        QByteArray file = WriterFiles::read(whole);
        QCOMPARE(file.left(4), QByteArray("RF64"));
        if (hugeClaim) {
            // ds64: RIFF size, data size, sample count (64 bits each, little-endian).
            const qsizetype ds64 = file.indexOf("ds64");
            QVERIFY(ds64 > 0);
            const QByteArray huge = QByteArray::fromHex("f0ffffffffffff7f");
            file.replace(ds64 + 8, 8, huge);
            file.replace(ds64 + 16, 8, huge);
            file.replace(ds64 + 24, 8, huge);
        }
        const qsizetype dataStart = file.indexOf("data") + 8;
        QVERIFY(dataStart > 8);
        const int blockAlign = int(samples.size() / frames);
        // Past 1234 whole frames, half a frame more.
        const int kept = 1234;
        const QString cut = base + QStringLiteral(".cut.wav");
        QVERIFY(WriterFiles::write(cut, file.left(dataStart + kept * blockAlign + blockAlign / 2)));

        Twavefile doc;
        doc.TempFolder = m_dir.path();
        QCOMPARE(run(doc, [&] { doc.Open(cut); return true; }), QString());
        QCOMPARE(doc.Samples, int64_t(kept));
        const QString saved = base + QStringLiteral(".saved.wav");
        QCOMPARE(run(doc, [&] { return doc.SaveAs(saved); }), QString());
        QCOMPARE(AudioProbe::probe(saved).codec, codec);
        QVERIFY(AudioProbe::decodeRaw(saved, raw) == samples.left(kept * blockAlign));
        doc.Close();
    }

    // A float document saved with fewer bits: out of range samples are clamped and counted, NaN
    // and infinities written as 0 and counted; without dither every other sample is x * 2^(N-1)
    // rounded to nearest, with dither it lies within the triangle's reach of it and averages out.
    // The report says from what to what.
    void floatDocumentReduced_data()
    {
        QTest::addColumn<TSampleDepth>("depth");
        QTest::addColumn<bool>("dither");
        QTest::addColumn<QString>("text");
        QTest::newRow("16-bit, dither") << TSampleDepth::Int16 << true
            << "Saved as 16-bit from 32-bit float samples, with dither. Clipped samples: 2. "
               "Samples that were not numbers or infinite, written as 0: 3.";
        QTest::newRow("16-bit, nearest") << TSampleDepth::Int16 << false
            << "Saved as 16-bit from 32-bit float samples, rounded to the nearest value. Clipped "
               "samples: 2. Samples that were not numbers or infinite, written as 0: 3.";
        QTest::newRow("24-bit, nearest") << TSampleDepth::Int24 << false
            << "Saved as 24-bit from 32-bit float samples, rounded to the nearest value. Clipped "
               "samples: 2. Samples that were not numbers or infinite, written as 0: 3.";
    }
    void floatDocumentReduced()
    {
        QFETCH(TSampleDepth, depth);
        QFETCH(bool, dither);
        QFETCH(QString, text);
        // 1.5 and -2.25 are clipped; 1.0 is written as the top value, less than a step from it,
        // which is no clip.
        std::vector<float> samples = {1.5f, -2.25f, 1.0f,
                                      std::numeric_limits<float>::quiet_NaN(),
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(), -1.0f, -0.0f};
        for (int i = 0; i < 40000; ++i)
            samples.push_back(float(std::sin(i * 0.011) * 0.7));
        Twavefile doc;
        doc.TempFolder = m_dir.path();
        QVERIFY(!DocumentFixture::loadFloat(doc, 48000, 2, samples).isEmpty());
        doc.SourceBits = 32;
        doc.SourceFloat = true;
        doc.SaveDepth = depth;
        doc.Dither = dither;
        const QString target = m_dir.filePath(QStringLiteral("reduced.wav"));
        QCOMPARE(run(doc, [&] { return doc.SaveAs(target); }), QString());
        QCOMPARE(doc.SaveReport.Text(), text);
        QCOMPARE(doc.SaveReport.Clipped, 2);
        QCOMPARE(doc.SaveReport.NonFinite, 3);

        const int bits = SampleDepth::Bits(depth);
        const QByteArray back = AudioProbe::decodeRaw(target, QStringLiteral("s32le"));
        QCOMPARE(back.size(), qsizetype(samples.size() * 4));
        const double full = std::ldexp(1.0, bits - 1);
        const int32_t expectedEnds[] = {int32_t(full - 1), int32_t(-full), int32_t(full - 1), 0, 0, 0,
                                        int32_t(-full), 0};
        double errorSum = 0;
        double largest = 0;
        int differing = 0;
        for (size_t i = 0; i < samples.size(); ++i) {
            int32_t v;
            std::memcpy(&v, back.constData() + 4 * i, 4);
            v >>= 32 - bits;
            if (i < std::size(expectedEnds)) {
                QCOMPARE(v, expectedEnds[i]);
                continue;
            }
            const double exact = double(samples[i]) * full;
            const double nearest = std::nearbyint(exact);
            if (!dither) {
                QCOMPARE(double(v), nearest);
                continue;
            }
            differing += double(v) != nearest;
            errorSum += double(v) - exact;
            largest = std::max(largest, std::fabs(double(v) - exact));
        }
        if (dither) {
            QVERIFY(differing > 1000);
            QVERIFY2(largest < 1.5, qPrintable(QString::number(largest)));
            QVERIFY2(std::fabs(errorSum / double(samples.size())) < 0.02, qPrintable(QString::number(errorSum)));
        }
        doc.Close();
    }

    // The depth a document saves at by default is its source's own, float or not.
    void defaultDepthIsTheSources_data()
    {
        QTest::addColumn<bool>("floatStore");
        QTest::addColumn<int>("sourceBits");
        QTest::addColumn<bool>("sourceFloat");
        QTest::addColumn<TSampleDepth>("depth");
        QTest::newRow("16-bit store") << false << 16 << false << TSampleDepth::Int16;
        QTest::newRow("24-bit source") << true << 24 << false << TSampleDepth::Int24;
        QTest::newRow("20-bit source") << true << 20 << false << TSampleDepth::Int24;
        QTest::newRow("32-bit integer source") << true << 32 << false << TSampleDepth::Int32;
        QTest::newRow("32-bit float source") << true << 32 << true << TSampleDepth::Float32;
        QTest::newRow("64-bit float source") << true << 64 << true << TSampleDepth::Float32;
        QTest::newRow("recovered float store") << true << 16 << false << TSampleDepth::Float32;
    }
    void defaultDepthIsTheSources()
    {
        QFETCH(bool, floatStore);
        QFETCH(int, sourceBits);
        QFETCH(bool, sourceFloat);
        QFETCH(TSampleDepth, depth);
        Twavefile doc;
        doc.TempFolder = m_dir.path();
        if (floatStore)
            QVERIFY(!DocumentFixture::loadFloat(doc, 44100, 1, {0.25f}).isEmpty());
        else
            QVERIFY(!DocumentFixture::load(doc, 44100, 1, {100}).isEmpty());
        doc.SourceBits = sourceBits;
        doc.SourceFloat = sourceFloat;
        QCOMPARE(SaveOperation::SourceDepth(doc), depth);
        doc.Close();
    }
};

QTEST_MAIN(tst_DeepSaves)
#include "tst_DeepSaves.moc"
