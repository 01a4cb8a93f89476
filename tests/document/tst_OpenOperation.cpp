// Opening files into the document: fields taken over, messages of every failure, the source's
// permissions left alone, cancellation of an open that waits, files whose chunks lie.
#include "AudioFixtures.h"
#include "DocumentFixture.h"
#include "document/HistoryDeleter.h"
#include "core/LargeFile.h"
#include "document/OpenOperation.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "WriterFiles.h"

#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class tst_OpenOperation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void opensIntoStore_data();
    void opensIntoStore();
    void failuresLeaveDocumentEmpty_data();
    void failuresLeaveDocumentEmpty();
    void refusedFormatsAndLimit_data();
    void refusedFormatsAndLimit();
    void accessMessages_data();
    void accessMessages();
    void sourcePermissionsStay_data();
    void sourcePermissionsStay();
    void nameThatIsNotUtf8IsNamed();
    void cancelEndsAnOpenWaitingOnAFifo();
    void fifoWithAWriterIsReadOnce_data();
    void fifoWithAWriterIsReadOnce();
    void chunkClaimingGigabytesCostsLittle();
    void integerSourcesRoundTripExactly_data();
    void integerSourcesRoundTripExactly();
    void deepSourcesOpenIntoFloatStore_data();
    void deepSourcesOpenIntoFloatStore();

private:
    struct Outcome {
        QList<QString> messages;
        int loaded = 0;
    };
    // Opens `path` in `doc` and waits for OnReady.
    static Outcome open(Twavefile &doc, const QString &path);
    // The store files in the folder: a failed open must leave none.
    QStringList stores() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("~tv*.tmp")}, QDir::Files | QDir::Hidden);
    }
    QTemporaryDir m_dir;
};

void tst_OpenOperation::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

tst_OpenOperation::Outcome tst_OpenOperation::open(Twavefile &doc, const QString &path)
{
    QSignalSpy ready(&doc, &Twavefile::OnReady);
    QSignalSpy loaded(&doc, &Twavefile::OnLoaded);
    QSignalSpy message(&doc, &Twavefile::OnMessage);
    doc.Open(path);
    if (!ready.wait(20000))
        return {{QStringLiteral("no OnReady")}, 0};
    Outcome outcome;
    for (const QList<QVariant> &arguments : message)
        outcome.messages << arguments.at(0).toString();
    outcome.loaded = int(loaded.count());
    return outcome;
}

void tst_OpenOperation::opensIntoStore_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("codec");  // ffmpeg PCM codec of the source
    QTest::addColumn<int>("sourceBits");
    QTest::addColumn<int>("maxPeak");
    QTest::addColumn<int>("maxLevel");
    QTest::newRow("stereo 16-bit") << 44100 << 2 << 1000 << "pcm_s16le" << 16 << 10000 << -10;
    QTest::newRow("6 channels 24-bit") << 48000 << 6 << 1537 << "pcm_s24le" << 24 << 10000 << -10;
    QTest::newRow("0 frames") << 22050 << 1 << 0 << "pcm_s16le" << 16 << 0 << -90;
}

