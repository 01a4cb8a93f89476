// The decoder against fixtures encoded at test time from the documented signal (TestSignal.h).
#include "AudioFixtures.h"
#include "audio/BassDecoder.h"
#include "audio/ParallelDecode.h"
#include "core/EngineError.h"
#include "audio/OpeningPeaks.h"
#include "TestSignal.h"
#include "core/WaveFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <system_error>
#include <thread>

class tst_BassDecoder : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void decodesFormats_data();
    void decodesFormats();
    void floatToSample_data();
    void floatToSample();
    void emptySourceGivesHeaderOnly();
    void unreadableSourcesAreNotReady_data();
    void unreadableSourcesAreNotReady();
    void truncatedMp3DecodesWhatIsThere();
    void failedDecodeDeletesOutput();
    void sourceCutWhileDecodedIsNamed();
    void partsGiveTheBytesOfOnePiece_data();
    void partsGiveTheBytesOfOnePiece();
    void noThreadForAPartDecodesOnOneCore_data();
    void noThreadForAPartDecodesOnOneCore();
    void cancelStopsAndDeletesOutput_data();
    void cancelStopsAndDeletesOutput();
    void decodingStopsAtTheLimit();
    void copiedPcmIsShownAsItIsCopied();

private:
    struct Decoded {
        QByteArray bytes;  // the whole output file
        TIndexData index;
        int32_t peaks[8] = {};
        int32_t maxPeak = 0;
        int32_t maxLevel = 0;
        bool inParts = false;
        bool progressRose = true;  // never seen going down
        // The peaks published while decoding: the stretches at the end, the container's length,
        // and what was read of them while the decoder wrote, each block with its entries.
        std::vector<std::pair<int64_t, int64_t>> stretches;
        int64_t estimate = 0;
        std::vector<std::pair<int64_t, TIndexData>> seen;
    };
    Decoded decode(const QString &source, int cores, int preroll = -1);
    QTemporaryDir m_dir;
};

void tst_BassDecoder::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *tool : {"ffmpeg", "sox", "lame"})
        if (!TestSignal::haveTool(QString::fromLatin1(tool)))
            QSKIP("the fixture tools ffmpeg, sox and lame are needed (./test.sh installs them)");
}

