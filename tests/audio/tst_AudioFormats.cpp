// The formats Open offers: each common one is known to the linked FFmpeg, named for the
// properties window, and opens in the editor (lossless ones to the identical samples).
#include "AudioFixtures.h"
#include "audio/AudioFormats.h"
#include "core/LargeFile.h"
#include "TestSignal.h"
#include "document/WaveFile.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class tst_AudioFormats : public QObject {
    Q_OBJECT
private slots:
    void namesByExtension_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("name");
        QTest::newRow("mp3") << "mp3" << "MP3";
        QTest::newRow("aif") << "AIF" << "AIFF";
        QTest::newRow("oga") << "oga" << "Ogg Vorbis";
        QTest::newRow("opus") << "opus" << "Opus";
        QTest::newRow("m4a") << "m4a" << "M4A/AAC";
        QTest::newRow("wv") << "Wv" << "WavPack";
        QTest::newRow("unknown") << "txt" << "";
        QTest::newRow("none") << "" << "";
    }
    void namesByExtension()
    {
        QFETCH(QString, extension);
        // Extensions match in any case (AIF, Wv); unknown or empty extensions give an empty name.
        QTEST(TAudioFormats::nameOfExtension(extension), "name");
    }

    // Encoded by ffmpeg from the documented signal, opened through the document as a file
    // manager's or a drop's name would be.
    void commonFormatsOpen_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("codec");  // ffmpeg's output options
        QTest::addColumn<bool>("lossless");
        QTest::newRow("FLAC") << "a.flac" << QStringList{"-c:a", "flac"} << true;
        QTest::newRow("WavPack") << "a.wv" << QStringList{"-c:a", "wavpack"} << true;
        QTest::newRow("True Audio") << "a.tta" << QStringList{"-c:a", "tta"} << true;
        QTest::newRow("AIFF") << "a.aif" << QStringList{"-c:a", "pcm_s16be"} << true;
        QTest::newRow("Ogg Vorbis") << "a.ogg" << QStringList{"-c:a", "libvorbis"} << false;
        QTest::newRow("Opus") << "a.opus" << QStringList{"-c:a", "libopus"} << false;
        QTest::newRow("M4A/AAC") << "a.m4a" << QStringList{"-c:a", "aac"} << false;
        QTest::newRow("WMA") << "a.wma" << QStringList{"-c:a", "wmav2"} << false;
    }
    void commonFormatsOpen()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, codec);
        QFETCH(bool, lossless);
        const QString extension = QFileInfo(file).suffix();
        bool offered = false;
        // The extension counts as offered when any entry of available() lists it exactly as
        // written, here in lower case.
        for (const TAudioFormat &format : TAudioFormats::available())
            offered = offered || format.Extensions.contains(extension);
        QVERIFY(offered);

        QTemporaryDir dir;
        constexpr int Rate = 48000;
        // Half a second of stereo at 48 kHz.
        constexpr int Frames = 24000;
        // Encodes the test signal at this rate and length with ffmpeg, taking its output options
        // from the row.
        const QString path = AudioFixtures::make(
            dir.path(), file, Rate, 2, Frames, QStringLiteral("ffmpeg"),
            QStringList{"-v", "error", "-y", "-i", "{in}"} + codec + QStringList{"{out}"});
        QVERIFY(!path.isEmpty());

        Twavefile doc;
        doc.TempFolder = dir.path();
        // Open finishes asynchronously: OnReady ends the wait, and the first OnMessage, if any,
        // becomes the failure text.
        QSignalSpy ready(&doc, &Twavefile::OnReady);
        QSignalSpy message(&doc, &Twavefile::OnMessage);
        doc.Open(path);
        // Up to 20 seconds for the decode to finish.
        QVERIFY(ready.wait(20000));
        QVERIFY2(message.isEmpty(), qPrintable(message.value(0).value(0).toString()));
        QCOMPARE(int(doc.Channels), 2);
        QCOMPARE(int(doc.SampleRate), Rate);
        if (lossless) {
            // A lossless codec must give back exactly the 16-bit test signal: all 2 × 24000
            // interleaved values, read from sample 0.
            const std::vector<int16_t> want = TestSignal::samples(2, Frames, Rate);
            QCOMPARE(int(doc.Samples), Frames);
            std::vector<int16_t> stored(want.size());
            doc.Store->ReadBlock(stored.data(), 0, uint32_t(stored.size()));
            QVERIFY(stored == want);
        } else {
            // Encoders pad to whole packets; the length stays within a few of them.
            QVERIFY2(std::abs(int(doc.Samples) - Frames) < 4096,
                     qPrintable(QString::number(doc.Samples)));
        }
        // Closes the document before the temporary directory holding its files is removed.
        doc.Close();
    }
};

QTEST_GUILESS_MAIN(tst_AudioFormats)
#include "tst_AudioFormats.moc"