void tst_OpenOperation::opensIntoStore()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, frames);
    QFETCH(QString, codec);
    QFETCH(int, sourceBits);
    QFETCH(int, maxPeak);
    QFETCH(int, maxLevel);
    const QString name = QStringLiteral("%1-%2-%3.wav").arg(rate).arg(channels).arg(sourceBits);
    const QString source = AudioFixtures::make(
        m_dir.path(), name, rate, channels, frames, QStringLiteral("ffmpeg"),
        {"-v", "error", "-y", "-i", "{in}", "-c:a", codec, "{out}"});
    QVERIFY(!source.isEmpty());

    Twavefile doc;
    doc.TempFolder = m_dir.path();
    const Outcome outcome = open(doc, source);
    QCOMPARE(outcome.messages, QList<QString>());
    QCOMPARE(outcome.loaded, 1);
    QVERIFY(doc.Ready);
    QVERIFY(doc.Store);
    QCOMPARE(doc.Store->FileName(), doc.StoreName);
    QCOMPARE(int(doc.Channels), channels);
    QCOMPARE(int(doc.SampleRate), rate);
    QCOMPARE(int(doc.Samples), frames);
    QCOMPARE(int(doc.DataSize), frames * channels * (sourceBits > 16 ? 4 : 2));  // float above 16
    QCOMPARE(int(doc.SourceBits), sourceBits);
    QCOMPARE(int(doc.Index.size()), (frames + 511) / 512 * channels);
    QVERIFY2(std::abs(int(doc.MaxPeak) - maxPeak) <= 2, qPrintable(QString::number(doc.MaxPeak)));
    QCOMPARE(int(doc.MaxLevel), maxLevel);
    const std::vector<int16_t> want = TestSignal::samples(channels, frames, rate);
    for (int i = 0; i < frames * channels; i += 101)
        QCOMPARE(doc.Store->ReadSample(i), want[size_t(i)]);
    const QString store = doc.StoreName;
    doc.Close();
    THistoryDeleter::Flush();
    QVERIFY(!QFile::exists(store));
}

void tst_OpenOperation::failuresLeaveDocumentEmpty_data()
{
    QTest::addColumn<QString>("content");  // '' = no file at all
    QTest::addColumn<bool>("badTempFolder");
    QTest::addColumn<QString>("message");
    const QString broken =
        QStringLiteral("Operation failed: Could not import audio file. Format not supported or "
                       "file broken");
    QTest::newRow("text named .mp3") << "Just some words, not a single frame of audio.\n"
                                     << false << broken;
    QTest::newRow("missing file") << "" << false << "Operation failed: File not found: {source}";
    QTest::newRow("no temporary name") << "RIFF" << true
                                       << "Operation failed: Cannot create temporary file.";
}

void tst_OpenOperation::failuresLeaveDocumentEmpty()
{
    QFETCH(QString, content);
    QFETCH(bool, badTempFolder);
    QFETCH(QString, message);
    const QString source = m_dir.filePath(QStringLiteral("broken-%1.mp3").arg(QTest::currentDataTag()));
    if (!content.isEmpty()) {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8().repeated(20));
    }
    Twavefile doc;
    doc.TempFolder = m_dir.path();
    if (badTempFolder)
        doc.TempFolder = source + QStringLiteral("/under-a-file");  // cannot be created
    const Outcome outcome = open(doc, source);
    QCOMPARE(outcome.messages, QList<QString>{QString(message).replace("{source}", source)});
    QCOMPARE(outcome.loaded, 0);
    QVERIFY(!doc.Ready);
    QVERIFY(!doc.Store);
    THistoryDeleter::Flush();
    QCOMPARE(stores(), QStringList());
    QCOMPARE(doc.StoreName, QString());
}

void tst_OpenOperation::refusedFormatsAndLimit_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<QString>("message");
    QTest::newRow("2,000,000,000 Hz")
        << 2000000000 << 1 << qint64(OpenOperation::MaxDataBytes)
        << "Operation failed: The sample rate of 2000000000 Hz is not supported (1 to 768000 Hz).";
    QTest::newRow("9 channels") << 44100 << 9 << qint64(OpenOperation::MaxDataBytes)
                                << "Operation failed: The file has 9 channels; at most 8 are "
                                   "supported.";
    QTest::newRow("data past the limit")
        << 44100 << 2 << qint64(10000)
        << "Operation failed: Not enough disk space in the temporary folder for the decompressed "
           "audio data: more than "
               + QLocale().formattedDataSize(10044) + " needed.";
}