void tst_BassDecoder::decodesFormats_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frameSlack");   // frames the output may differ by
    QTest::addColumn<int>("sourceBits");
    QTest::addColumn<int>("tolerance");    // per-sample difference allowed; -1 = peak only

    const QStringList ff{"-v", "error", "-y", "-i", "{in}"};
    // LAME writes its gapless header (encoder delay and padding); the decoder must honour it.
    QTest::newRow("mp3 cbr stereo 44.1k") << "44100-2-16-cbr.mp3" << "lame"
        << QStringList{"--quiet", "-b", "128", "{in}", "{out}"} << 44100 << 2 << 0 << 16 << 1200;
    QTest::newRow("mp3 vbr mono 44.1k") << "44100-1-16-vbr.mp3" << "lame"
        << QStringList{"--quiet", "-V", "2", "{in}", "{out}"} << 44100 << 1 << 0 << 16 << 1200;
    QTest::newRow("mp3 cbr mono 22.05k") << "22050-1-16-cbr.mp3" << "lame"
        << QStringList{"--quiet", "-b", "64", "{in}", "{out}"} << 22050 << 1 << 0 << 16 << 1200;
    QTest::newRow("mp3 vbr stereo 22.05k") << "22050-2-16-vbr.mp3" << "lame"
        << QStringList{"--quiet", "-V", "4", "{in}", "{out}"} << 22050 << 2 << 0 << 16 << 1200;
    QTest::newRow("mp3 cbr stereo 8k") << "8000-2-16-cbr.mp3" << "lame"
        << QStringList{"--quiet", "-b", "32", "{in}", "{out}"} << 8000 << 2 << 0 << 16 << 1500;
    QTest::newRow("mp3 vbr mono 8k") << "8000-1-16-vbr.mp3" << "lame"
        << QStringList{"--quiet", "-V", "5", "{in}", "{out}"} << 8000 << 1 << 0 << 16 << 1500;
    QTest::newRow("wav 8-bit") << "44100-2-8.wav" << "ffmpeg"
        << (ff + QStringList{"-c:a", "pcm_u8", "{out}"}) << 44100 << 2 << 0 << 8 << 260;
    QTest::newRow("wav 16-bit") << "44100-2-16.wav" << "ffmpeg"
        << (ff + QStringList{"-c:a", "pcm_s16le", "{out}"}) << 44100 << 2 << 0 << 16 << 0;
    QTest::newRow("wav 24-bit") << "48000-1-24.wav" << "ffmpeg"
        << (ff + QStringList{"-c:a", "pcm_s24le", "{out}"}) << 48000 << 1 << 0 << 24 << 0;
    QTest::newRow("wav 32-bit") << "44100-2-32.wav" << "ffmpeg"
        << (ff + QStringList{"-c:a", "pcm_s32le", "{out}"}) << 44100 << 2 << 0 << 32 << 0;
    QTest::newRow("wav float") << "44100-2-32f.wav" << "ffmpeg"
        << (ff + QStringList{"-c:a", "pcm_f32le", "{out}"}) << 44100 << 2 << 0 << 32 << 0;
    QTest::newRow("wav 6 channels") << "44100-6-16.wav" << "sox"
        << QStringList{"{in}", "-b", "16", "{out}"} << 44100 << 6 << 0 << 16 << 0;
    QTest::newRow("aiff 16-bit") << "44100-2-16.aiff" << "ffmpeg"
        << (ff + QStringList{"-c:a", "pcm_s16be", "{out}"}) << 44100 << 2 << 0 << 16 << 0;
    QTest::newRow("aif 24-bit") << "44100-2-24.aif" << "sox"
        << QStringList{"{in}", "-b", "24", "{out}"} << 44100 << 2 << 0 << 24 << 0;
    // WMA frames carry their own delay and padding; only length and level are compared.
    QTest::newRow("wma") << "44100-2-16.wma" << "ffmpeg"
        << (ff + QStringList{"-c:a", "wmav2", "-b:a", "128k", "{out}"}) << 44100 << 2 << 4096
        << 16 << -1;
}

namespace {
std::vector<int16_t> floatStoreAs16(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray data = file.readAll().mid(44);
    std::vector<int16_t> samples(size_t(data.size()) / 4);
    for (size_t i = 0; i < samples.size(); ++i) {
        float v = 0;
        std::memcpy(&v, data.constData() + i * 4, 4);
        samples[i] = int16_t(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
    }
    return samples;
}
} // namespace

void tst_BassDecoder::decodesFormats()
{
    QFETCH(QString, name);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, frameSlack);
    QFETCH(int, sourceBits);
    QFETCH(int, tolerance);
    const int frames = rate + 777;  // not a multiple of any codec frame or index block
    const QString source =
        AudioFixtures::make(m_dir.path(), name, rate, channels, frames, tool, arguments);
    QVERIFY2(!source.isEmpty(), qPrintable(name));
    const QString output = m_dir.filePath(name + QStringLiteral(".out.wav"));

