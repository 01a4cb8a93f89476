// Takes recorded through the editor's capture path from a sound server of the test's own
// (TestSoundServer: a null sink whose monitor is recorded while the server's player plays a
// known noise into it): the samples equal the played ones after one constant offset, the peak
// index published while recording is the take's own, a stall
// of the writing thread becomes one "Dropout" of the gap's length at its place while still
// recording, and an input that goes, a full disk and an input that is not there end or refuse
// the take with a message.
#include "FileSizeLimit.h"
#include "TestSoundServer.h"
#include "audio/OpeningPeaks.h"
#include "core/IndexScan.h"
#include "core/LargeFile.h"
#include "core/StoreFrames.h"
#include "core/WaveFormat.h"
#include "document/RecoveryScan.h"
#include "document/Recorder.h"
#include "document/WaveFile.h"
#include "core/EngineError.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int Rate = TestSoundServer::Rate;
constexpr int Channels = TestSoundServer::Channels;

// The take's samples as floats (a 16-bit sample v as v / 32768).
std::vector<float> takeSamples(const QString &TakeFile, int64_t *Frames = nullptr)
{
    TWaveHeader header{};
    if (!TRecoveryScan::IsCompleteStore(TakeFile, &header))
        return {};
    TStoreKind kind;
    TStoreKind::ofHeader(header, kind);
    const int64_t frames = int64_t(header.DataSize) / header.nBlockAlign;
    const int fd = ::open(QFile::encodeName(TakeFile).constData(), O_RDONLY | O_CLOEXEC);
    std::vector<float> samples(size_t(frames * header.nChannels));
    TStoreFrames(fd, kind, header.nChannels, frames).ReadFloats(0, frames, samples.data());
    ::close(fd);
    if (Frames)
        *Frames = frames;
    return samples;
}

// Waits up to Milliseconds for Condition.
bool waitFor(const std::function<bool()> &Condition, int Milliseconds = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!Condition()) {
        if (clock.elapsed() > Milliseconds)
            return false;
        QThread::msleep(5);
    }
    return true;
}

// The first frame of Samples that is not silence.
int64_t firstSound(const std::vector<float> &Samples)
{
    size_t f = 0;
    while ((f + 1) * Channels <= Samples.size() && Samples[f * Channels] == 0.0f
           && Samples[f * Channels + 1] == 0.0f)
        ++f;
    return int64_t(f);
}

TRecordSettings monitorSettings(TStoreKind Kind)
{
    TRecordSettings settings;
    settings.Format.Source = QString::fromLatin1(TestSoundServer::Monitor);
    settings.Format.Rate = Rate;
    settings.Format.Channels = Channels;
    settings.Format.Kind = Kind;
    return settings;
}

} // namespace

