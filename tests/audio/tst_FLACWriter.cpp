// The FLAC writer: lossless (ffmpeg and the editor's own open read back the very samples), every
// compression level, and only 16- and 24-bit PCM accepted, others refused before any file exists.
#include "AudioProbe.h"
#include "core/EngineError.h"
#include "audio/FLACWriter.h"
#include "core/LargeFile.h"
#include "SampleBytes.h"
#include "TestSignal.h"
#include "document/WaveFile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

class tst_FLACWriter : public QObject {
    Q_OBJECT
private slots:
    // Rows vary rate, channel count, frame count, compression level and frames per Write; a block
    // size that does not divide the frame count leaves a short last write, e.g. 9001 mono frames
    // in blocks of 333 are 27 full writes (8991 frames) and one of 10.
    void roundTripIsLossless_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("blockFrames");  // frames handed to Write at a time
        QTest::newRow("stereo, default level") << 44100 << 2 << 30011 << 5 << 1024;
        QTest::newRow("mono, fastest, odd blocks") << 8000 << 1 << 9001 << 0 << 333;
        QTest::newRow("six channels, smallest") << 48000 << 6 << 7000 << 8 << 4096;
        // Zero frames: the write loop never runs, so the writer is opened and closed with no
        // audio, and the editor must still count 0 samples.
        QTest::newRow("no frames") << 22050 << 2 << 0 << 5 << 1024;
    }

    // 24-bit samples, packed as the save hands them over, come back from ffmpeg byte for byte.
    void twentyFourBitsAreLossless_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("level");
        QTest::newRow("stereo 96 kHz") << 96000 << 2 << 5;
        QTest::newRow("mono 44.1 kHz, fastest") << 44100 << 1 << 0;
        QTest::newRow("six channels 192 kHz, smallest") << 192000 << 6 << 8;
    }
    void twentyFourBitsAreLossless()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, level);
        QTemporaryDir dir;
        const QString path = dir.filePath("24.flac");
        const QByteArray data = SampleBytes::make("s24le", 9001 * channels);
        {
            // Scoped so the writer is destroyed before ffmpeg reads the file.
            TFLACWriter writer(path);
            writer.Open(MakeWaveFormat(uint32_t(rate), uint16_t(channels), 24), &level);
            // Half the bytes, rounded down to whole frames of 3 bytes per channel, so the first
            // Write ends on a frame edge: with 54006 stereo bytes, 27003 / 6 = 4500 frames, 27000
            // bytes, leaving 27006 for the second call.
            const int32_t half = int32_t(data.size() / 2 / (3 * channels) * 3 * channels);
            QCOMPARE(writer.Write(data.constData(), half), half);
            QCOMPARE(writer.Write(data.constData() + half, int32_t(data.size()) - half),
                     int32_t(data.size()) - half);
            writer.Close();
        }
        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.codec, QString("flac"));
        QCOMPARE(info.channels, channels);
        QCOMPARE(info.sampleRate, rate);
        const QByteArray back = AudioProbe::decodeRaw(path, "s32le");
        // Decoded as 32-bit, each 3-byte sample comes back as 4 bytes, so the size is scaled by
        // 4/3.
        QCOMPARE(back.size(), data.size() / 3 * 4);
        // ffmpeg gives 24-bit FLAC as the top three bytes of 32-bit samples.
        QByteArray top;
        // In little-endian order byte i is the lowest, the padding below the 24 bits; bytes
        // i+1..i+3 are the sample as it was written.
        for (qsizetype i = 0; i < back.size(); i += 4)
            top.append(back.mid(i + 1, 3));
        QCOMPARE(top, data);
    }
    void roundTripIsLossless()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(int, level);
        QFETCH(int, blockFrames);
        QTemporaryDir dir;
        const QString path =
            dir.filePath(QStringLiteral("%1-%2-16.flac").arg(rate).arg(channels));
        const std::vector<int16_t> samples = TestSignal::samples(channels, frames, rate);
        {
            TFLACWriter writer(path);
            writer.Open(MakeWaveFormat(uint32_t(rate), uint16_t(channels), 16), &level);
            // Levels 0..8 used here come back unchanged.
            QCOMPARE(writer.Level, level);
            for (int first = 0; first < frames; first += blockFrames) {
                const int count = std::min(blockFrames, frames - first);
                // Two bytes per 16-bit sample; Write takes and returns a byte count.
                const int32_t bytes = count * channels * 2;
                // The pointer advances in int16_t samples, first * channels, while the length
                // passed is in bytes.
                QCOMPARE(writer.Write(samples.data() + size_t(first) * channels, bytes), bytes);
            }
            writer.Close();
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A FLAC stream starts with the fLaC marker.
        QCOMPARE(file.read(4), QByteArray("fLaC"));

        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.codec, QString("flac"));
        QCOMPARE(info.channels, channels);
        QCOMPARE(info.sampleRate, rate);
        QVERIFY(AudioProbe::decode16(path) == samples);

        // Opened by the editor itself: the store holds the identical samples.
        Twavefile doc;
        doc.TempFolder = dir.path();
        // Spies are attached before Open so no signal sent while opening is missed.
        QSignalSpy ready(&doc, &Twavefile::OnReady);
        QSignalSpy message(&doc, &Twavefile::OnMessage);
        doc.Open(path);
        // Opening completes through the event loop; wait runs it for up to 20 s until OnReady
        // arrives.
        QVERIFY(ready.wait(20000));
        // Any OnMessage fails the row, printing the first argument of the first message.
        QVERIFY2(message.isEmpty(), qPrintable(message.value(0).value(0).toString()));
        QCOMPARE(int(doc.Samples), frames);
        std::vector<int16_t> stored(samples.size());
        // Skipped for the zero-frame row, where there is nothing to read.
        if (!stored.empty())
            doc.Store->ReadBlock(stored.data(), 0, uint32_t(stored.size()));
        QVERIFY(stored == samples);
        doc.Close();
    }

    void refusesOtherDepths_data()
    {
        QTest::addColumn<int>("tag");
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("message");
        QTest::newRow("32-bit") << int(WAVE_FORMAT_PCM) << 32 << "Unsupported PCM: 32 bits";
        QTest::newRow("20-bit") << int(WAVE_FORMAT_PCM) << 20 << "Unsupported PCM: 20 bits";
        QTest::newRow("8-bit") << int(WAVE_FORMAT_PCM) << 8 << "Unsupported PCM: 8 bits";
        QTest::newRow("float") << int(WAVE_FORMAT_IEEE_FLOAT) << 32 << "Unsupported PCM: 32 bits";
    }
    void refusesOtherDepths()
    {
        QFETCH(int, tag);
        QFETCH(int, bits);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("x.flac");
        WAVEFORMATEX format = MakeWaveFormat(44100, 2, uint16_t(bits));
        // Set after MakeWaveFormat so the float row differs only in its tag; its expected message
        // names the bits alone.
        format.wFormatTag = uint16_t(tag);
        TFLACWriter writer(path);
        try {
            writer.Open(format, nullptr);
            QFAIL("opened");
        } catch (const EngineError &e) {
            QCOMPARE(e.message(), message);
        }
        // The refusal comes before the output file is created.
        QVERIFY(!QFile::exists(path));
        // Write after a failed Open is refused with -1.
        QCOMPARE(writer.Write("abcd", 4), -1);
    }

    void levelOutOfRangeIsClamped()
    {
        QTemporaryDir dir;
        TFLACWriter writer(dir.filePath("x.flac"));
        const int32_t level = 12;
        writer.Open(MakeWaveFormat(44100, 1, 16), &level);
        // 12 is above the highest level, so Level reads MaxLevel.
        QCOMPARE(writer.Level, TFLACWriter::MaxLevel);
        writer.Close();
    }
};

// GUI-less main: a QCoreApplication, whose event loop QSignalSpy::wait runs.
QTEST_GUILESS_MAIN(tst_FLACWriter)
#include "tst_FLACWriter.moc"