// Refused before anything is decoded (or, at the limit, as soon as the data would pass it),
// with a message that says why, and no store left behind.
void tst_OpenOperation::refusedFormatsAndLimit()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(qint64, limit);
    QFETCH(QString, message);
    const QString source = m_dir.filePath(QStringLiteral("%1-%2-16.wav").arg(rate).arg(channels));
    QVERIFY(TestSignal::writeWav16(source, rate, channels, TestSignal::samples(channels, 20000)));
    Twavefile doc;
    doc.TempFolder = m_dir.path();
    OpenOperation::DataLimit = limit;
    const Outcome outcome = open(doc, source);
    OpenOperation::DataLimit = OpenOperation::MaxDataBytes;
    QCOMPARE(outcome.messages, QList<QString>{message});
    QCOMPARE(outcome.loaded, 0);
    QVERIFY(!doc.Ready);
    QVERIFY(!doc.Store);
    THistoryDeleter::Flush();
    QCOMPARE(stores(), QStringList());
}

void tst_OpenOperation::accessMessages_data()
{
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("message");
    QTest::newRow("ENOENT") << ENOENT << "File not found: /m/x.wav";
    QTest::newRow("ENOTDIR") << ENOTDIR << "File not found: /m/x.wav";
    QTest::newRow("EACCES") << EACCES << "Permission denied: /m/x.wav";
    QTest::newRow("EPERM") << EPERM << "Permission denied: /m/x.wav";
    QTest::newRow("EIO: left to the decoder") << EIO << "";
}

// Permissions never deny root, under which tests may run: the mapping of the codes is checked
// here, the missing file end to end above.
void tst_OpenOperation::accessMessages()
{
    QFETCH(int, error);
    QFETCH(QString, message);
    QCOMPARE(OpenOperation::AccessMessage(QStringLiteral("/m/x.wav"), error), message);
}

void tst_OpenOperation::sourcePermissionsStay_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("read-only") << 0444;
    QTest::newRow("owner only, read-only") << 0400;
    QTest::newRow("writable") << 0640;
}

void tst_OpenOperation::sourcePermissionsStay()
{
    QFETCH(int, mode);
    const QString source = m_dir.filePath(QStringLiteral("44100-1-16-mode%1.wav").arg(mode, 0, 8));
    QVERIFY(TestSignal::writeWav16(source, 44100, 1, TestSignal::samples(1, 700)));
    QFile original(source);
    QVERIFY(original.open(QIODevice::ReadOnly));
    const QByteArray before = original.readAll();
    original.close();
    QVERIFY(::chmod(QFile::encodeName(source).constData(), mode_t(mode)) == 0);

    Twavefile doc;
    doc.TempFolder = m_dir.path();
    const Outcome outcome = open(doc, source);
    QCOMPARE(outcome.loaded, 1);
    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(source).constData(), &info) == 0);
    QCOMPARE(int(info.st_mode & 07777), mode);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QCOMPARE(original.readAll(), before);
    doc.Close();
}

void tst_OpenOperation::integerSourcesRoundTripExactly_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("codec");  // ffmpeg codec of the source
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::newRow("wav 16-bit mono") << "wav" << "pcm_s16le" << 1 << 16;
    QTest::newRow("wav 16-bit stereo") << "wav" << "pcm_s16le" << 2 << 16;
    QTest::newRow("wav 16-bit 8 channels") << "wav" << "pcm_s16le" << 8 << 16;
    QTest::newRow("wav 8-bit mono") << "wav" << "pcm_u8" << 1 << 8;
    QTest::newRow("wav 8-bit 8 channels") << "wav" << "pcm_u8" << 8 << 8;
    QTest::newRow("aiff 16-bit mono") << "aiff" << "pcm_s16be" << 1 << 16;
    QTest::newRow("aiff 16-bit stereo") << "aiff" << "pcm_s16be" << 2 << 16;
    QTest::newRow("aiff 16-bit 8 channels") << "aiff" << "pcm_s16be" << 8 << 16;
    QTest::newRow("aiff 8-bit stereo") << "aiff" << "pcm_s8" << 2 << 8;
    QTest::newRow("aiff 8-bit 5 channels") << "aiff" << "pcm_s8" << 5 << 8;
    // Through the decoder rather than read from the file.
    QTest::newRow("flac 16-bit stereo") << "flac" << "flac" << 2 << 16;
}

