/*
 * Tests the MP3 writer: a generated 16-bit or float signal is fed to it in fixed blocks and
 * closed, and then the file is checked. The checks cover the bytes at the start of the file (frame
 * sync, info frame, encoder tag) and what AudioProbe reports when it probes and decodes the file:
 * channels, rate, bitrate, exact length and level. Other slots pin Write's return values before
 * Open, after Close and for partial frames, the 16-byte alignment rule for float input, an empty
 * save, and channel counts that Open rejects.
 */
#include "AudioProbe.h"
#include "core/EngineError.h"
#include "audio/MP3Writer.h"
#include "TestSignal.h"
#include "WriterFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>

// Declared before the first use, or an optimised build instantiates the id first.
Q_DECLARE_METATYPE(TMP3Settings)

namespace {


// Sets only these five fields; every other field keeps whatever a default-built TMP3Settings
// holds. The rows pair mode 0 with CBR, 1 with VBR and 2 with ABR.
TMP3Settings settings(int mode, int bitrate, int minBitrate, int maxBitrate, int quality)
{
    TMP3Settings s;
    s.Mode = mode;
    s.Bitrate = bitrate;
    s.MinBitrate = minBitrate;
    s.MaxBitrate = maxBitrate;
    s.Quality = quality;
    return s;
}

// Feeds Bytes to the writer in the save operation's blocks of 4,096 bytes plus the rest.
void writeInBlocks(TMP3Writer &writer, const char *bytes, int size)
{
    // Only the last block is short: 1.5 s of 44.1 kHz stereo is 264,600 bytes, so 64 blocks of
    // 4,096 and a final 2,456. A failed QCOMPARE returns from this helper only, but the test is
    // still marked failed.
    for (int at = 0; at < size; at += 4096) {
        const int n = std::min(4096, size - at);
        QCOMPARE(writer.Write(bytes + at, n), n);
    }
}

// Memory from std::aligned_alloc has to be released with std::free, not delete, so unique_ptr
// needs this deleter.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};

} // namespace

class tst_MP3Writer : public QObject {
    Q_OBJECT
private slots:
    // Encodes 1.5 s of the documented signal and decodes it with ffmpeg: channel count, rate,
    // exact length (the info frame makes the decoder trim delay and padding) and level.
    void encodeAndDecode_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<TMP3Settings>("config");
        QTest::addColumn<int>("outChannels");
        QTest::addColumn<int>("constantKbps"); // 0 for variable bitrates
        QTest::addColumn<QByteArray>("infoTag");