    std::atomic<int> progress{-1};
    {
        TBASSDecoder decoder(source, output);
        QVERIFY(decoder.Ready);
        QCOMPARE(int(decoder.Channels), channels);
        QCOMPARE(int(decoder.SampleRate), rate);
        // Sources deeper than 16 bits become float stores (4 bytes a sample).
        const bool deep = sourceBits > 16;
        const int bytes = deep ? 4 : 2;
        QCOMPARE(int(decoder.BlockAlign), channels * bytes);
        QCOMPARE(int(decoder.AvgBytesPerSec), channels * bytes * rate);
        QCOMPARE(int(decoder.SourceBits), sourceBits);
        QVERIFY(decoder.Decode(progress));
        QCOMPARE(progress.load(), 100);
        QCOMPARE(decoder.TotalBytes, QFileInfo(output).size() - 44);

        // The test signal has 16-bit values: a float store holds each as v / 32768 exactly.
        const std::vector<int16_t> got = deep ? floatStoreAs16(output) : TestSignal::readWav16(output);
        const std::vector<int16_t> want = TestSignal::samples(channels, frames, rate);
        const int gotFrames = int(got.size()) / channels;
        QVERIFY2(std::abs(gotFrames - frames) <= frameSlack,
                 qPrintable(QStringLiteral("%1 frames, made from %2").arg(gotFrames).arg(frames)));
        if (tolerance >= 0) {
            // Lossless codecs: every channel across the file. MP3: the sine of channel 0 away
            // from the edges, where the codec smears the abrupt start and end; a wrong gapless
            // offset would still show as a phase error of hundreds of frames.
            const bool lossy = name.endsWith(QLatin1String(".mp3"));
            const int edge = lossy ? 2048 : 0;
            for (int f = edge; f < frames - edge; f += 97) {
                for (int c = 0; c < (lossy ? 1 : channels); ++c) {
                    const size_t i = size_t(f) * channels + c;
                    QVERIFY2(std::abs(got[i] - want[i]) <= tolerance,
                             qPrintable(QStringLiteral("frame %1 channel %2: %3, want %4")
                                            .arg(f).arg(c).arg(got[i]).arg(want[i])));
                }
            }
        }

        TWaveHeader header;
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.read(reinterpret_cast<char *>(&header), 44), qint64(44));
        QCOMPARE(header.RiffSize, uint32_t(file.size() - 8));
        QCOMPARE(header.DataSize, uint32_t(file.size() - 44));
        QCOMPARE(int(header.nChannels), channels);
        QCOMPARE(int(header.nSamplesPerSec), rate);
        QCOMPARE(int(header.wBitsPerSample), bytes * 8);

        TIndexData index;
        decoder.Filter->GetIndex(index);
        QCOMPARE(qsizetype(index.size()), qsizetype((gotFrames + 511) / 512 * channels));
        int32_t peaks[8], maxPeak, maxLevel;
        decoder.Filter->GetPeaks(peaks, maxPeak, maxLevel);
        QVERIFY2(std::abs(peaks[0] - 10000) <= 1500, qPrintable(QString::number(peaks[0])));
    }
}

void tst_BassDecoder::floatToSample_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<int>("sample");
    QTest::newRow("-1.0") << -1.0f << -32767;
    QTest::newRow("-1.00004") << -1.00004f << -32768;
    QTest::newRow("-2.0") << -2.0f << -32768;
    QTest::newRow("1.0") << 1.0f << 32767;
    QTest::newRow("1.5") << 1.5f << 32767;
    QTest::newRow("0") << 0.0f << 0;
    QTest::newRow("tie to even down") << 0.5f / 32767.0f << 0;
    QTest::newRow("tie to even up") << 1.5f / 32767.0f << 2;
    QTest::newRow("half scale") << 0.5f << 16384;  // 16383.5 ties to even
}

void tst_BassDecoder::floatToSample()
{
    QFETCH(float, value);
    QFETCH(int, sample);
    QCOMPARE(int(TBASSDecoder::FloatToSample(value)), sample);
}

void tst_BassDecoder::emptySourceGivesHeaderOnly()
{
    const QString source = m_dir.filePath(QStringLiteral("44100-2-16-empty.wav"));
    QVERIFY(TestSignal::writeWav16(source, 44100, 2, {}));
    const QString output = m_dir.filePath(QStringLiteral("empty.out.wav"));
    TBASSDecoder decoder(source, output);
    QVERIFY(decoder.Ready);
    std::atomic<int> progress{0};
    QVERIFY(decoder.Decode(progress));
    QCOMPARE(progress.load(), 100);
    QCOMPARE(decoder.TotalBytes, int64_t(0));
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(bytes.size(), 44);
    TWaveHeader header;
    std::memcpy(&header, bytes.constData(), 44);
    QCOMPARE(header.RiffSize, 36u);
    QCOMPARE(header.DataSize, 0u);
    TIndexData index;
    decoder.Filter->GetIndex(index);
    QVERIFY(index.empty());
}

