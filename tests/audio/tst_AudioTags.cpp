// Tags and cover art carried from the source into every saved format, read back with TagLib;
// no tags in, none out; a damaged tag block costs the tags, never the audio.
#include "AudioFixtures.h"
#include "audio/AudioTags.h"
#include "core/LargeFile.h"
#include "TestSignal.h"
#include "document/WaveFile.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

namespace {

constexpr int Rate = 44100;
constexpr int Frames = 22050;

// A small PNG: a 40 x 30 colour gradient.
QByteArray coverPng()
{
    // Red rises 6 a column (0 to 234), green 8 a row (0 to 232) and blue stays 128, so every
    // channel stays within 0 to 255.
    QImage image(40, 30, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 6, y * 8, 128));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // coverPng is called twice, once for the file ffmpeg copies into the tag and once for
    // m_expected.Cover, so the byte comparisons need both encodings to be identical.
    image.save(&buffer, "PNG");
    return bytes;
}

QString openDocument(Twavefile &doc, const QString &path)
{
    // The spies exist before Open, so a signal sent while Open runs is still caught.
    QSignalSpy ready(&doc, &Twavefile::OnReady);
    QSignalSpy message(&doc, &Twavefile::OnMessage);
    doc.Open(path);
    // An empty result means success; otherwise it is a short reason or the first OnMessage text.
    if (!ready.wait(20000))
        return QStringLiteral("no OnReady");
    return message.isEmpty() ? QString() : message.first().first().toString();
}

QString saveDocument(Twavefile &doc, const QString &target)
{
    // The callback accepts the settings it is handed unchanged, so an MP3 save goes ahead with
    // them.
    doc.AskMp3Settings = [](TMP3Settings &) { return true; };
    QSignalSpy ready(&doc, &Twavefile::OnReady);
    QSignalSpy message(&doc, &Twavefile::OnMessage);
    // Saves every sample from 0 to Samples; a false return means the save never started.
    if (!doc.SaveRange(target, 0, int(doc.Samples)))
        return QStringLiteral("not started");
    if (!ready.wait(20000))
        return QStringLiteral("no OnReady");
    return message.isEmpty() ? QString() : message.first().first().toString();
}

} // namespace

class tst_AudioTags : public QObject {
    Q_OBJECT
private:
    // Holds the cover, the tagged fixture and every saved or damaged file for the whole run.
    QTemporaryDir m_dir;
    QString m_tagged;  // an MP3 with every field and a front cover, tagged by ffmpeg
    // What every read and every reopened document must equal: all ten fields plus the PNG cover.
    TAudioTags m_expected;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QString cover = m_dir.filePath("cover.png");
        QFile file(cover);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(coverPng());
        file.close();
        const QList<QPair<QString, QString>> fields{
            {"title", "Morning Ümlaut – Take 2"}, {"artist", "The Synth Ensemble"},
            {"album", "Test Signals"},             {"album_artist", "Various"},
            {"date", "2024"},                      {"track", "3/12"},
            {"disc", "1/2"},                       {"genre", "Ambient"},
            {"comment", "made at test time"},      {"composer", "A. Composer"}};
        // Input 0 gives the audio and input 1 the cover, which is copied unchanged as an attached
        // picture into an ID3v2.4 tag.
        QStringList arguments{"-v", "error", "-y", "-i", "{in}", "-i", cover, "-map", "0:a",
                              "-map", "1:v", "-c:a", "libmp3lame", "-b:a", "128k", "-c:v", "copy",
                              "-disposition:v", "attached_pic", "-id3v2_version", "4"};
        for (const auto &[key, value] : fields)
            arguments << "-metadata" << key + QLatin1Char('=') + value;
        m_tagged = AudioFixtures::make(m_dir.path(), "tagged.mp3", Rate, 2, Frames, "ffmpeg",
                                       arguments + QStringList{"{out}"});
        QVERIFY(!m_tagged.isEmpty());