// Open, then save as 16-bit WAV: the samples come back unchanged (8-bit ones as v * 256).
void tst_OpenOperation::integerSourcesRoundTripExactly()
{
    QFETCH(QString, extension);
    QFETCH(QString, codec);
    QFETCH(int, channels);
    QFETCH(int, bits);
    // Full scale both ways, values above half scale, and pseudo-random samples between them.
    static const int16_t edges[] = {-32768, 32767, 32766, -32767, 20000, -20000, 16384,
                                    -16385, 1, -1, 0, 255, -256};
    const int frames = 3001;
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = i % 3 == 0 ? edges[(i / 3) % std::size(edges)]
                                : int16_t(uint32_t(i * 2654435761u) >> 16);
    const QString name = QStringLiteral("44100-%1-%2-exact").arg(channels).arg(bits);
    const QString wav16 = m_dir.filePath(name + QStringLiteral(".source.wav"));
    QVERIFY(TestSignal::writeWav16(wav16, 44100, channels, samples));
    const QString source = m_dir.filePath(name + QLatin1Char('.') + extension);
    QVERIFY(TestSignal::runTool(QStringLiteral("ffmpeg"),
                                {"-v", "error", "-y", "-i", wav16, "-c:a", codec, source}));
    std::vector<int16_t> want = samples;
    if (bits == 8)
        for (int16_t &sample : want)
            sample = int16_t(sample & ~0xFF);  // what 8 bits keep of it

    Twavefile doc;
    doc.TempFolder = m_dir.path();
    const Outcome outcome = open(doc, source);
    QCOMPARE(outcome.messages, QList<QString>());
    QCOMPARE(int(doc.SourceBits), bits);
    QCOMPARE(int(doc.MaxPeak), 32768);
    const QString target = m_dir.filePath(name + QStringLiteral(".saved.wav"));
    QSignalSpy ready(&doc, &Twavefile::OnReady);
    doc.SourceName = target;
    QVERIFY(doc.Save());
    QVERIFY(ready.wait(20000));
    // The samples of the data chunk (the header is longer than 44 bytes above two channels).
    const QByteArray saved = WriterFiles::read(target);
    std::vector<int16_t> got;
    for (qsizetype at = 12; at + 8 <= saved.size();) {
        const qsizetype size = qFromLittleEndian<quint32>(saved.constData() + at + 4);
        if (saved.mid(at, 4) == "data") {
            got.resize(size_t(std::min(size, saved.size() - at - 8)) / 2);
            std::memcpy(got.data(), saved.constData() + at + 8, got.size() * 2);
            break;
        }
        at += 8 + size + (size & 1);
    }
    QCOMPARE(got.size(), want.size());
    const auto differ = std::mismatch(got.begin(), got.end(), want.begin());
    if (differ.first != got.end())
        QFAIL(qPrintable(QStringLiteral("sample %1: %2, want %3")
                             .arg(differ.first - got.begin())
                             .arg(*differ.first)
                             .arg(*differ.second)));
    doc.Close();
}

// A name decoded from bytes that are not UTF-8 lost those bytes: it is refused as such, never
// reported as an unreadable format.
void tst_OpenOperation::nameThatIsNotUtf8IsNamed()
{
    const QByteArray bytes = QFile::encodeName(m_dir.path()) + "/latin1-\xe9t\xe9.wav";
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    ::close(fd);
    const QString name = QFile::decodeName(bytes);
    QVERIFY(name.contains(QChar::ReplacementCharacter));
    Twavefile doc;
    doc.TempFolder = m_dir.path();
    const Outcome outcome = open(doc, name);
    QCOMPARE(outcome.messages,
             QList<QString>{QStringLiteral("Operation failed: The file name is not valid UTF-8: ")
                            + name});
    QCOMPARE(outcome.loaded, 0);
}

