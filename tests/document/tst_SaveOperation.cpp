#include "AudioProbe.h"
#include "DocumentFixture.h"
#include "core/EngineError.h"
#include "FileSizeLimit.h"
#include "document/ReplacementFile.h"
#include "document/SaveOperation.h"
#include "audio/Resampler.h"
#include "SmallDisk.h"
#include "core/StoreFrames.h"
#include "TestSignal.h"
#include "audio/WAVWriter.h"
#include "document/WaveFile.h"
#include "document/WorkspaceRecord.h"
#include "WriterFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TSampleDepth)

namespace {

// Stereo frames in one block the save reads from the store (1 MiB).
constexpr int BlockFrames = 1 << 18;



// A WAV writer that records the size of every block and can reject one of them.
class RecordingWriter : public TWAVWriter {
public:
    RecordingWriter(const QString &FileName, QList<int> *Sizes, int RejectBlock)
        : TWAVWriter(FileName), m_sizes(Sizes), m_reject(RejectBlock) {}
    int32_t Write(const void *Buffer, int32_t Size) override
    {
        m_sizes->append(Size);
        if (m_sizes->size() == m_reject)
            return -1;
        return TWAVWriter::Write(Buffer, Size);
    }
    // Takes every sample through Write, so each block is seen.
    int64_t WriteFromFile(int, int64_t, int64_t) override { return -1; }

private:
    QList<int> *m_sizes;
    int m_reject;
};

// A WAV writer whose file is no audio at all: what a tag reader cannot open.
class NoiseWriter : public TWAVWriter {
public:
    using TWAVWriter::TWAVWriter;
    int32_t Write(const void *, int32_t Size) override { return Size; }
    int64_t WriteFromFile(int, int64_t, int64_t Bytes) override { return Bytes; }
    void Close() override
    {
        if (Closed)
            return;
        Stream->Write("no audio here", 13);
        TAudioWriter::Close();
    }
};

// Every field and a cover picture of Bytes random bytes.
TAudioTags largeTags(int Bytes)
{
    TAudioTags tags;
    for (const QString &key : TAudioTags::keys())
        tags.set(key, key + QStringLiteral(" \u00e4\u2013 value"));
    QByteArray cover(Bytes, '\0');
    std::mt19937 random(7);
    for (char &byte : cover)
        byte = char(random());
    tags.Cover = cover;
    tags.CoverMimeType = QStringLiteral("image/jpeg");
    return tags;
}

// Opus and Vorbis saves take the document's settings as they are.
void acceptOggSettings(Twavefile &Doc)
{
    Doc.AskOpusSettings = [](TOpusSettings &) { return true; };
    Doc.AskVorbisSettings = [](TVorbisSettings &) { return true; };
}

// The amplitude of Frequency in channel 0 of a document's store over Frames frames from First
// (Goertzel; exact for a whole number of cycles), full scale 1.
double storeAmplitude(Twavefile &Doc, double Frequency, int64_t First, int Frames)
{
    std::vector<float> samples(size_t(Frames) * Doc.Channels);
    TStoreFrames(*Doc.Store, Doc.Channels).ReadFloats(First, Frames, samples.data());
    const double w = 2.0 * std::numbers::pi * Frequency / Doc.SampleRate;
    double re = 0.0;
    double im = 0.0;
    for (int f = 0; f < Frames; ++f) {
        re += samples[size_t(f) * Doc.Channels] * std::cos(w * f);
        im -= samples[size_t(f) * Doc.Channels] * std::sin(w * f);
    }
    return 2.0 * std::hypot(re, im) / Frames;
}

// A WAV writer that takes every save for one past RIFF's 32-bit sizes, so it writes RF64.
class LongWavWriter : public TWAVWriter {
public:
    using TWAVWriter::TWAVWriter;
    void Open(const WAVEFORMATEX &Format, const void *Parameters) override
    {
        ExpectedDataBytes = 5'000'000'000ll;
        TWAVWriter::Open(Format, Parameters);
    }
};

} // namespace