void tst_BassDecoder::unreadableSourcesAreNotReady_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("9 channels") << "44100-9-16.wav";
    QTest::newRow("text named .mp3") << "text.mp3";
    QTest::newRow("missing file") << "missing.wav";
}

void tst_BassDecoder::unreadableSourcesAreNotReady()
{
    QFETCH(QString, name);
    QString source = m_dir.filePath(name);
    if (name.startsWith(QLatin1String("44100-9")))
        QVERIFY(TestSignal::writeWav16(source, 44100, 9, TestSignal::samples(9, 1000)));
    if (name == QLatin1String("text.mp3")) {
        QFile text(source);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray("This is not audio, only a few lines of text.\n").repeated(40));
    }
    const QString output = m_dir.filePath(QStringLiteral("unreadable.out.wav"));
    TBASSDecoder decoder(source, output);
    QVERIFY(!decoder.Ready);
    std::atomic<int> progress{5};
    QVERIFY(!decoder.Decode(progress));
    QCOMPARE(progress.load(), 0);
    QVERIFY(!QFile::exists(output));
}

void tst_BassDecoder::truncatedMp3DecodesWhatIsThere()
{
    const QString full = AudioFixtures::make(m_dir.path(), QStringLiteral("44100-2-16-trunc.mp3"),
                                             44100, 2, 3 * 44100, QStringLiteral("lame"),
                                             {"--quiet", "-b", "128", "{in}", "{out}"});
    QVERIFY(!full.isEmpty());
    QVERIFY(QFile::resize(full, QFileInfo(full).size() / 2 + 17));
    const QString output = m_dir.filePath(QStringLiteral("trunc.out.wav"));
    TBASSDecoder decoder(full, output);
    QVERIFY(decoder.Ready);
    std::atomic<int> progress{0};
    QVERIFY(decoder.Decode(progress));
    const int64_t frames = decoder.TotalBytes / 4;
    QVERIFY2(frames > 44100 && frames < 2 * 44100, qPrintable(QString::number(frames)));
}

void tst_BassDecoder::failedDecodeDeletesOutput()
{
    const QString source = m_dir.filePath(QStringLiteral("44100-1-16-fail.wav"));
    QVERIFY(TestSignal::writeWav16(source, 44100, 1, TestSignal::samples(1, 1000)));
    // The output's folder does not exist: creating it fails inside Decode.
    const QString output = m_dir.filePath(QStringLiteral("no-such-folder/out.wav"));
    TBASSDecoder decoder(source, output);
    QVERIFY(decoder.Ready);
    std::atomic<int> progress{0};
    try {
        decoder.Decode(progress);
        QFAIL("Decode succeeded without a place to write");
    } catch (const EngineError &error) {
        QCOMPARE(error.message(), QStringLiteral("Decoding failed: System error, (OS Code 2):\r\n"
                                                 "No such file or directory"));
    }
    QVERIFY(!QFile::exists(output));
}

tst_BassDecoder::Decoded tst_BassDecoder::decode(const QString &source, int cores, int preroll)
{
    Decoded result;
    const QString output = source + QStringLiteral(".%1.out.wav").arg(cores);
    TBASSDecoder decoder(source, output);
    if (!decoder.Ready)
        return result;
    decoder.Cores = cores;
    decoder.PrerollPackets = preroll;
    TOpeningPeaks preview;
    decoder.Preview = &preview;
    std::atomic<int> progress{0};
    std::atomic<bool> done{false};
    bool finished = false;
    std::thread worker([&] {
        finished = decoder.Decode(progress);
        done = true;
    });
    for (int last = 0; !done;) {
        const int now = progress.load();
        result.progressRose = result.progressRose && now >= last;
        last = now;
        // Read what is published while the parts write, as the view does.
        if (preview.Started() && result.seen.size() < 4000) {
            const auto stretches = preview.Stretches();
            for (const auto &[first, end] : stretches) {
                const int64_t block = first + int64_t(result.seen.size()) % (end - first);
                TIndexData entries(size_t(preview.Channels()));
                preview.Read(stretches, block, 1, entries.data());
                result.seen.emplace_back(block, std::move(entries));
            }
        }
        std::this_thread::yield();
    }
    worker.join();
    if (!finished)
        return result;
    result.stretches = preview.Stretches();
    result.estimate = preview.Frames();
    result.inParts = decoder.DecodedInParts;
    decoder.Filter->GetIndex(result.index);
    decoder.Filter->GetPeaks(result.peaks, result.maxPeak, result.maxLevel);
    QFile file(output);
    if (file.open(QIODevice::ReadOnly))
        result.bytes = file.readAll();
    return result;
}

