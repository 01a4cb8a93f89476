// tarvelo-cli --record: a take of the asked length from the test's own sound server into a
// file (the played samples exactly), a take killed with SIGKILL offered by the next start up
// to its last durable frames (compared sample by sample), and the messages for a server or an
// input that is not there.
#include "CliProcess.h"
#include "TestSignal.h"
#include "TestSoundServer.h"
#include "core/StoreFrames.h"
#include "core/WaveFormat.h"
#include "document/RecoveryScan.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Rate and Channels are taken from the test server, so sizes derived from them (one second is Rate
// * Channels samples) match what it plays.
constexpr int Rate = TestSoundServer::Rate;
constexpr int Channels = TestSoundServer::Channels;

// The frame of Played that Recorded starts with (its first frame found there); -1 when none.
int64_t startIn(const std::vector<float> &Played, const std::vector<float> &Recorded)
{
    // Matches only on the first frame's first two samples, and the first hit wins; the bound f + 1
    // < frames leaves the last frame of Played unchecked.
    for (size_t f = 0; f + 1 < Played.size() / Channels; ++f)
        if (Played[f * Channels] == Recorded[0] && Played[f * Channels + 1] == Recorded[1])
            return int64_t(f);
    // Returning -1 makes isSliceOf fail through its Start >= 0 test.
    return -1;
}

// Whether Recorded is Played from frame Start on, sample for sample.
bool isSliceOf(const std::vector<float> &Played, const std::vector<float> &Recorded, int64_t Start)
{
    // The bounds test runs before std::equal, so Played is never read past its end and a Start of
    // -1 is rejected first.
    return Start >= 0 && size_t(Start * Channels) + Recorded.size() <= Played.size()
        && std::equal(Recorded.begin(), Recorded.end(), Played.begin() + Start * Channels);
}

} // namespace

class tst_CliRecording : public QObject {
    Q_OBJECT

private slots:
    // One server serves every test; if it does not start, the whole case fails with the server's
    // own problem text.
    void initTestCase()
    {
        m_server = std::make_unique<TestSoundServer>();
        if (!m_server->started())
            QFAIL(qPrintable(m_server->problem()));
    }
    // Resetting the pointer stops the server after the last test.
    void cleanupTestCase() { m_server.reset(); }

    void recordsSecondsIntoFile()
    {
        QTemporaryDir dir;
        // Three seconds of noise at seed 5, longer than the one-second take, so the take can fall
        // wholly inside what was played.
        const std::vector<float> played = TestSoundServer::noise(Rate * 3, 5);
        m_server->play(played);
        // A 300 ms head start so playback is already running when the recorder connects.
        QThread::msleep(300);
        QProcessEnvironment env = CliProcess::environment();
        // PULSE_SERVER points the child at the test server instead of the machine's own.
        env.insert(QStringLiteral("PULSE_SERVER"), m_server->serverAddress());
        const QString out = dir.filePath(QStringLiteral("take.wav"));
        // Records the server's monitor input for one second, then saves it as a WAV file to out.
        const CliProcess::Result result = CliProcess::run(
            {QStringLiteral("--temp"), dir.path(), QStringLiteral("--record"),
             QLatin1String(TestSoundServer::Monitor), QStringLiteral("1"), QStringLiteral("save"), out},
            env);
        // Waits for playback to end before checking, so the server is idle for the next test.
        m_server->waitPlayed();
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const std::vector<int16_t> samples = TestSignal::readWav16(out);
        // Exactly one second.
        QCOMPARE(int(samples.size()), Rate * Channels);
        std::vector<float> recorded(samples.size());
        // The comparison with played is exact, so this division by 32768 has to give back the very
        // floats that were played.
        std::transform(samples.begin(), samples.end(), recorded.begin(),
                       [](int16_t v) { return float(v) / 32768.0f; });
        QVERIFY(isSliceOf(played, recorded, startIn(played, recorded)));
        // The child reports durable frames on stdout as JSON; 48000 is one second's frames only
        // when Rate is 48000.
        QVERIFY(result.out.contains(QLatin1String("{\"durable\": 48000}")));
    }