class tst_SaveOperation : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QTemporaryDir m_temp;
    std::vector<int16_t> m_source;

    // A ready, modified document over a store of the documented signal. Its store files live
    // in their own folder, so m_dir holds only what the saves write.
    std::unique_ptr<Twavefile> makeDocument(int channels, int frames, int rate = 44100)
    {
        m_source = TestSignal::samples(channels, frames, rate);
        auto doc = std::make_unique<Twavefile>();
        doc->TempFolder = m_temp.path();
        if (DocumentFixture::load(*doc, rate, channels, m_source).isEmpty())
            return nullptr;
        doc->Modified = true;
        return doc;
    }

    // Waits for the operation's end; returns the failure message shown, '' for none.
    static QString finish(QSignalSpy &ready, QSignalSpy &message)
    {
        if (ready.isEmpty() && !ready.wait(60000))
            return QStringLiteral("timed out");
        return message.isEmpty() ? QString() : message.first().first().toString();
    }

    // Every file in the save folder, hidden ones included.
    QStringList savedFiles() const
    {
        return QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

private slots:
    void init()
    {
        SaveOperation::MakeWriter = nullptr;
        ReplacementFile::BeforeCommit = nullptr;
        ReplacementFile::BeforeCopy = nullptr;
        QDir dir(m_dir.path());
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden))
            dir.remove(name);
    }

    // Each format, through the document's entry points and the worker, read back by ffmpeg.
    void savesEachFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("codec");
        QTest::newRow("WAV") << "out.wav" << "pcm_s16le";
        QTest::newRow("AIFF") << "out.aiff" << "pcm_s16be";
        QTest::newRow("AIFF, short extension") << "out.aif" << "pcm_s16be";
        QTest::newRow("MP3 in capitals") << "OUT.MP3" << "mp3";
        QTest::newRow("FLAC") << "out.flac" << "flac";
    }
    void savesEachFormat()
    {
        QFETCH(QString, name);
        QFETCH(QString, codec);
        auto doc = makeDocument(2, 10000);
        QVERIFY(doc);
        int asked = 0;
        doc->AskMp3Settings = [&](TMP3Settings &s) {
            ++asked;
            s.Mode = 0;
            s.Bitrate = 160;
            return true;
        };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        const QString target = m_dir.filePath(name);
        // 2,049 frames from frame 100: two whole blocks and a remainder.
        QVERIFY(doc->SaveRange(target, 100, 2149));
        QCOMPARE(finish(ready, message), QString());
        QVERIFY(doc->Modified);  // a part was written, not the document
        QCOMPARE(doc->Progress.load(), 0);
        QCOMPARE(savedFiles(), QStringList{name});

        const AudioProbe::StreamInfo info = AudioProbe::probe(target);
        QCOMPARE(info.codec, codec);
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.sampleRate, 44100);
        const std::vector<int16_t> decoded = AudioProbe::decode16(target);
        QCOMPARE(decoded.size(), size_t(2049 * 2));
        if (codec == "mp3") {
            QCOMPARE(asked, 1);
            QCOMPARE(doc->Mp3Settings.Bitrate, 160);
            QCOMPARE(info.bitRate, int64_t(160000));
        } else {
            QCOMPARE(asked, 0);
            const std::vector<int16_t> expected(m_source.begin() + 200, m_source.begin() + 4298);
            QVERIFY(decoded == expected);
        }
    }

    // A 16-bit document saved deeper: every format writes the samples widened exactly (ffmpeg
    // reads them back as v * 2^16 in 32 bits, or v / 2^15 as floats); a depth the format does
    // not hold gives the deepest it holds below it. Nothing is reduced or clipped.
    void savesAtEachDepth_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<TSampleDepth>("depth");
        QTest::addColumn<QString>("codec");
        QTest::newRow("WAV 24") << "out.wav" << TSampleDepth::Int24 << "pcm_s24le";
        QTest::newRow("WAV 32") << "out.wav" << TSampleDepth::Int32 << "pcm_s32le";
        QTest::newRow("WAV float") << "out.wav" << TSampleDepth::Float32 << "pcm_f32le";
        QTest::newRow("AIFF 24") << "out.aiff" << TSampleDepth::Int24 << "pcm_s24be";
        QTest::newRow("AIFF, float fitted to 24") << "out.aif" << TSampleDepth::Float32 << "pcm_s24be";
        QTest::newRow("FLAC 24") << "out.flac" << TSampleDepth::Int24 << "flac";
        QTest::newRow("FLAC, 32 fitted to 24") << "out.flac" << TSampleDepth::Int32 << "flac";
    }
    void savesAtEachDepth()
    {
        QFETCH(QString, name);
        QFETCH(TSampleDepth, depth);
        QFETCH(QString, codec);
        auto doc = makeDocument(3, 3001);
        QVERIFY(doc);
        doc->SaveDepth = depth;
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        const QString target = m_dir.filePath(name);
        QVERIFY(doc->SaveAs(target));
        QCOMPARE(finish(ready, message), QString());
        QCOMPARE(AudioProbe::probe(target).codec, codec);
        QVERIFY(!doc->SaveReport.Noteworthy());
        QCOMPARE(doc->SaveReport.To, SaveOperation::FitDepth(depth, name));
        if (depth == TSampleDepth::Float32 && codec == "pcm_f32le") {
            const QByteArray raw = AudioProbe::decodeRaw(target, "f32le");
            QCOMPARE(raw.size(), qsizetype(m_source.size() * 4));
            for (size_t i = 0; i < m_source.size(); ++i) {
                float x;
                std::memcpy(&x, raw.constData() + 4 * i, 4);
                QCOMPARE(x, float(m_source[i]) / 32768.0f);
            }
            return;
        }
        const QByteArray raw = AudioProbe::decodeRaw(target, "s32le");
        QCOMPARE(raw.size(), qsizetype(m_source.size() * 4));
        for (size_t i = 0; i < m_source.size(); ++i) {
            int32_t v;
            std::memcpy(&v, raw.constData() + 4 * i, 4);
            QCOMPARE(v, int32_t(uint32_t(int32_t(m_source[i])) << 16));
        }
    }

    // A save written as RF64 completes with its samples; the tags and markers, which TagLib
    // cannot put into RF64, are left out and the report says which.
    void rf64SaveLeavesTheTagsOut_data()
    {
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<int>("markers");
        QTest::addColumn<QString>("said");
        QTest::newRow("tags") << true << 0 << "its tags were not written.";
        QTest::newRow("markers") << false << 2 << "its 2 markers or regions were not written.";
        QTest::newRow("both") << true << 1 << "its tags and its 1 markers or regions were not";
    }
    void rf64SaveLeavesTheTagsOut()
    {
        QFETCH(bool, tagged);
        QFETCH(int, markers);
        QFETCH(QString, said);
        auto doc = makeDocument(2, 1000);
        QVERIFY(doc);
        if (tagged)
            QVERIFY(doc->Tags.set(QStringLiteral("title"), QStringLiteral("Long take")));
        for (int k = 0; k < markers; ++k)
            doc->Markers.Add({10 * k, 10 * k, QStringLiteral("m%1").arg(k)});
        SaveOperation::MakeWriter = [](const QString &, const QString &file) {
            return std::make_unique<LongWavWriter>(file);
        };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        const QString target = m_dir.filePath("long.wav");
        QVERIFY(doc->SaveAs(target));
        QCOMPARE(finish(ready, message), QString());
        const QByteArray saved = WriterFiles::read(target);
        QCOMPARE(saved.left(4), QByteArray("RF64"));
        QVERIFY(AudioProbe::decode16(target) == m_source);
        QVERIFY(doc->SaveReport.Written);
        QCOMPARE(doc->SaveReport.TagsLeftOut, tagged);
        QCOMPARE(doc->SaveReport.MarkersLeftOut, int64_t(markers));
        QVERIFY2(doc->SaveReport.Text().contains(said), qPrintable(doc->SaveReport.Text()));
    }

    // NaN and infinities go to the Opus and Vorbis encoders as silence, and the report counts
    // them as every other save does.
    void oggSavesSayWhatWasNotANumber_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("Opus") << "nan.opus";
        QTest::newRow("Vorbis") << "nan.ogg";
    }
    void oggSavesSayWhatWasNotANumber()
    {
        QFETCH(QString, name);
        std::vector<float> source(2 * 4800, 0.25f);
        source[7] = std::numeric_limits<float>::quiet_NaN();
        source[100] = std::numeric_limits<float>::infinity();
        source[2001] = -std::numeric_limits<float>::infinity();
        Twavefile doc;
        doc.TempFolder = m_temp.path();
        QVERIFY(!DocumentFixture::loadFloat(doc, 48000, 2, source).isEmpty());
        acceptOggSettings(doc);
        QSignalSpy ready(&doc, &Twavefile::OnReady);
        QSignalSpy message(&doc, &Twavefile::OnMessage);
        QVERIFY(doc.SaveRange(m_dir.filePath(name), 0, 4800));
        QCOMPARE(finish(ready, message), QString());
        QCOMPARE(doc.SaveReport.NonFinite, int64_t(3));
        QVERIFY2(doc.SaveReport.Text().contains("written as 0: 3"),
                 qPrintable(doc.SaveReport.Text()));
    }

    void fitDepth_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<TSampleDepth>("wanted");
        QTest::addColumn<TSampleDepth>("fitted");
        QTest::newRow("WAV keeps float") << "a.wav" << TSampleDepth::Float32 << TSampleDepth::Float32;
        QTest::newRow("WAV keeps 32") << "a.WAV" << TSampleDepth::Int32 << TSampleDepth::Int32;
        QTest::newRow("FLAC float to 24") << "a.flac" << TSampleDepth::Float32 << TSampleDepth::Int24;
        QTest::newRow("AIFF 32 to 24") << "a.aiff" << TSampleDepth::Int32 << TSampleDepth::Int24;
        QTest::newRow("AIFF keeps 16") << "a.aif" << TSampleDepth::Int16 << TSampleDepth::Int16;
        QTest::newRow("MP3 holds none") << "a.mp3" << TSampleDepth::Int24 << TSampleDepth::Int16;
    }
    void fitDepth()
    {
        QFETCH(QString, name);
        QFETCH(TSampleDepth, wanted);
        QFETCH(TSampleDepth, fitted);
        QCOMPARE(SaveOperation::FitDepth(wanted, name), fitted);
    }

    // A writer that needs the samples in memory gets the store read in blocks of 1 MiB.
    void blocksOfOneMebibyte()
    {
        auto doc = makeDocument(2, 2 * BlockFrames + 100);
        QVERIFY(doc);
        QList<int> sizes;
        SaveOperation::MakeWriter = [&](const QString &, const QString &file) {
            return std::make_unique<RecordingWriter>(file, &sizes, 0);
        };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(doc->SaveRange(m_dir.filePath("blocks.wav"), 0, 2 * BlockFrames + 1));
        QCOMPARE(finish(ready, message), QString());
        QCOMPARE(sizes, (QList<int>{1 << 20, 1 << 20, 4}));
        QCOMPARE(QFileInfo(m_dir.filePath("blocks.wav")).size(),
                 qint64(44 + (2 * BlockFrames + 1) * 4));
    }

    // A 16-bit WAV save copies the store's bytes file to file: a range starting and ending
    // anywhere, in files of several copy chunks, gives exactly the store's samples.
    void wavSaveCopiesTheStoreBytes_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::newRow("mono, odd range") << 1 << 5000 << 7 << 4321;
        QTest::newRow("3 channels, several chunks") << 3 << 6000000 << 1 << 5999999;
        QTest::newRow("stereo, nothing") << 2 << 100 << 50 << 50;
    }
    void wavSaveCopiesTheStoreBytes()
    {
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(int, start);
        QFETCH(int, stop);
        auto doc = makeDocument(channels, frames);
        QVERIFY(doc);
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        const QString target = m_dir.filePath("copy.wav");
        QVERIFY(doc->SaveRange(target, start, stop));
        QCOMPARE(finish(ready, message), QString());
        const QByteArray saved = WriterFiles::read(target);
        const qsizetype header = channels > 2 ? 68 : 44;
        QCOMPARE(saved.size(), header + qsizetype(stop - start) * channels * 2);
        QVERIFY(std::memcmp(saved.constData() + header, m_source.data() + size_t(start) * channels,
                            size_t(stop - start) * channels * 2)
                == 0);
    }

    // A save that fails half way leaves the file that was there byte for byte, no partial file
    // beside it, and the document still modified.
    void failedSaveKeepsTheTarget_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("rejectBlock");
        QTest::addColumn<bool>("fullDisk");
        QTest::addColumn<QString>("expected");
        // {file}: the target. Every failure names it; the system's reasons are said in words.
        const QString tooLarge = QStringLiteral(
            "Could not save {file}: The file would grow larger than the system allows (OS Code "
            "%1).").arg(EFBIG);
        QTest::newRow("writer rejects a block")
            << "t.wav" << 2 << 44100 << 2 << false
            << "Could not save {file}: Error writing audio data";
        QTest::newRow("writer rejects the final block")
            << "t.wav" << 2 << 44100 << 3 << false
            << "Could not save {file}: Error writing final audio data";
        QTest::newRow("disk full") << "t.wav" << 2 << 44100 << 0 << true << tooLarge;
        QTest::newRow("6 channels as MP3")
            << "t.mp3" << 6 << 44100 << 0 << false
            << "MP3 holds at most 2 channels; this audio has 6. Save it as WAV, AIFF or FLAC to "
               "keep every channel.";
        QTest::newRow("FLAC at a rate it cannot store")
            << "t.flac" << 2 << 336624 << 0 << false
            << "FLAC cannot hold a sample rate of 336624 Hz (above 65,535 Hz only multiples of "
               "10, up to 655,350 Hz). Save it as WAV or AIFF.";
        QTest::newRow("disk full as Opus") << "t.opus" << 2 << 44100 << 0 << true << tooLarge;
        QTest::newRow("disk full as Ogg Vorbis") << "t.ogg" << 1 << 48000 << 0 << true
                                                 << tooLarge;
        QTest::newRow("9 channels as Opus")
            << "t.opus" << 9 << 48000 << 0 << false
            << "Opus holds at most 8 channels; this audio has 9. Save it as WAV, AIFF or FLAC (up "
               "to 8) to keep every channel.";
        QTest::newRow("Opus from a rate that cannot be converted")
            << "t.opus" << 1 << 800 << 0 << false
            << "Opus is coded at 48,000 Hz, and 800 Hz cannot be converted to it (rates from 1000 "
               "to 768000 Hz can). Save it as WAV or AIFF.";
        QTest::newRow("9 channels as FLAC")
            << "t.flac" << 9 << 44100 << 0 << false
            << "FLAC holds at most 8 channels; this audio has 9. Save it as WAV or AIFF to keep "
               "every channel.";
    }
    void failedSaveKeepsTheTarget()
    {
        QFETCH(QString, name);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(int, rejectBlock);
        QFETCH(bool, fullDisk);
        QFETCH(QString, expected);
        auto doc = makeDocument(channels, 2 * BlockFrames + 1, rate);
        QVERIFY(doc);
        int asked = 0;
        doc->AskMp3Settings = [&](TMP3Settings &) { return ++asked > 0; };
        acceptOggSettings(*doc);
        QList<int> sizes;
        if (rejectBlock) {
            SaveOperation::MakeWriter = [&](const QString &, const QString &file) {
                return std::make_unique<RecordingWriter>(file, &sizes, rejectBlock);
            };
        }
        const QString target = m_dir.filePath(name);
        const QByteArray original(20000, 'o');
        QVERIFY(WriterFiles::write(target, original));

        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QString shown;
        {
            std::unique_ptr<FileSizeLimit> limit;
            if (fullDisk)
                limit = std::make_unique<FileSizeLimit>(6000);
            QVERIFY(doc->SaveRange(target, 0, 2 * BlockFrames + 1));
            shown = finish(ready, message);
        }
        expected.replace(QLatin1String("{file}"), target);
        QVERIFY2(shown.startsWith("Operation failed: " + expected), qPrintable(shown));
        QVERIFY(doc->Modified);
        QCOMPARE(doc->Progress.load(), 0);
        QCOMPARE(WriterFiles::read(target), original);
        QCOMPARE(savedFiles(), QStringList{name});
        QCOMPARE(asked, 0);  // no settings asked for audio MP3 cannot hold
    }

    // Large tags on a disk that has room for the audio but not for them, in every format: the
    // save fails, the file that was there stays byte for byte, nothing is left beside it. The
    // size limit and the full file system fail at different points; with room, the tags and
    // the audio read back whole.
    void largeTagsOnAFullDisk_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("limit");  // "fsize", "tmpfs", "none"
        for (const char *format : {"wav", "aiff", "mp3", "flac", "opus", "ogg"}) {
            const QString name = QStringLiteral("tagged.") + format;
            for (const char *limit : {"fsize", "tmpfs", "none"})
                QTest::addRow("%s, %s", format, limit) << name << QString(limit);
        }
    }
    void largeTagsOnAFullDisk()
    {
        QFETCH(QString, name);
        QFETCH(QString, limit);
        constexpr int Frames = 60000;  // 240 kB as WAV
        auto doc = makeDocument(2, Frames);
        QVERIFY(doc);
        doc->Tags = largeTags(1800 * 1024);
        doc->AskMp3Settings = [](TMP3Settings &) { return true; };
        acceptOggSettings(*doc);
        const QString folder = m_dir.filePath("disk");
        std::unique_ptr<SmallDisk> disk;
        if (limit == QLatin1String("tmpfs")) {
            disk = std::make_unique<SmallDisk>(folder, 1024);
            if (!disk->mounted())
                QSKIP("mounting a small tmpfs needs root");
        }
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QLatin1Char('/') + name;
        const QByteArray original(20000, 'o');
        QVERIFY(WriterFiles::write(target, original));

        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QString shown;
        {
            std::unique_ptr<FileSizeLimit> fsize;
            if (limit == QLatin1String("fsize"))
                fsize = std::make_unique<FileSizeLimit>(1024 * 1024);
            QVERIFY(doc->SaveRange(target, 0, Frames));
            shown = finish(ready, message);
        }
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (limit == QLatin1String("none")) {
            QCOMPARE(shown, QString());
            QCOMPARE(left, QStringList{name});
            QVERIFY(TAudioTags::read(target) == doc->Tags);
            const std::vector<int16_t> decoded = AudioProbe::decode16(target);
            const int64_t frames = name.endsWith(QLatin1String(".opus"))
                ? Resampler::outputFrames(Frames, 44100, 48000) : Frames;
            QCOMPARE(decoded.size(), size_t(frames * 2));
            if (name.endsWith(QLatin1String(".wav")) || name.endsWith(QLatin1String(".aiff"))
                || name.endsWith(QLatin1String(".flac")))
                QVERIFY(decoded == m_source);
        } else {
            // The system's own reason in words, and the file: no room on the disk, or the file
            // grew past the limit.
            const QString reason = limit == QLatin1String("fsize")
                ? QStringLiteral("The file would grow larger than the system allows (OS Code %1).")
                      .arg(EFBIG)
                : QStringLiteral("There is no space left on the disk (OS Code %1).").arg(ENOSPC);
            QVERIFY2(shown.startsWith(QLatin1String("Operation failed: "))
                         && shown.contains(target + QStringLiteral(": ") + reason),
                     qPrintable(shown));
            QCOMPARE(WriterFiles::read(target), original);
            QCOMPARE(left, QStringList{name});
        }
        QFile::remove(target);
    }

    // The file being written is private to the saver (0600) until it is complete; the finished
    // file gets the target's mode, or a new file's usual mode.
    void partialFileIsPrivate_data()
    {
        QTest::addColumn<int>("targetMode");  // 0: no target yet
        QTest::newRow("over a 0644 file") << 0644;
        QTest::newRow("over a 0600 file") << 0600;
        QTest::newRow("new file") << 0;
    }
    void partialFileIsPrivate()
    {
        QFETCH(int, targetMode);
        auto doc = makeDocument(1, 3000);
        QVERIFY(doc);
        const QString target = m_dir.filePath("private.wav");
        if (targetMode) {
            QVERIFY(WriterFiles::write(target, "old"));
            QVERIFY(::chmod(QFile::encodeName(target).constData(), mode_t(targetMode)) == 0);
        }
        int partialMode = -1;
        ReplacementFile::BeforeCommit = [&](const QString &partial) {
            struct stat info {};
            if (::lstat(QFile::encodeName(partial).constData(), &info) == 0)
                partialMode = int(info.st_mode & 07777);
        };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(doc->SaveRange(target, 0, 3000));
        QCOMPARE(finish(ready, message), QString());
        QCOMPARE(partialMode, 0600);
        const mode_t mask = ::umask(022);
        ::umask(mask);
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), targetMode ? targetMode : int(0666 & ~mask));
    }

    // Whoever may write the target's folder swaps the file being written for a link to a file
    // of the saver's while the audio is written: the save fails, and neither the linked file
    // nor the target is changed in content, mode or owner. The file taken away keeps none of the
    // audio, and never got the target's owner or mode.
    void partialFileSwappedForALink_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("WAV") << "swap.wav";
        QTest::newRow("MP3 with tags") << "swap.mp3";
        QTest::newRow("FLAC with tags") << "swap.flac";
    }
    void partialFileSwappedForALink()
    {
        QFETCH(QString, name);
        auto doc = makeDocument(2, 3000);
        QVERIFY(doc);
        doc->Tags = largeTags(1000);
        doc->AskMp3Settings = [](TMP3Settings &) { return true; };
        const QString target = m_dir.filePath(name);
        QVERIFY(WriterFiles::write(target, "old"));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0666) == 0);
        // Root saving into another user's folder: the target is that user's.
        const uid_t targetOwner = ::geteuid() == 0 ? 65534 : ::geteuid();
        QVERIFY(::chown(QFile::encodeName(target).constData(), targetOwner, gid_t(-1)) == 0);
        const QString victim = m_temp.filePath("secret");
        QVERIFY(WriterFiles::write(victim, "secret"));
        QVERIFY(::chmod(QFile::encodeName(victim).constData(), 0600) == 0);
        const QString moved = m_temp.filePath("moved-partial");
        ReplacementFile::BeforeCommit = [&](const QString &partial) {
            QFile::rename(partial, moved);
            QFile::link(victim, partial);
        };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(doc->SaveRange(target, 0, 3000));
        const QString shown = finish(ready, message);
        QVERIFY2(shown.startsWith(QLatin1String("Operation failed: ")), qPrintable(shown));
        QCOMPARE(WriterFiles::read(victim), QByteArray("secret"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(victim).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0600);
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(WriterFiles::read(target), QByteArray("old"));
        QCOMPARE(::stat(QFile::encodeName(moved).constData(), &info), 0);
        QCOMPARE(int(info.st_mode & 07777), 0600);
        QCOMPARE(info.st_uid, ::geteuid());
        QCOMPARE(qint64(info.st_size), qint64(0));
        QFile::remove(moved);
    }

    // A target with another hard link gets the new audio copied into it. When that copy fails
    // half way, the complete new file stays and the message says where it is.
    void failedCopyIntoAHardLinkedTargetNamesTheNewFile()
    {
        auto doc = makeDocument(2, 60000);
        QVERIFY(doc);
        const QString target = m_dir.filePath("linked.wav");
        QVERIFY(WriterFiles::write(target, QByteArray(1000, 'o')));
        QVERIFY(::link(QFile::encodeName(target).constData(),
                       QFile::encodeName(m_dir.filePath("other.wav")).constData())
                == 0);
        QString partial;
        std::unique_ptr<FileSizeLimit> limit;
        ReplacementFile::BeforeCommit = [&](const QString &name) {
            partial = name;
            limit = std::make_unique<FileSizeLimit>(100000);
        };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(doc->SaveRange(target, 0, 60000));
        const QString shown = finish(ready, message);
        limit.reset();
        QVERIFY2(shown.contains(partial) && shown.contains(target), qPrintable(shown));
        QCOMPARE(QFileInfo(partial).size(), qint64(44 + 60000 * 4));
        QVERIFY(TestSignal::readWav16(partial) == m_source);
        QVERIFY(doc->Modified);
    }

    // While the new audio is copied into a hard-linked target, the workspace record lists the
    // new file as complete: a crash during the copy leaves it for the next start to keep and
    // name, never to delete.
    void copyIntoAHardLinkedTargetListsTheNewFileAsComplete()
    {
        auto doc = makeDocument(1, 30000);
        QVERIFY(doc);
        const QString target = m_dir.filePath("linked.wav");
        QVERIFY(WriterFiles::write(target, QByteArray(1000, 'o')));
        QVERIFY(::link(QFile::encodeName(target).constData(),
                       QFile::encodeName(m_dir.filePath("other.wav")).constData())
                == 0);
        bool listed = false;
        ReplacementFile::BeforeCopy = [&](const QString &name) {
            QFile file(QDir(doc->WorkspaceFolder()).filePath(QStringLiteral("record")));
            QVERIFY(file.open(QIODevice::ReadOnly));
            for (const TWorkspaceRecord::TPartial &partial : TWorkspaceRecord::parse(file.readAll()).Partials)
                listed = listed || (partial.Path == name && partial.Complete);
        };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(doc->SaveRange(target, 0, 30000));
        QCOMPARE(finish(ready, message), QString());
        QVERIFY(listed);
        QVERIFY(TestSignal::readWav16(m_dir.filePath("other.wav")) == m_source);
    }

    // A written file that no tag reader can open (so a tag writer would find no tag to fill):
    // the save fails with a message and leaves the target as it was.
    void unreadableNewFileFailsTheSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("WAV") << "noise.wav";
        QTest::newRow("AIFF") << "noise.aiff";
        QTest::newRow("Opus") << "noise.opus";
        QTest::newRow("Ogg Vorbis") << "noise.ogg";
    }
    void unreadableNewFileFailsTheSave()
    {
        QFETCH(QString, name);
        auto doc = makeDocument(2, 3000);
        QVERIFY(doc);
        doc->Tags = largeTags(100);
        acceptOggSettings(*doc);
        SaveOperation::MakeWriter = [](const QString &, const QString &file) {
            return std::make_unique<NoiseWriter>(file);
        };
        const QString target = m_dir.filePath(name);
        QVERIFY(WriterFiles::write(target, "old"));
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(doc->SaveRange(target, 0, 3000));
        const QString shown = finish(ready, message);
        QVERIFY2(shown.startsWith("Operation failed: Could not save " + target
                                  + ": The new file did not read back"),
                 qPrintable(shown));
        QCOMPARE(WriterFiles::read(target), QByteArray("old"));
        QCOMPARE(savedFiles(), QStringList{name});
    }

    void cancelledSaveKeepsTheTarget()
    {
        auto doc = makeDocument(2, 5000);
        QVERIFY(doc);
        const QString target = m_dir.filePath("c.aiff");
        QVERIFY(WriterFiles::write(target, "original"));
        doc->TargetName = target;
        doc->RangeStart = 0;
        doc->RangeStop = 5000;
        doc->SaveFormat = MakeWaveFormat(44100, 2, 16);
        doc->CancelRequested = true;
        try {
            SaveOperation::Run(*doc);
            QFAIL("a cancelled save went on");
        } catch (const EngineError &e) {
            QCOMPARE(e.message(), QString("Operation cancelled by user"));
        }
        QCOMPARE(WriterFiles::read(target), QByteArray("original"));
        QCOMPARE(savedFiles(), QStringList{"c.aiff"});
        QCOMPARE(doc->Progress.load(), 0);
    }

    // The link stays a link; the file it names gets the new content and keeps its permissions.
    void replacesTheFileBehindALink()
    {
        auto doc = makeDocument(1, 3000);
        QVERIFY(doc);
        const QString real = m_dir.filePath("real.wav");
        const QString link = m_dir.filePath("link.wav");
        QVERIFY(WriterFiles::write(real, "old"));
        QVERIFY(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
        QVERIFY(QFile::link(real, link));
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        doc->SourceName = link;
        QVERIFY(doc->Save());
        QCOMPARE(finish(ready, message), QString());
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(WriterFiles::read(real).size(), 44 + 3000 * 2);
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(real).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QVERIFY(TestSignal::readWav16(real) == m_source);
    }

    // A read-only target is replaced only with consent: without the question (tarvelo-cli)
    // the save fails with a message, a "No" starts nothing, a "Yes" replaces it, still read-only.
    void readOnlyTargetNeedsConsent_data()
    {
        QTest::addColumn<int>("hook"); // 0 none, 1 answers No, 2 answers Yes
        QTest::addColumn<bool>("started");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("no question") << 0 << true
                                     << "Operation failed: The file %1 is read-only; it was not "
                                        "replaced." << false;
        QTest::newRow("answered No") << 1 << false << "" << false;
        QTest::newRow("answered Yes") << 2 << true << "" << true;
    }
    void readOnlyTargetNeedsConsent()
    {
        QFETCH(int, hook);
        QFETCH(bool, started);
        QFETCH(QString, message);
        QFETCH(bool, replaced);
        auto doc = makeDocument(1, 500);
        QVERIFY(doc);
        const QString target = m_dir.filePath("locked.wav");
        QVERIFY(WriterFiles::write(target, "old"));
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::ReadGroup));
        QStringList asked;
        if (hook > 0)
            doc->AskReplaceReadOnly = [&](const QString &name) {
                asked << name;
                return hook == 2;
            };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy shown(doc.get(), &Twavefile::OnMessage);
        QCOMPARE(doc->SaveRange(target, 0, 500), started);
        if (started)
            QCOMPARE(finish(ready, shown), message.arg(target));
        QCOMPARE(asked, hook > 0 ? QStringList{target} : QStringList{});
        QCOMPARE(WriterFiles::read(target).size(), replaced ? 44 + 500 * 2 : 3);
        QCOMPARE(QFile::permissions(target) & (QFile::WriteOwner | QFile::ReadOwner),
                 QFile::ReadOwner);
        QCOMPARE(savedFiles(), QStringList{"locked.wav"});
    }

    // Only the whole document written makes it unmodified; Save As takes the new name only when
    // the file was written.
    void wholeSavesAndTheirName_data()
    {
        QTest::addColumn<QString>("entry"); // "save", "saveas", "saverange"
        QTest::addColumn<bool>("writable");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<bool>("renamed");
        QTest::newRow("save") << "save" << true << false << false;
        QTest::newRow("save as") << "saveas" << true << false << true;
        QTest::newRow("save range of everything") << "saverange" << true << true << false;
        QTest::newRow("failed save as") << "saveas" << false << true << false;
    }
    void wholeSavesAndTheirName()
    {
        QFETCH(QString, entry);
        QFETCH(bool, writable);
        QFETCH(bool, modified);
        QFETCH(bool, renamed);
        auto doc = makeDocument(1, 3000);
        QVERIFY(doc);
        const QString source = m_dir.filePath("source.wav");
        doc->SourceName = source;
        const QString target = writable ? m_dir.filePath("other.wav")
                                        : m_dir.filePath("missing-folder/other.wav");
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        if (entry == "save")
            QVERIFY(doc->Save());
        else if (entry == "saveas")
            QVERIFY(doc->SaveAs(target));
        else
            QVERIFY(doc->SaveRange(target, 0, 3000));
        const QString shown = finish(ready, message);
        QCOMPARE(shown.isEmpty(), writable);
        QCOMPARE(doc->Modified, modified);
        QCOMPARE(doc->SourceName, renamed ? target : source);
    }

    // Opus and Vorbis saves of both document kinds, opened again by our own open: the rate
    // (Opus always 48 kHz), the length (exact: Opus's pre-skip and end trimming, Vorbis's last
    // granule), the sine of channel 0 at its level, the tags and the cover.
    void oggSavesOpenAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<bool>("floats");
        QTest::newRow("Opus from 16-bit at 44.1 kHz") << "out.opus" << 2 << 44100 << false;
        QTest::newRow("Opus from float at 48 kHz") << "out.opus" << 1 << 48000 << true;
        QTest::newRow("Vorbis from 16-bit at 44.1 kHz") << "out.ogg" << 2 << 44100 << false;
        QTest::newRow("Vorbis from float at 22.05 kHz") << "OUT.OGG" << 3 << 22050 << true;
    }
    void oggSavesOpenAgain()
    {
        QFETCH(QString, name);
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(bool, floats);
        const int frames = rate * 3 + 11;
        std::unique_ptr<Twavefile> doc;
        if (floats) {
            std::vector<float> source;
            for (const int16_t v : TestSignal::samples(channels, frames, rate))
                source.push_back(float(v) / 32768.0f);
            doc = std::make_unique<Twavefile>();
            doc->TempFolder = m_temp.path();
            QVERIFY(!DocumentFixture::loadFloat(*doc, rate, channels, source).isEmpty());
        } else {
            doc = makeDocument(channels, frames, rate);
            QVERIFY(doc);
        }
        doc->Tags = largeTags(30000);
        acceptOggSettings(*doc);
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        const QString target = m_dir.filePath(name);
        QVERIFY(doc->SaveRange(target, 0, frames));
        QCOMPARE(finish(ready, message), QString());
        QCOMPARE(savedFiles(), QStringList{name});

        const bool opus = name.endsWith(QLatin1String(".opus"));
        Twavefile back;
        back.TempFolder = m_temp.path();
        QSignalSpy opened(&back, &Twavefile::OnReady);
        QSignalSpy openMessage(&back, &Twavefile::OnMessage);
        back.Open(target);
        QCOMPARE(finish(opened, openMessage), QString());
        QCOMPARE(int(back.Channels), channels);
        QCOMPARE(back.SampleRate, uint32_t(opus ? 48000 : rate));
        QCOMPARE(back.Samples, opus ? Resampler::outputFrames(frames, uint32_t(rate), 48000)
                                    : int64_t(frames));
        QVERIFY(back.Tags == doc->Tags);
        // 441 Hz at 10,000 / 32,768: one second from a quarter second in (441 whole cycles).
        const double level = storeAmplitude(back, 441.0, back.SampleRate / 4, int(back.SampleRate));
        QVERIFY2(std::abs(20 * std::log10(level / (10000.0 / 32768.0))) < 0.5,
                 qPrintable(QString::number(level)));
    }

    // A folder the save cannot write into: the save fails with the system's reason, and the
    // file that was there stays.
    void oggSaveIntoAFolderItCannotWrite_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("readOnlyFolder");  // else the "folder" is a file
        QTest::newRow("Opus, read-only folder") << "t.opus" << true;
        QTest::newRow("Vorbis, read-only folder") << "t.ogg" << true;
        QTest::newRow("Opus, folder is a file") << "t.opus" << false;
    }
    void oggSaveIntoAFolderItCannotWrite()
    {
        QFETCH(QString, name);
        QFETCH(bool, readOnlyFolder);
        if (readOnlyFolder && ::geteuid() == 0)
            QSKIP("root writes into read-only folders");
        auto doc = makeDocument(2, 5000);
        QVERIFY(doc);
        acceptOggSettings(*doc);
        const QString folder = m_dir.filePath("closed");
        QString target;
        QByteArray original(3000, 'o');
        if (readOnlyFolder) {
            QVERIFY(QDir().mkpath(folder));
            target = folder + QLatin1Char('/') + name;
            QVERIFY(WriterFiles::write(target, original));
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
        } else {
            QVERIFY(WriterFiles::write(folder, original));
            target = folder + QLatin1Char('/') + name;
        }
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(doc->SaveRange(target, 0, 5000));
        const QString shown = finish(ready, message);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QVERIFY2(shown.startsWith(QLatin1String("Operation failed: "))
                     && shown.contains(QLatin1String("Writer setup failed: ") + target + ": "),
                 qPrintable(shown));
        QVERIFY(doc->Modified);
        if (readOnlyFolder) {
            QCOMPARE(WriterFiles::read(target), original);
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
            QVERIFY(QDir(folder).removeRecursively());
        } else {
            QCOMPARE(WriterFiles::read(folder), original);
            QFile::remove(folder);
        }
    }

    // Saves of no frame, one frame and one frame less than the format's coding block: each
    // writes a file the independent reader takes, of exactly that length where ffmpeg trims it
    // (its MP3 decoder adds padding, and it decodes a Vorbis stream of one audio page to whole
    // blocks: our verifier has checked the last granule position there), and leaves nothing
    // else in the folder.
    void shortSavesOfEachFormat_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("frames");
        // The coding blocks: MP3 1,152 frames, Opus 960 (20 ms), Vorbis 2,048, FLAC 4,096.
        const QList<QPair<QString, int>> formats{{"wav", 1},    {"aiff", 1},    {"flac", 4096},
                                                 {"mp3", 1152}, {"opus", 960}, {"ogg", 2048}};
        for (const auto &[extension, block] : formats)
            for (const int frames : std::set<int>{0, 1, block - 1})
                QTest::addRow("%s, %d frames", qPrintable(extension), frames)
                    << QStringLiteral("short.") + extension << frames;
    }
    void shortSavesOfEachFormat()
    {
        QFETCH(QString, name);
        QFETCH(int, frames);
        auto doc = makeDocument(2, 5000, 48000);
        QVERIFY(doc);
        acceptOggSettings(*doc);
        doc->AskMp3Settings = [](TMP3Settings &) { return true; };
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        const QString target = m_dir.filePath(name);
        QVERIFY(doc->SaveRange(target, 100, 100 + frames));
        QCOMPARE(finish(ready, message), QString());
        QCOMPARE(savedFiles(), QStringList{name});
        if (name.endsWith(QLatin1String(".mp3")) || name.endsWith(QLatin1String(".ogg")))
            return;
        const QByteArray decoded = AudioProbe::decodeRaw(target, QStringLiteral("f32le"));
        QCOMPARE(decoded.size(), qsizetype(frames) * 2 * 4);
        QVERIFY(!AudioProbe::probe(target).codec.isEmpty());
    }

    // A writer that cannot be set up says which writer, which file and why, in words.
    void setupFailureNamesWriterAndFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");  // {file}: the target
        const QString missing = QStringLiteral(
            "Operation failed: %1 Writer setup failed: {file}: The folder does not exist (OS Code "
            "%2).");
        QTest::newRow("WAV") << "missing/x.wav" << missing.arg("WAV").arg(ENOENT);
        QTest::newRow("AIFF") << "missing/x.aiff" << missing.arg("AIFF").arg(ENOENT);
        QTest::newRow("MP3") << "missing/x.mp3" << missing.arg("MP3").arg(ENOENT);
        QTest::newRow("FLAC") << "missing/x.flac" << missing.arg("FLAC").arg(ENOENT);
        QTest::newRow("Opus") << "missing/x.opus" << missing.arg("Opus").arg(ENOENT);
        QTest::newRow("Ogg Vorbis") << "missing/x.ogg" << missing.arg("Ogg Vorbis").arg(ENOENT);
        QTest::newRow("FIFO") << "fifo.wav"
                              << "Operation failed: WAV Writer setup failed: {file} is a FIFO "
                                 "(named pipe), not a file; nothing was written to it.";
    }
    void setupFailureNamesWriterAndFile()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        auto doc = makeDocument(1, 500);
        QVERIFY(doc);
        doc->AskMp3Settings = [](TMP3Settings &) { return true; };
        acceptOggSettings(*doc);
        const QString target = m_dir.filePath(name);
        if (name.startsWith(QLatin1String("fifo")))
            QVERIFY(::mkfifo(QFile::encodeName(target).constData(), 0600) == 0);
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(doc->SaveRange(target, 0, 500));
        QCOMPARE(finish(ready, message), expected.replace(QLatin1String("{file}"), target));
        QVERIFY(doc->Modified);
        QFile::remove(target);
        QCOMPARE(savedFiles(), QStringList());
    }

    void startsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("hook"); // 0 none, 1 answers Cancel
        QTest::newRow("no writer for .wma") << "x.wma" << 0;
        QTest::newRow("no extension") << "x" << 0;
        QTest::newRow("MP3 settings cancelled") << "x.mp3" << 1;
        QTest::newRow("MP3 without a settings hook") << "x.mp3" << 0;
        QTest::newRow("Opus settings cancelled") << "x.opus" << 1;
        QTest::newRow("Vorbis without a settings hook") << "x.ogg" << 0;
    }
    void startsNothing()
    {
        QFETCH(QString, name);
        QFETCH(int, hook);
        auto doc = makeDocument(2, 100);
        QVERIFY(doc);
        if (hook == 1) {
            doc->AskMp3Settings = [](TMP3Settings &) { return false; };
            doc->AskOpusSettings = [](TOpusSettings &) { return false; };
        }
        QVERIFY(!doc->SaveRange(m_dir.filePath(name), 0, 100));
        QVERIFY(!doc->Busy);
        QVERIFY(doc->Modified);
        QVERIFY(savedFiles().isEmpty());
    }

    void mp3Bitrate_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("kbps");
        QTest::newRow("44100 first") << 44100 << 0 << 320;
        QTest::newRow("48000 last") << 48000 << 13 << 32;
        QTest::newRow("32000 128") << 32000 << 5 << 128;
        QTest::newRow("22050 first") << 22050 << 0 << 160;
        QTest::newRow("16000 last") << 16000 << 13 << 8;
        QTest::newRow("11025 first") << 11025 << 0 << 128;
        QTest::newRow("8000 last") << 8000 << 11 << 8;
        QTest::newRow("12000 any") << 12000 << 3 << 128;
        QTest::newRow("24000 any") << 24000 << 0 << 128;
        QTest::newRow("index past the table") << 44100 << 14 << 128;
    }
    void mp3Bitrate()
    {
        QFETCH(int, rate);
        QFETCH(int, index);
        QFETCH(int, kbps);
        QCOMPARE(SaveOperation::Mp3Bitrate(uint32_t(rate), index), kbps);
    }
};

QTEST_MAIN(tst_SaveOperation)
#include "tst_SaveOperation.moc"