class tst_Recorder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_server = std::make_unique<TestSoundServer>();
        if (!m_server->started())
            QFAIL(qPrintable(m_server->problem()));
    }
    void cleanupTestCase() { m_server.reset(); }

    void takeEqualsPlayed_data()
    {
        QTest::addColumn<bool>("isFloat");
        // The sink holds floats: a float take is the played samples as they are; a 16-bit one
        // is the server's conversion (v × 32768, rounded), exact for this noise.
        QTest::newRow("float") << true;
        QTest::newRow("16-bit") << false;
    }
    void takeEqualsPlayed()
    {
        QFETCH(bool, isFloat);
        QTemporaryDir dir;
        Twavefile doc;
        doc.TempFolder = dir.path();
        const std::vector<float> played = TestSoundServer::noise(Rate / 2, isFloat ? 1 : 2);
        QString take;
        {
            TRecorder recorder(doc, monitorSettings(isFloat ? TStoreKind::Float32 : TStoreKind::Int16));
            QVERIFY(recorder.Note().isEmpty());
            recorder.Start();
            QVERIFY(waitFor([&] { return recorder.Frames() > Rate / 10; }));
            m_server->play(played);
            m_server->waitPlayed();
            QVERIFY(waitFor([&] { return recorder.Frames() > Rate / 10; }));
            QThread::msleep(200);
            recorder.Stop();
            QVERIFY(recorder.EndReason().isEmpty());
            QVERIFY(recorder.Dropouts().empty());
            take = recorder.TakeFile();
            QCOMPARE(recorder.DurableFrames(), recorder.Frames());
            // Every whole block was published as written: the same entries as the take's index.
            const TOpeningPeaks *shown = recorder.Shown();
            QVERIFY(shown);
            const int64_t blocks = recorder.Frames() / IndexBlockFrames;
            QCOMPARE(shown->Frames(), blocks * IndexBlockFrames);
            std::vector<TIndexType> published(size_t(blocks * Channels));
            shown->Read(shown->Stretches(), 0, blocks, published.data());
            const TStoreKind kind = isFloat ? TStoreKind::Float32 : TStoreKind::Int16;
            const int fd = ::open(QFile::encodeName(take).constData(), O_RDONLY | O_CLOEXEC);
            TStoreFrames store(fd, kind, Channels);
            std::vector<char> block(size_t(IndexBlockFrames * Channels * kind.bytes()));
            TIndexType expected[Channels];
            int differing = 0;
            for (int64_t b = 0; b < blocks; ++b) {
                store.Read(b * IndexBlockFrames, IndexBlockFrames, block.data());
                IndexScan::scanBlock(kind, block.data(), IndexBlockFrames, Channels, expected);
                for (int c = 0; c < Channels; ++c)
                    differing += published[size_t(b * Channels + c)].Min != expected[c].Min
                        || published[size_t(b * Channels + c)].Max != expected[c].Max;
            }
            ::close(fd);
            QCOMPARE(differing, 0);
        }
        const std::vector<float> recorded = takeSamples(take);
        const int64_t offset = TestSoundServer::offsetOf(recorded, played);
        QVERIFY(offset != INT64_MIN);
        // From where the sound arrives (at most its first 200 ms left out by the server) to its
        // end, sample for sample.
        const int64_t first = firstSound(recorded);
        QVERIFY2(first - offset < Rate / 5, qPrintable(QString::number(first - offset)));
        const int64_t end = offset + int64_t(played.size()) / Channels;
        QVERIFY(size_t(end * Channels) <= recorded.size());
        QVERIFY(std::equal(recorded.begin() + first * Channels, recorded.begin() + end * Channels,
                           played.begin() + (first - offset) * Channels));
    }

    void dropoutPlacedWhileRecording()
    {
        QTemporaryDir dir;
        Twavefile doc;
        doc.TempFolder = dir.path();
        const std::vector<float> played = TestSoundServer::noise(Rate * 2, 3);
        TRecordSettings settings = monitorSettings(TStoreKind::Float32);
        settings.RingMilliseconds = 100;
        TRecorder recorder(doc, settings);
        std::atomic<bool> playing{false};
        std::atomic<bool> stalled{false};
        std::atomic<int64_t> stallEnded{0};
        QElapsedTimer clock;
        clock.start();
        // The writing thread stops for 300 ms once half a second of the sound is in.
        recorder.BeforeRead = [&](int64_t) {
            if (playing && !stalled && clock.elapsed() > 700) {
                stalled = true;
                QThread::msleep(300);
                stallEnded = clock.elapsed();
            }
        };
        std::vector<TDropout> seen;
        std::vector<int64_t> seenAt;
        std::mutex seenMutex;
        recorder.OnDropout = [&](const TDropout &Dropout) {
            std::lock_guard lock(seenMutex);
            seen.push_back(Dropout);
            seenAt.push_back(clock.elapsed());
        };
        recorder.Start();
        QVERIFY(waitFor([&] { return recorder.Frames() > Rate / 10; }));
        clock.restart();
        const int64_t framesAtStart = recorder.Frames();
        m_server->play(played);
        playing = true;
        m_server->waitPlayed();
        QThread::msleep(200);
        const int64_t wall = clock.elapsed();
        const int64_t framesAtEnd = recorder.Frames();
        QVERIFY(recorder.Running());
        recorder.Stop();

        std::lock_guard lock(seenMutex);
        QCOMPARE(int(seen.size()), 1);
        // Found while recording, within a second of the gap.
        QVERIFY2(seenAt[0] - stallEnded < 1000, qPrintable(QString::number(seenAt[0] - stallEnded)));
        const TDropout dropout = seen[0];
        // The ring keeps 100 ms: about 200 ms of the 300 are lost.
        QVERIFY2(dropout.Frames > Rate / 10 && dropout.Frames < Rate * 3 / 10,
                 qPrintable(QString::number(dropout.Frames)));
        // The take runs as long as the wall clock did (two 20 ms reads of slack).
        QVERIFY2(std::abs((framesAtEnd - framesAtStart) - wall * Rate / 1000) < Rate / 25,
                 qPrintable(QStringLiteral("%1 frames in %2 ms").arg(framesAtEnd - framesAtStart).arg(wall)));

        const std::vector<float> recorded = takeSamples(recorder.TakeFile());
        const int64_t offset = TestSoundServer::offsetOf(recorded, played);
        QVERIFY(offset != INT64_MIN);
        // The played sound up to the gap's place, exactly.
        int64_t mismatch = firstSound(recorded);
        while (size_t((mismatch + 1) * Channels) <= recorded.size()
               && size_t((mismatch - offset + 1) * Channels) <= played.size()
               && recorded[size_t(mismatch * Channels)] == played[size_t((mismatch - offset) * Channels)])
            ++mismatch;
        QVERIFY2(std::abs(dropout.At - mismatch) <= Rate / 100,
                 qPrintable(QStringLiteral("%1 against %2").arg(dropout.At).arg(mismatch)));
        // Silence over the gap, then the sound on at the same offset: the timeline stayed true.
        for (int64_t f = dropout.At; f < dropout.At + dropout.Frames; ++f)
            QCOMPARE(recorded[size_t(f * Channels)], 0.0f);
        const int64_t after = dropout.At + dropout.Frames;
        QVERIFY(size_t((after + Rate / 2) * Channels) <= recorded.size());
        for (int64_t f = after; f < after + Rate / 2; ++f)
            QCOMPARE(recorded[size_t(f * Channels)], played[size_t((f - offset) * Channels)]);
    }

    void inputGoneEndsTakeKept()
    {
        QTemporaryDir dir;
        Twavefile doc;
        doc.TempFolder = dir.path();
        TRecorder recorder(doc, monitorSettings(TStoreKind::Int16));
        std::atomic<bool> ended{false};
        recorder.OnEnded = [&] { ended = true; };
        recorder.Start();
        QVERIFY(waitFor([&] { return recorder.Frames() > Rate / 5; }));
        QVERIFY(m_server->removeSink());
        QVERIFY(waitFor([&] { return ended.load(); }));
        QVERIFY(!recorder.Running());
        QVERIFY2(recorder.EndReason().contains(QLatin1String(TestSoundServer::Monitor)),
                 qPrintable(recorder.EndReason()));
        recorder.Stop();
        int64_t frames = 0;
        takeSamples(recorder.TakeFile(), &frames);
        QCOMPARE(frames, recorder.Frames());
        QVERIFY(frames > Rate / 5);
        // The next test needs its sink again.
        m_server.reset();
        m_server = std::make_unique<TestSoundServer>();
        QVERIFY(m_server->started());
    }

    void fullDiskEndsTakeKept()
    {
        QTemporaryDir dir;
        Twavefile doc;
        doc.TempFolder = dir.path();
        TRecorder recorder(doc, monitorSettings(TStoreKind::Int16));
        const int64_t limitFrames = Rate / 2;
        std::atomic<bool> ended{false};
        recorder.OnEnded = [&] { ended = true; };
        {
            // No file of this process may grow past half a second of the take.
            FileSizeLimit limit(rlim_t(44 + limitFrames * Channels * 2));
            QVERIFY(limit.active());
            recorder.Start();
            QVERIFY(waitFor([&] { return ended.load(); }));
        }
        recorder.Stop();
        QVERIFY2(recorder.EndReason().contains(QLatin1String("disk")), qPrintable(recorder.EndReason()));
        int64_t frames = 0;
        takeSamples(recorder.TakeFile(), &frames);
        QVERIFY(frames > 0 && frames <= limitFrames);
        QCOMPARE(frames, recorder.Frames());
    }

    void badInput_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("named");
        QTest::newRow("no server") << QStringLiteral("unix:/nonexistent/pulse/native") << QString()
                                   << QStringList{QStringLiteral("No sound server found"),
                                                  QStringLiteral("/nonexistent/pulse/native")};
        QTest::newRow("no such input") << QString() << QStringLiteral("usb-mic")
                                       << QStringList{QStringLiteral("\"usb-mic\""),
                                                      QLatin1String(TestSoundServer::Monitor)};
    }
    void badInput()
    {
        QFETCH(QString, server);
        QFETCH(QString, source);
        QFETCH(QStringList, named);
        const QByteArray saved = qgetenv("PULSE_SERVER");
        if (!server.isEmpty())
            qputenv("PULSE_SERVER", server.toLocal8Bit());
        QTemporaryDir dir;
        Twavefile doc;
        doc.TempFolder = dir.path();
        TRecordSettings settings = monitorSettings(TStoreKind::Int16);
        settings.Format.Source = source;
        QString message;
        try {
            TRecorder recorder(doc, settings);
        } catch (const EngineError &error) {
            message = error.message();
        }
        qputenv("PULSE_SERVER", saved);
        for (const QString &part : named)
            QVERIFY2(message.contains(part), qPrintable(message));
    }

    void refusedRateNearestSaid()
    {
        QTemporaryDir dir;
        Twavefile doc;
        doc.TempFolder = dir.path();
        TRecordSettings settings = monitorSettings(TStoreKind::Int16);
        settings.Format.Rate = 768000;
        TRecorder recorder(doc, settings);
        QVERIFY(recorder.Format().Rate < 768000);
        QVERIFY2(recorder.Note().contains(QLatin1String("768000")), qPrintable(recorder.Note()));
        QVERIFY(recorder.Note().contains(QString::number(recorder.Format().Rate)));
    }

    void sourcesListMonitors()
    {
        const std::vector<TCaptureSource> sources = TCaptureDevice::Sources();
        QVERIFY(!sources.empty());
        QCOMPARE(sources[0].Name, QLatin1String(TestSoundServer::Monitor));
        QVERIFY(sources[0].Monitor);
    }

private:
    std::unique_ptr<TestSoundServer> m_server;
};

QTEST_GUILESS_MAIN(tst_Recorder)
#include "tst_Recorder.moc"