        for (const auto &[key, value] : fields)
            m_expected.set(QString(key).remove(QLatin1Char('_')), value);
        m_expected.Cover = coverPng();
        m_expected.CoverMimeType = QStringLiteral("image/png");
    }

    void sourceTagsRead()
    {
        // Checks the fixture itself before the save tests depend on it.
        const TAudioTags tags = TAudioTags::read(m_tagged);
        QCOMPARE(tags.Fields, m_expected.Fields);
        QCOMPARE(tags.Cover, m_expected.Cover);
        QCOMPARE(tags.CoverMimeType, m_expected.CoverMimeType);
    }

    void keptThroughEverySave_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("MP3") << "kept.mp3";
        QTest::newRow("FLAC") << "kept.flac";
        QTest::newRow("WAV") << "kept.wav";
        QTest::newRow("AIFF") << "kept.aiff";
    }
    void keptThroughEverySave()
    {
        QFETCH(QString, target);
        Twavefile doc;
        doc.TempFolder = m_dir.path();
        QCOMPARE(openDocument(doc, m_tagged), QString());
        // The document must hold the source's tags before saving, so a later mismatch points at
        // the writer.
        QCOMPARE(doc.Tags, m_expected);
        const QString path = m_dir.filePath(target);
        QCOMPARE(saveDocument(doc, path), QString());
        doc.Close();

        const TAudioTags back = TAudioTags::read(path);
        QCOMPARE(back.Fields, m_expected.Fields);
        QVERIFY(back.Cover == m_expected.Cover);  // the picture's bytes, identical
        QCOMPARE(back.CoverMimeType, m_expected.CoverMimeType);

        // Where each format keeps them.
        const QByteArray name = QFile::encodeName(path);
        if (target.endsWith(".mp3")) {
            // The false argument tells TagLib not to read audio properties; only the tag layout is
            // checked.
            TagLib::MPEG::File f(name.constData(), false);
            QVERIFY(f.hasID3v2Tag() && !f.hasID3v1Tag() && !f.hasAPETag());
            // The saved MP3 keeps ID3v2.4 and exactly one APIC frame, so the cover is not
            // duplicated.
            QCOMPARE(int(f.ID3v2Tag()->header()->majorVersion()), 4);
            QCOMPARE(int(f.ID3v2Tag()->frameList("APIC").size()), 1);
        } else if (target.endsWith(".flac")) {
            TagLib::FLAC::File f(name.constData(), false);
            QVERIFY(f.hasXiphComment());
            QCOMPARE(int(f.pictureList().size()), 1);
        } else if (target.endsWith(".wav")) {
            TagLib::RIFF::WAV::File f(name.constData(), false);
            // WAV carries the tags twice, in an ID3v2 chunk and a RIFF INFO list; to8Bit(true)
            // gives UTF-8, so the title's non-ASCII characters must survive in INFO too.
            QVERIFY(f.hasID3v2Tag() && f.hasInfoTag());
            QCOMPARE(QString::fromStdString(f.InfoTag()->title().to8Bit(true)),
                     m_expected.Fields.value("title"));
        } else {
            TagLib::RIFF::AIFF::File f(name.constData(), false);
            QVERIFY(f.hasID3v2Tag());
        }
        // The audio is still whole behind the tags.
        Twavefile again;
        again.TempFolder = m_dir.path();
        QCOMPARE(openDocument(again, path), QString());
        // The reopened length may differ from 22050 by up to 2999 frames.
        QVERIFY(std::abs(int(again.Samples) - Frames) < 3000);
        QCOMPARE(again.Tags, m_expected);
        again.Close();
    }

    // A source without tags: the saved files carry no tag blocks at all.
    void noTagsWriteNone_data() { keptThroughEverySave_data(); }
    void noTagsWriteNone()
    {
        QFETCH(QString, target);
        const QString source = m_dir.filePath("plain.wav");
        // A 16-bit stereo WAV written without any tag.
        QVERIFY(TestSignal::writeWav16(source, Rate, 2, TestSignal::samples(2, Frames)));
        Twavefile doc;
        doc.TempFolder = m_dir.path();
        QCOMPARE(openDocument(doc, source), QString());
        QVERIFY(doc.Tags.isEmpty());
        const QString path = m_dir.filePath("plain-" + target);
        QCOMPARE(saveDocument(doc, path), QString());
        doc.Close();

        QVERIFY(TAudioTags::read(path).isEmpty());
        const QByteArray name = QFile::encodeName(path);
        if (target.endsWith(".mp3")) {
            TagLib::MPEG::File f(name.constData(), false);
            QVERIFY(!f.hasID3v2Tag() && !f.hasID3v1Tag() && !f.hasAPETag());
        } else if (target.endsWith(".flac")) {
            TagLib::FLAC::File f(name.constData(), false);
            // libFLAC always writes its vendor string; no field beside it.
            QVERIFY(!f.hasXiphComment() || f.xiphComment()->fieldCount() == 0);
            QVERIFY(f.pictureList().isEmpty());
        } else if (target.endsWith(".wav")) {
            // 44 header bytes plus 22050 frames of 4 bytes each (2 channels of 16 bits) is 88244;
            // any added chunk would make the file longer.
            QCOMPARE(QFileInfo(path).size(), qint64(44 + Frames * 4));
        } else {
            TagLib::RIFF::AIFF::File f(name.constData(), false);
            QVERIFY(!f.hasID3v2Tag());
        }
    }

    // Damaged tag blocks: an ID3v2 header whose frames are noise, and a WAV whose "id3 " chunk
    // claims more bytes than the file has. The audio opens; the tags are whatever survived.
    void damagedTagsIgnored_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("MP3 with a noise ID3v2 body") << "mp3";
        QTest::newRow("WAV with a truncated id3 chunk") << "wav";
    }
    void damagedTagsIgnored()
    {
        QFETCH(QString, kind);
        QByteArray bytes;
        if (kind == "mp3") {
            QFile plain(m_tagged);
            QVERIFY(plain.open(QIODevice::ReadOnly));
            QByteArray audio = plain.readAll();
            // Skip the real tag (10-byte header + syncsafe size), keep only the frames.
            const int size = (audio[6] << 21) | (audio[7] << 14) | (audio[8] << 7) | audio[9];
            // Drops the 10-byte header and the tag body, leaving only the MPEG frames.
            audio = audio.mid(10 + size);
            // Each noise byte is masked to 7 bits, so no byte has its high bit set.
            QByteArray noise(600, 0);
            for (int i = 0; i < noise.size(); ++i)
                noise[i] = char((i * 37 + 11) & 0x7f);
            // A new 10-byte ID3v2.4 header with no flags, whose body is the noise, placed in front
            // of the untagged frames.
            bytes = QByteArray("ID3\x04\x00\x00", 6) + QByteArray("\x00\x00\x04\x58", 4)
                    + noise + audio;
        } else {
            const QString plain = m_dir.filePath("damaged-source.wav");
            QVERIFY(TestSignal::writeWav16(plain, Rate, 2, TestSignal::samples(2, Frames)));
            QFile file(plain);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // 15 bytes: the chunk id, a 4-byte little-endian size far larger than the 7 bytes that
            // follow, then the start of an ID3 header.
            bytes = file.readAll() + QByteArray("id3 \xff\xff\x00\x00ID3\x04\x00\x00\x7f", 15);
        }
        const QString path = m_dir.filePath("damaged." + kind);
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        (void)TAudioTags::read(path);  // must not crash or throw
        Twavefile doc;
        doc.TempFolder = m_dir.path();
        // Opening must report no message even though the tag block is broken.
        QCOMPARE(openDocument(doc, path), QString());
        QVERIFY(doc.Ready);
        QVERIFY(std::abs(int(doc.Samples) - Frames) < 3000);
        // No cover can be recovered from either damaged block.
        QCOMPARE(doc.Tags.Cover, QByteArray());
        doc.Close();
    }
};

// Runs the slots in order under a QCoreApplication; initTestCase builds the fixture that every
// later slot reads.
QTEST_GUILESS_MAIN(tst_AudioTags)
#include "tst_AudioTags.moc"