        // Only the CBR rows give constantKbps; these rows expect an "Info" tag, and the VBR and
        // ABR rows expect "Xing".
        QTest::newRow("CBR 128 stereo") << 2 << 44100 << settings(0, 128, 0, 320, 4) << 2 << 128
                                        << QByteArray("Info");
        QTest::newRow("VBR q2 stereo, max 256, no minimum")
            << 2 << 44100 << settings(1, 128, 0, 256, 2) << 2 << 0 << QByteArray("Xing");
        QTest::newRow("ABR 160 stereo 48 kHz")
            << 2 << 48000 << settings(2, 160, 0, 320, 5) << 2 << 0 << QByteArray("Xing");
        QTest::newRow("VBR with a minimum") << 2 << 32000 << settings(1, 128, 64, 192, 4) << 2
                                            << 0 << QByteArray("Xing");
        QTest::newRow("mono input CBR 64 at 22050")
            << 1 << 22050 << settings(0, 64, 0, 160, 4) << 1 << 64 << QByteArray("Info");
        TMP3Settings mono = settings(0, 96, 0, 320, 4);
        // With the Mono flag on stereo input, outChannels is 1, so the level check further down
        // only asks for a level above 1000.
        mono.Mono = 1;
        QTest::newRow("mono flag on stereo input") << 2 << 44100 << mono << 1 << 96
                                                   << QByteArray("Info");
        TMP3Settings crc = settings(0, 192, 0, 320, 4);
        crc.CRC = 1;
        QTest::newRow("error protection") << 2 << 44100 << crc << 2 << 192 << QByteArray("Info");
    }
    void encodeAndDecode()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(TMP3Settings, config);
        QFETCH(int, outChannels);
        QFETCH(int, constantKbps);
        QFETCH(QByteArray, infoTag);

        // Sets the length to 1.5 seconds of frames: 66,150 at 44.1 kHz and 33,075 at 22,050 Hz.
        const int frames = rate * 3 / 2;
        const std::vector<int16_t> pcm = TestSignal::samples(channels, frames, rate);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.mp3");
        {
            TMP3Writer writer(path);
            writer.Open(MakeWaveFormat(rate, channels, 16), &config);
            QVERIFY(!writer.IsFloat);
            writeInBlocks(writer, reinterpret_cast<const char *>(pcm.data()),
                          int(pcm.size() * 2));
            writer.Close();
        }
        const QByteArray file = WriterFiles::read(path);
        QVERIFY(file.size() > 1000);
        // A first byte of 0xFF and a second byte with its top three bits set make the 11-bit MPEG
        // frame sync, so the file starts straight with a frame.
        QCOMPARE(uint8_t(file[0]), uint8_t(0xFF)); // frame sync: no leading tag of ours
        QVERIFY((uint8_t(file[1]) & 0xE0) == 0xE0);
        const int tagAt = file.indexOf(infoTag);
        QVERIFY2(tagAt > 0 && tagAt < 64, "info frame missing at the start");
        QVERIFY(file.indexOf("LAME") > tagAt);

        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.codec, QString("mp3"));
        QCOMPARE(info.channels, outChannels);
        QCOMPARE(info.sampleRate, rate);
        // VBR and ABR rows carry 0 here, so their bitrate is not compared.
        if (constantKbps)
            QCOMPARE(info.bitRate, int64_t(constantKbps) * 1000);

        const std::vector<int16_t> decoded = AudioProbe::decode16(path);
        // Exact length in samples: for example 66,150 frames times 2 channels gives 132,300
        // values. This holds only because the decoder trims delay and padding.
        QCOMPARE(int(decoded.size()), frames * outChannels);
        // Channel 0 is a sine of amplitude 10000: RMS 7071. The encoder and decoder round trip
        // lands about 5 % lower (so does the lame command line tool); allow 10 %.
        const double level = AudioProbe::rms(decoded, outChannels, 0);
        if (channels == outChannels)
            QVERIFY2(qAbs(level - 7071) < 700, qPrintable(QString::number(level)));
        else
            QVERIFY(level > 1000);
    }

    void floatInput()
    {
        const int frames = 44100;
        const std::vector<int16_t> pcm = TestSignal::samples(2, frames);
        std::unique_ptr<float, FreeDeleter> data(
            static_cast<float *>(std::aligned_alloc(16, (pcm.size() + 4) * sizeof(float))));
        for (size_t i = 0; i < pcm.size(); ++i)
            data.get()[i] = pcm[i] / 32768.0f;
        WAVEFORMATEX fmt = MakeWaveFormat(44100, 2, 32);
        fmt.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;

        QTemporaryDir dir;
        const QString path = dir.filePath("float.mp3");
        TMP3Writer writer(path);
        // Null settings leave the writer on its defaults, which the bitrate check below expects to
        // be 128 kbps.
        writer.Open(fmt, nullptr);
        QVERIFY(writer.IsFloat);
        try {
            // data + 1 sits 4 bytes past a 16-byte boundary, so Write has to throw before it takes
            // anything.
            writer.Write(data.get() + 1, 8 * 1024);
            QFAIL("a misaligned float block was taken");
        } catch (const EngineError &e) {
            QCOMPARE(e.message(), QString("Float-data should be aligned at 16 byte"));
        }
        const int bytes = int(pcm.size() * sizeof(float));
        // Each block offset is a multiple of 8,192, so every block starts 16-byte aligned. The
        // last block is 544 bytes (352,800 minus 43 × 8,192).
        for (int at = 0; at < bytes; at += 8192) {
            const int n = std::min(8192, bytes - at);
            QCOMPARE(writer.Write(reinterpret_cast<const char *>(data.get()) + at, n), n);
        }
        writer.Close();

        const std::vector<int16_t> decoded = AudioProbe::decode16(path);
        QCOMPARE(AudioProbe::probe(path).bitRate, int64_t(128000)); // the writer's default
        QCOMPARE(int(decoded.size()), frames * 2);
        const double level = AudioProbe::rms(decoded, 2, 0);
        QVERIFY2(qAbs(level - 7071) < 700, qPrintable(QString::number(level)));
    }

    void blockResults()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("blocks.mp3");
        TMP3Writer writer(path);
        // Write returns -1 when the writer is not open, both here and after Close.
        QCOMPARE(writer.Write("abcd", 4), -1); // not open
        writer.Open(MakeWaveFormat(44100, 2, 16), nullptr);
        // Three bytes are less than one 16-bit stereo frame of 4 bytes, so nothing is consumed.
        QCOMPARE(writer.Write("abc", 3), 0);   // no whole frame
        QVERIFY(writer.OutBuffer.empty());     // ... and no encoder call
        const std::vector<int16_t> pcm = TestSignal::samples(2, 1024);
        // 4,096 bytes are 1,024 stereo frames; the test pins the output buffer at 8,192 bytes
        // after this block.
        QCOMPARE(writer.Write(pcm.data(), 4096), 4096);
        QCOMPARE(writer.OutBuffer.size(), size_t(8192));
        writer.Close();
        const qint64 size = QFileInfo(path).size();
        QVERIFY(size > 0);
        // The second Close must leave the file size unchanged, and Write after it must be refused.
        writer.Close(); // the second Close flushes nothing more
        QCOMPARE(QFileInfo(path).size(), size);
        QCOMPARE(writer.Write(pcm.data(), 4096), -1);
    }

    void emptySaveHoldsOnlyTheFlush()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.mp3");
        TMP3Writer writer(path);
        writer.Open(MakeWaveFormat(44100, 2, 16), nullptr);
        writer.Close();
        // A save with no audio holds only the encoder's flush. Decoding it must give less than one
        // 1,152-sample frame per channel, which is 2,304 values in stereo.
        QVERIFY(QFileInfo(path).size() <= 7200);
        QVERIFY(AudioProbe::decode16(path).size() < 2 * 1152);
    }

    void encoderRejectsSettings_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<TMP3Settings>("config");
        // The encoder takes one or two channels: more must not be encoded as noise.
        QTest::newRow("six channels") << 6 << TMP3Settings{};
        // Zero channels must be rejected at Open too, just as six are.
        QTest::newRow("no channels") << 0 << TMP3Settings{};
    }
    void encoderRejectsSettings()
    {
        QFETCH(int, channels);
        QFETCH(TMP3Settings, config);
        QTemporaryDir dir;
        const QString path = dir.filePath("bad.mp3");
        TMP3Writer writer(path);
        // openError returns the message that Open threw. The test then expects the writer to be
        // marked closed and no file to exist, and a later Close must not fail.
        QCOMPARE(WriterFiles::openError(writer, MakeWaveFormat(44100, channels, 16), &config),
                 QString("LAME: init error"));
        QVERIFY(writer.Closed);
        QVERIFY(!QFile::exists(path));
        writer.Close(); // nothing to flush
    }
};


// Runs the test object under a core application without a GUI.
QTEST_GUILESS_MAIN(tst_MP3Writer)
#include "tst_MP3Writer.moc"