void tst_BassDecoder::partsGiveTheBytesOfOnePiece_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("encoder");   // lame, or the ffmpeg encoder of a .wma
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("change");    // what is done to the encoded file
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("preroll");       // packets; -1: the codec's own
    QTest::addColumn<bool>("inParts");      // the parts must line up (else must not)

    const QString lame = QStringLiteral("lame");
    const QString wma2 = QStringLiteral("wmav2");
    QTest::newRow("cbr 128k") << 44100 << 2 << lame << QStringList{"-b", "128"} << "" << 2 << -1
                              << true;
    QTest::newRow("vbr, 3 parts") << 44100 << 2 << lame << QStringList{"-V", "2"} << "" << 3
                                  << -1 << true;
    QTest::newRow("mono 8k") << 8000 << 1 << lame << QStringList{"-b", "16"} << "" << 2 << -1
                             << true;
    QTest::newRow("48k") << 48000 << 2 << lame << QStringList{"-b", "192"} << "" << 2 << -1
                         << true;
    QTest::newRow("mono 22.05k vbr") << 22050 << 1 << lame << QStringList{"-V", "6"} << "" << 2
                                     << -1 << true;
    // No Xing/LAME frame: nothing is trimmed, the encoder delay stays in.
    QTest::newRow("no info frame") << 44100 << 2 << lame << QStringList{"-t", "-b", "128"} << ""
                                   << 2 << -1 << true;
    QTest::newRow("truncated") << 44100 << 2 << lame << QStringList{"-b", "128"} << "truncate"
                               << 2 << -1 << true;
    QTest::newRow("id3v2 art") << 44100 << 2 << lame
                               << QStringList{"-b", "128", "--ti", "{art}"} << "" << 2 << -1
                               << true;
    // A damaged stretch may make a part's place uncertain; then one piece is decoded.
    QTest::newRow("damaged middle") << 44100 << 2 << lame << QStringList{"-b", "128"}
                                    << "damage" << 2 << -1 << false;
    // A pre-roll too short for the decoder to settle: the frames still line up, but the samples
    // after the cut differ from a whole-file decode; the pre-roll check must catch it.
    QTest::newRow("mp3 pre-roll of 1") << 44100 << 2 << lame << QStringList{"-b", "128"} << ""
                                       << 2 << 1 << false;
    QTest::newRow("mp3 no pre-roll") << 44100 << 2 << lame << QStringList{"-b", "128"} << ""
                                     << 2 << 0 << false;
    QTest::newRow("wma stereo 44.1k") << 44100 << 2 << wma2 << QStringList{"-b:a", "128k"} << ""
                                      << 2 << -1 << true;
    QTest::newRow("wma mono, 3 parts") << 44100 << 1 << wma2 << QStringList{"-b:a", "64k"} << ""
                                       << 3 << -1 << true;
    QTest::newRow("wma 48k") << 48000 << 2 << wma2 << QStringList{"-b:a", "160k"} << "" << 2
                             << -1 << true;
    QTest::newRow("wma 22.05k") << 22050 << 2 << wma2 << QStringList{"-b:a", "96k"} << "" << 2
                                << -1 << true;
    QTest::newRow("wma short") << 44100 << 2 << wma2 << QStringList{"-b:a", "128k"} << "short"
                               << 2 << -1 << true;
    QTest::newRow("wma truncated") << 44100 << 2 << wma2 << QStringList{"-b:a", "128k"}
                                   << "truncate" << 2 << -1 << true;
    // Damaged WMA packets give the same samples in a part as in one piece, after the settled
    // pre-roll: the parts are taken.
    QTest::newRow("wma damaged middle") << 44100 << 2 << wma2 << QStringList{"-b:a", "128k"}
                                        << "damage" << 2 << -1 << true;
    QTest::newRow("wma version 1") << 44100 << 2 << QStringLiteral("wmav1")
                                   << QStringList{"-b:a", "128k"} << "" << 2 << -1 << true;
    // Noise coding at a low bit rate carries state through the whole file: one piece.
    QTest::newRow("wma low bit rate") << 44100 << 2 << wma2 << QStringList{"-b:a", "24k"} << ""
                                      << 2 << -1 << false;
    // The decoder drops its first two frames, so two packets leave nothing to compare.
    QTest::newRow("wma pre-roll of 2") << 44100 << 2 << wma2 << QStringList{"-b:a", "128k"} << ""
                                       << 2 << 2 << false;
}