    void killedTakeRecoveredToLastDurable()
    {
        QTemporaryDir dir;
        // Five seconds at seed 6, while the take asks for 30, so the take is still running when it
        // is killed.
        const std::vector<float> played = TestSoundServer::noise(Rate * 5, 6);
        m_server->play(played);
        QThread::msleep(300);
        QProcess cli;
        QProcessEnvironment env = CliProcess::environment();
        env.insert(QStringLiteral("PULSE_SERVER"), m_server->serverAddress());
        cli.setProcessEnvironment(env);
        // --record-float makes the store hold 32-bit floats, which the TStoreKind::Float32 read
        // below relies on; never.wav is not reached because the process is killed first.
        cli.start(QStringLiteral(TARVELO_CLI),
                  {QStringLiteral("--temp"), dir.path(), QStringLiteral("--record"),
                   QLatin1String(TestSoundServer::Monitor), QStringLiteral("30"),
                   QStringLiteral("--record-float"), QStringLiteral("save"),
                   dir.filePath(QStringLiteral("never.wav"))});
        QVERIFY(cli.waitForStarted());
        // Until more than a second and a half is durable.
        int64_t durable = 0;
        QByteArray pending;
        QElapsedTimer clock;
        clock.start();
        // Reads stdout until more than one and a half seconds of frames are reported durable, or
        // 20 s pass.
        while (durable < Rate * 3 / 2 && clock.elapsed() < 20000) {
            cli.waitForReadyRead(100);
            pending += cli.readAllStandardOutput();
            qsizetype end;
            // Splits on newlines; a partial line stays in pending until the rest arrives.
            while ((end = pending.indexOf('\n')) >= 0) {
                const QByteArray line = pending.left(end);
                pending.remove(0, end + 1);
                if (line.startsWith("{\"durable\": "))
                    durable = line.mid(12, line.size() - 13).toLongLong();
            }
        }
        // The child's stderr is shown if the durable mark was never reached.
        QVERIFY2(durable >= Rate * 3 / 2, cli.readAllStandardError().constData());
        ::kill(pid_t(cli.processId()), SIGKILL);
        // SIGKILL lets the child run no cleanup, so the store is left exactly as the kill found
        // it.
        cli.waitForFinished();
        m_server->waitPlayed();

        // Scans the temp folder as the next start would; exactly one offer is expected.
        const TRecoveryScan scan(dir.path());
        QCOMPARE(int(scan.Offers().size()), 1);
        const TRecoveryOffer &offer = scan.Offers()[0];
        // The offer may hold more frames than the last durable line read, since more can become
        // durable after it, but never fewer.
        QVERIFY2(offer.Frames >= durable, qPrintable(QStringLiteral("%1 < %2").arg(offer.Frames).arg(durable)));
        QCOMPARE(int(offer.Channels), Channels);
        QCOMPARE(int(offer.SampleRate), Rate);
        std::vector<float> recorded(size_t(offer.Frames * Channels));
        const int fd = ::open(QFile::encodeName(offer.StoreName).constData(), O_RDONLY | O_CLOEXEC);
        // Reads every offered frame from the store file into recorded.
        TStoreFrames(fd, TStoreKind::Float32, Channels, offer.Frames)
            .ReadFloats(0, offer.Frames, recorded.data());
        ::close(fd);
        // The recovered frames must be one unbroken stretch of what was played.
        QVERIFY(isSliceOf(played, recorded, startIn(played, recorded)));
    }

    void missingInputSaid_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("said");
        // One row uses an address where no server listens; the other uses the test server with an
        // input it lacks, and the message lists its only input.
        QTest::newRow("no server") << QStringLiteral("unix:/nonexistent/native") << QStringLiteral("default")
                                   << QStringLiteral("No sound server found (looked for unix:/nonexistent/native).");
        QTest::newRow("no such input") << QString() << QStringLiteral("line-in")
                                       << QStringLiteral("No input \"line-in\" on the sound server; it offers: tvsink.monitor.");
    }
    void missingInputSaid()
    {
        QFETCH(QString, server);
        QFETCH(QString, source);
        QFETCH(QString, said);
        QTemporaryDir dir;
        QProcessEnvironment env = CliProcess::environment();
        // An empty server column means the test server itself.
        env.insert(QStringLiteral("PULSE_SERVER"), server.isEmpty() ? m_server->serverAddress() : server);
        const CliProcess::Result result = CliProcess::run(
            {QStringLiteral("--temp"), dir.path(), QStringLiteral("--record"), source,
             QStringLiteral("1"), QStringLiteral("save"), dir.filePath(QStringLiteral("x.wav"))},
            env);
        // Failure to open the input must end with status 1 and leave no output file.
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.contains(said), qPrintable(result.err));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("x.wav"))));
    }

private:
    std::unique_ptr<TestSoundServer> m_server;
};

QTEST_GUILESS_MAIN(tst_CliRecording)
#include "tst_CliRecording.moc"