// Cancel ends an open that waits for data that never comes (a FIFO without writer), and
// nothing of it is left in the temporary folder.
void tst_OpenOperation::cancelEndsAnOpenWaitingOnAFifo()
{
    QTemporaryDir temp;
    const QString fifo = m_dir.filePath(QStringLiteral("no-writer.wav"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    Twavefile doc;
    doc.TempFolder = temp.path();
    QSignalSpy ready(&doc, &Twavefile::OnReady);
    QSignalSpy message(&doc, &Twavefile::OnMessage);
    QSignalSpy cancelled(&doc, &Twavefile::OnCancelled);
    doc.Open(fifo);
    QVERIFY(doc.Busy);
    QVERIFY(!ready.wait(300));  // it waits for a writer...
    doc.CancelRequested = true;  // ...until the user cancels
    QVERIFY(ready.wait(20000));
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(message.count(), 0);
    doc.Close();
    // Stores of a failed open are deleted in the background.
    QTRY_COMPARE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QFile::remove(fifo);
}

// A FIFO with a writer is read once, by the decoder alone: nothing opens it before (the writer
// would lose its reader and die of SIGPIPE) or after it (a tag reader would wait forever for a
// writer), and an MP3 is not split into parts that each open it. The document holds what the
// same file gives; a writer that stalls is ended by Cancel.
void tst_OpenOperation::fifoWithAWriterIsReadOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("stalls");  // the writer writes a little, then waits with the FIFO open
    // Frames the pipe may give beyond the file: the MP3 encoder's end padding, which the decoder
    // trims only where it can look at the end of the file first (one MP3 frame at most).
    QTest::addColumn<int>("slack");
    const QStringList wav{"-v", "error", "-y", "-i", "{in}", "-c:a", "pcm_s16le", "-metadata",
                          "title=Piped", "{out}"};
    const QStringList mp3{"--quiet", "-b", "128", "--tt", "Piped", "{in}", "{out}"};
    QTest::newRow("wav") << "44100-2-16-piped.wav" << "ffmpeg" << wav << false << 0;
    QTest::newRow("mp3") << "44100-2-16-piped.mp3" << "lame" << mp3 << false << 1152;
    QTest::newRow("mp3, the writer stalls") << "44100-2-16-stalled.mp3" << "lame" << mp3 << true
                                            << 0;
}

void tst_OpenOperation::fifoWithAWriterIsReadOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(bool, stalls);
    QFETCH(int, slack);
    if (!TestSignal::haveTool(tool))
        QSKIP("the fixture tool is missing (./test.sh installs it)");
    const QString source = AudioFixtures::make(m_dir.path(), name, 44100, 2, 3 * 44100, tool,
                                               arguments);
    QVERIFY(!source.isEmpty());
    const QString fifo = m_dir.filePath(QStringLiteral("piped-") + name);
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    const auto removeFifo = qScopeGuard([&] { QFile::remove(fifo); });

    QTemporaryDir temp;
    Twavefile doc;
    doc.TempFolder = temp.path();
    QProcess writer;
    writer.start(QStringLiteral("sh"),
                 {"-c", stalls ? R"({ head -c 20000 "$0"; sleep 60; } > "$1")" : R"(cat "$0" > "$1")",
                  source, fifo});
    QVERIFY(writer.waitForStarted());
    // Should the open still wait in a second open of the FIFO, a writer releases it.
    const auto release = qScopeGuard([&] {
        writer.kill();
        writer.waitForFinished();
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    });
    QSignalSpy ready(&doc, &Twavefile::OnReady);
    QSignalSpy loaded(&doc, &Twavefile::OnLoaded);
    QSignalSpy message(&doc, &Twavefile::OnMessage);
    QSignalSpy cancelled(&doc, &Twavefile::OnCancelled);
    doc.Open(fifo);
    if (stalls) {
        QVERIFY(!ready.wait(500));
        doc.CancelRequested = true;
        QVERIFY(ready.wait(20000));
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(message.count(), 0);
        QCOMPARE(loaded.count(), 0);
        doc.Close();
        QTRY_COMPARE(QDir(temp.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        return;
    }
    QVERIFY(ready.wait(20000));
    QCOMPARE(message.count(), 0);
    QCOMPARE(loaded.count(), 1);
    // The writer wrote everything and ended normally: it never lost its reader.
    QVERIFY(writer.state() == QProcess::NotRunning || writer.waitForFinished(20000));
    QCOMPARE(writer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(writer.exitCode(), 0);
    QVERIFY(doc.Tags.isEmpty());  // nothing is left to read them from

    Twavefile plain;
    plain.TempFolder = temp.path();
    QCOMPARE(open(plain, source).loaded, 1);
    QVERIFY2(doc.Samples >= plain.Samples && doc.Samples <= plain.Samples + uint32_t(slack),
             qPrintable(QStringLiteral("%1 frames, %2 from the file").arg(doc.Samples).arg(plain.Samples)));
    // Every frame the file gives, in its place: no part of the pipe went to another reader.
    QFile piped(doc.StoreName);
    QFile whole(plain.StoreName);
    QVERIFY(piped.open(QIODevice::ReadOnly) && whole.open(QIODevice::ReadOnly));
    const QByteArray wholeBytes = whole.readAll();
    QVERIFY2(piped.read(wholeBytes.size()).mid(44) == wholeBytes.mid(44), "the samples differ");
}

// A 1.4 KB WAV whose LIST/INFO chunk claims 2 GB opens or fails without that claim driving an
// allocation: the process's peak memory grows by far less than what was claimed.
void tst_OpenOperation::chunkClaimingGigabytesCostsLittle()
{
    QByteArray body("WAVE");
    auto u32 = [](uint32_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 4); };
    auto u16 = [](uint16_t v) { return QByteArray(reinterpret_cast<const char *>(&v), 2); };
    body += "fmt " + u32(16) + u16(1) + u16(1) + u32(8000) + u32(16000) + u16(2) + u16(16);
    body += "LIST" + u32(0x7ffffff8) + "INFO" + "INAM" + u32(0x7ffffff0) + QByteArray(100, 'x');
    body += "data" + u32(1200) + QByteArray(1200, '\0');
    const QString source = m_dir.filePath(QStringLiteral("8000-1-16-huge-list.wav"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("RIFF" + u32(uint32_t(body.size())) + body);
    file.close();

    rusage before {};
    ::getrusage(RUSAGE_SELF, &before);
    Twavefile doc;
    doc.TempFolder = m_dir.path();
    const Outcome outcome = open(doc, source);
    QVERIFY(outcome.messages.isEmpty() || outcome.messages.first().startsWith("Operation failed"));
    rusage after {};
    ::getrusage(RUSAGE_SELF, &after);
    const long grownKiB = after.ru_maxrss - before.ru_maxrss;
    QVERIFY2(grownKiB < 256 * 1024, qPrintable(QString::number(grownKiB)));
    doc.Close();
}

QTEST_GUILESS_MAIN(tst_OpenOperation)
#include "tst_OpenOperation.moc"

namespace {

// A canonical WAV of Channels channels at 44.1 kHz: Bits-bit integer PCM (format tag 1) of the
// values Samples (24-bit: -2^23 .. 2^23 - 1), or 32-bit float (tag 3) of Floats.
QByteArray deepWav(int Channels, int Bits, const std::vector<int32_t> &Samples,
                   const std::vector<float> &Floats)
{
    const bool isFloat = !Floats.empty();
    const int bytes = Bits / 8;
    const size_t count = isFloat ? Floats.size() : Samples.size();
    QByteArray data(qsizetype(count) * bytes, '\0');
    for (size_t i = 0; i < count; ++i) {
        if (isFloat)
            std::memcpy(data.data() + i * 4, &Floats[i], 4);
        else
            for (int b = 0; b < bytes; ++b)
                data[qsizetype(i) * bytes + b] = char((uint32_t(Samples[i]) >> (8 * b)) & 0xFF);
    }
    TWaveHeader header = MakeWaveHeader(44100, uint16_t(Channels), data.size());
    header.wFormatTag = isFloat ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM;
    header.wBitsPerSample = uint16_t(Bits);
    header.nBlockAlign = uint16_t(Channels * bytes);
    header.nAvgBytesPerSec = header.nBlockAlign * 44100u;
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header) + data;
}

} // namespace

void tst_OpenOperation::deepSourcesOpenIntoFloatStore_data()
{
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("codec");  // '' = the WAV as written; else converted by ffmpeg
    QTest::addColumn<bool>("floats");
    QTest::addColumn<int>("sourceBits");
    QTest::newRow("24-bit wav") << "wav" << "" << false << 24;
    QTest::newRow("24-bit aiff") << "aiff" << "pcm_s24be" << false << 24;
    QTest::newRow("24-bit flac") << "flac" << "flac" << false << 24;
    // ffmpeg's WavPack encoder stores the 24-bit samples in 32 bits (v << 8): the same values.
    QTest::newRow("24-bit wavpack") << "wv" << "wavpack" << false << 32;
    QTest::newRow("24-bit w64") << "w64" << "pcm_s24le" << false << 24;
    QTest::newRow("24-bit rf64") << "rf64.wav" << "pcm_s24le -rf64 always" << false << 24;
    QTest::newRow("float wav") << "wav" << "" << true << 32;
}

// Sources of more than 16 bits open into a float store: a 24-bit v as v / 2^23 exactly, float
// samples unchanged (beyond full scale, subnormal, infinite and NaN alike).
void tst_OpenOperation::deepSourcesOpenIntoFloatStore()
{
    QFETCH(QString, extension);
    QFETCH(QString, codec);
    QFETCH(bool, floats);
    QFETCH(int, sourceBits);
    const int channels = 2;
    std::vector<int32_t> ints;
    std::vector<float> want;
    if (floats) {
        want = {0.0f, -0.0f, 1.5f, -2.25f, std::numeric_limits<float>::denorm_min(), 1.0f,
                std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
        for (int i = 0; i < 1000; ++i)
            want.push_back(float(i) / 1000.0f - 0.5f);
    } else {
        static const int32_t edges[] = {-8388608, 8388607, 0, 1, -1, 4194304, -4194305, 255};
        for (int i = 0; i < 2 * 1001; ++i)
            ints.push_back(i % 3 == 0 ? edges[(i / 3) % std::size(edges)]
                                      : int32_t(uint32_t(i * 2654435761u)) >> 8);
        for (const int32_t v : ints)
            want.push_back(float(v) / 8388608.0f);
    }
    const QString name = QStringLiteral("44100-2-%1-deep").arg(floats ? "f32" : "24");
    const QString wav = m_dir.filePath(name + QStringLiteral(".source.wav"));
    QVERIFY(WriterFiles::write(wav, deepWav(channels, floats ? 32 : 24, ints,
                                            floats ? want : std::vector<float>{})));
    QString source = wav;
    if (!codec.isEmpty()) {
        source = m_dir.filePath(name + QLatin1Char('.') + extension);
        QVERIFY(TestSignal::runTool(QStringLiteral("ffmpeg"),
                                    QStringList{"-v", "error", "-y", "-i", wav, "-c:a"}
                                        + codec.split(QLatin1Char(' ')) + QStringList{source}));
    }

    Twavefile doc;
    doc.TempFolder = m_dir.path();
    const Outcome outcome = open(doc, source);
    QCOMPARE(outcome.messages, QList<QString>());
    QVERIFY(doc.Kind().isFloat());
    QCOMPARE(int(doc.SourceBits), sourceBits);
    QCOMPARE(doc.Samples, int64_t(want.size() / channels));
    QCOMPARE(doc.Header.wFormatTag, WAVE_FORMAT_IEEE_FLOAT);
    const std::vector<float> got = DocumentFixture::readFloatStore(doc.StoreName);
    QCOMPARE(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        QVERIFY2(std::memcmp(&got[i], &want[i], 4) == 0,
                 qPrintable(QStringLiteral("sample %1: %2, want %3")
                                .arg(i).arg(double(got[i])).arg(double(want[i]))));
    // The index and peaks stay on the 16-bit scale, with the infinity and NaN left out.
    QCOMPARE(int(doc.MaxPeak), 32768);
    doc.Close();
}