void tst_BassDecoder::partsGiveTheBytesOfOnePiece()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(QString, encoder);
    QFETCH(QStringList, options);
    QFETCH(QString, change);
    QFETCH(int, parts);
    QFETCH(int, preroll);
    QFETCH(bool, inParts);
    // Album art of noise, so the tag is large (about 100 KB) and compresses badly.
    const QString art = m_dir.filePath(QStringLiteral("art.png"));
    QImage image(180, 180, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, uint32_t(x * 2654435761u ^ y * 40503u));
    QVERIFY(image.save(art, "PNG"));
    const bool mp3 = encoder == QLatin1String("lame");
    QStringList arguments = mp3 ? QStringList{"--quiet"}
                                : QStringList{"-v", "error", "-y", "-i", "{in}", "-c:a", encoder};
    for (const QString &option : options)
        arguments << (option == QLatin1String("{art}") ? art : option);
    arguments << (mp3 ? QStringList{"{in}", "{out}"} : QStringList{"{out}"});
    const QString name = QStringLiteral("%1-%2-16-%3.%4").arg(rate).arg(channels)
                             .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'))
                             .arg(QLatin1String(mp3 ? "mp3" : "wma"));
    const int frames = change == QLatin1String("short") ? rate / 3 : 4 * rate + 777;
    const QString source = AudioFixtures::make(m_dir.path(), name, rate, channels, frames,
                                               mp3 ? encoder : QStringLiteral("ffmpeg"),
                                               arguments);
    QVERIFY(!source.isEmpty());
    if (change == QLatin1String("truncate"))
        QVERIFY(QFile::resize(source, QFileInfo(source).size() * 3 / 5 + 17));
    if (change == QLatin1String("damage")) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.seek(file.size() / 2 - 700));
        QByteArray noise(1500, Qt::Uninitialized);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char(i * 2654435761u >> 13);
        file.write(noise);
    }

    const Decoded whole = decode(source, 1);
    const Decoded split = decode(source, parts, preroll);
    QVERIFY(whole.bytes.size() > 44 + frames / 4);
    QVERIFY(!whole.inParts);
    QCOMPARE(split.inParts, inParts);
    QVERIFY(split.progressRose);
    QCOMPARE(split.bytes.size(), whole.bytes.size());
    QVERIFY2(split.bytes == whole.bytes, "the samples differ");
    QCOMPARE(split.index.size(), whole.index.size());
    QVERIFY(std::memcmp(split.index.data(), whole.index.data(),
                        whole.index.size() * sizeof(TIndexType)) == 0);
    QVERIFY(std::equal(std::begin(split.peaks), std::end(split.peaks), whole.peaks));
    QCOMPARE(split.maxPeak, whole.maxPeak);
    QCOMPARE(split.maxLevel, whole.maxLevel);

    // While decoding, every part published its whole blocks: at the end all but the block each
    // later part began inside and a last partial block are shown, and everything read while the
    // parts wrote was already final.
    const int64_t blocks = int64_t(whole.index.size()) / channels;
    QCOMPARE(int(split.stretches.size()), inParts ? parts : 1);
    int64_t shown = 0;
    for (const auto &[first, end] : split.stretches) {
        QVERIFY(first >= 0 && end <= blocks);
        shown += end - first;
    }
    QVERIFY2(shown >= blocks - parts, qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(blocks)));
    // (What was read depends on when this thread got the processor: on a loaded machine a short
    // decode may be over before it looks.)
    if (inParts) {
        for (const auto &[block, entries] : split.seen)
            QVERIFY(std::memcmp(entries.data(), whole.index.data() + block * channels,
                                size_t(channels) * sizeof(TIndexType)) == 0);
    }
    // The container's length (or, where it has none, the decoded one) is shown from the start.
    QVERIFY(split.estimate >= blocks * IndexBlockFrames - IndexBlockFrames);
}

// When the system refuses a thread for a part, the source is decoded on one core: the same
// bytes, not a failed open.
// A source cut short while it is decoded fails with the reason in words, not a library code.
void tst_BassDecoder::sourceCutWhileDecodedIsNamed()
{
    const QString source = m_dir.filePath(QStringLiteral("44100-2-16-cut.wav"));
    QVERIFY(TestSignal::writeWav16(source, 44100, 2, TestSignal::samples(2, 44100)));
    const QString output = m_dir.filePath(QStringLiteral("cut.out.wav"));
    TBASSDecoder decoder(source, output);
    QVERIFY(decoder.Ready);
    QVERIFY(QFile::resize(source, 44 + 1000));
    std::atomic<int> progress{0};
    try {
        decoder.Decode(progress);
        QFAIL("Decode succeeded on a file cut short");
    } catch (const EngineError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("Decoding failed: the audio data cannot be read: the file ends too early"));
    }
    QVERIFY(!QFile::exists(output));
}

void tst_BassDecoder::noThreadForAPartDecodesOnOneCore_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("refused");  // the thread refused: 1 = the first further part's
    QTest::newRow("2 parts, the only thread refused") << 2 << 1;
    QTest::newRow("3 parts, the second thread refused") << 3 << 2;
}

void tst_BassDecoder::noThreadForAPartDecodesOnOneCore()
{
    QFETCH(int, parts);
    QFETCH(int, refused);
    // A fixture of its own per row: decode() writes beside it under names made from it.
    const QString source = AudioFixtures::make(m_dir.path(),
                                               QStringLiteral("44100-2-16-threads-%1.mp3").arg(parts),
                                               44100, 2, 3 * 44100, QStringLiteral("lame"),
                                               {"--quiet", "-b", "128", "{in}", "{out}"});
    QVERIFY(!source.isEmpty());
    const Decoded whole = decode(source, 1);
    int started = 0;
    ParallelDecode::BeforeThreadStart = [&] {
        if (++started == refused)
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    };
    const auto unhook = qScopeGuard([] { ParallelDecode::BeforeThreadStart = nullptr; });
    const Decoded fallback = decode(source, parts);
    QCOMPARE(started, refused);
    QVERIFY(!fallback.inParts);
    QVERIFY(whole.bytes.size() > 44 + 44100);
    QVERIFY2(fallback.bytes == whole.bytes, "the samples differ");
    QCOMPARE(fallback.maxPeak, whole.maxPeak);
}

void tst_BassDecoder::cancelStopsAndDeletesOutput_data()
{
    QTest::addColumn<int>("cores");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    const QStringList lame{"--quiet", "-b", "128", "{in}", "{out}"};
    const QStringList wma{"-v", "error", "-y", "-i", "{in}", "-c:a", "wmav2", "{out}"};
    QTest::newRow("one piece") << 1 << "44100-2-16-cancel.mp3" << "lame" << lame;
    QTest::newRow("parts") << 2 << "44100-2-16-cancel.mp3" << "lame" << lame;
    QTest::newRow("wma parts") << 2 << "44100-2-16-cancel.wma" << "ffmpeg" << wma;
    QTest::newRow("16-bit wav, copied") << 1 << "44100-2-16-cancel.wav" << "ffmpeg"
        << QStringList{"-v", "error", "-y", "-i", "{in}", "-c:a", "pcm_s16le", "{out}"};
}

void tst_BassDecoder::cancelStopsAndDeletesOutput()
{
    QFETCH(int, cores);
    QFETCH(QString, name);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    const QString source =
        AudioFixtures::make(m_dir.path(), name, 44100, 2, 44100, tool, arguments);
    QVERIFY(!source.isEmpty());
    const QString output = m_dir.filePath(QStringLiteral("cancel.out.wav"));
    std::atomic<bool> cancel{false};
    TBASSDecoder decoder(source, output, &cancel);
    QVERIFY(decoder.Ready);
    decoder.Cores = cores;
    std::atomic<int> progress{0};
    cancel = true;
    QVERIFY(!decoder.Decode(progress));
    QVERIFY(!QFile::exists(output));
}

// A source whose data would pass the limit is not decoded to the end first: the output never
// holds more than the limit.
void tst_BassDecoder::decodingStopsAtTheLimit()
{
    const QString source = m_dir.filePath(QStringLiteral("44100-2-16-limit.wav"));
    QVERIFY(TestSignal::writeWav16(source, 44100, 2, TestSignal::samples(2, 44100)));
    const QString output = m_dir.filePath(QStringLiteral("limit.out.wav"));
    TBASSDecoder decoder(source, output);
    QVERIFY(decoder.Ready);
    decoder.MaxBytes = 40000;  // a tenth of the source's 176,400 bytes
    std::atomic<int> progress{0};
    QVERIFY(!decoder.Decode(progress));
    QVERIFY(decoder.LimitExceeded);
    QVERIFY(decoder.TotalBytes <= 40000);
    QVERIFY(QFileInfo(output).size() <= 44 + 40000);
}

// 16-bit PCM is copied into the store a stretch at a time, and its peaks are published as the
// stretches arrive: a block only once its samples are in the store, the first long before the
// end. The store holds the source's samples byte for byte.
void tst_BassDecoder::copiedPcmIsShownAsItIsCopied()
{
    const int frames = int(2 * TBASSDecoder::CopyFrames + 1000);
    const QString source = m_dir.filePath(QStringLiteral("44100-1-16-copied.wav"));
    QVERIFY(TestSignal::writeWav16(source, 44100, 1, TestSignal::samples(1, frames)));
    const QString output = m_dir.filePath(QStringLiteral("copied.out.wav"));
    std::vector<std::pair<int64_t, int64_t>> published;  // block, store bytes when published
    TOpeningPeaks::AfterPublish = [&](int, int64_t block) {
        published.emplace_back(block, QFileInfo(output).size());
    };
    const auto unhook = qScopeGuard([] { TOpeningPeaks::AfterPublish = nullptr; });
    TOpeningPeaks peaks;
    TBASSDecoder decoder(source, output);
    QVERIFY(decoder.Ready);
    decoder.Preview = &peaks;
    std::atomic<int> progress{0};
    QVERIFY(decoder.Decode(progress));
    QCOMPARE(int64_t(published.size()), int64_t(frames / IndexBlockFrames));
    for (size_t i = 0; i < published.size(); ++i) {
        const auto [block, bytes] = published[i];
        QCOMPARE(block, int64_t(i));
        QVERIFY(bytes >= 44 + (block + 1) * IndexBlockFrames * 2);
    }
    QVERIFY(published.front().second < 44 + int64_t(frames) * 2);
    QFile in(source), out(output);
    QVERIFY(in.open(QIODevice::ReadOnly) && out.open(QIODevice::ReadOnly));
    QVERIFY(in.readAll().mid(44) == out.readAll().mid(44));
}

QTEST_GUILESS_MAIN(tst_BassDecoder)
#include "tst_BassDecoder.moc"
