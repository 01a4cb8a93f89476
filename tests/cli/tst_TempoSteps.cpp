// tarvelo-cli's tempo, pitch and speed steps as a process: the range (or the whole document)
// becomes round(length / RATIO) frames, pitch keeps the length, undo brings the length back,
// and values outside the ranges, an unknown engine and a too short range are refused.
#include "CliProcess.h"
#include "TestSignal.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// Frames counts per channel: two seconds at this rate is 96000. This is the length every undo must
// restore.
constexpr int Rate = 48000;
constexpr int Frames = 2 * Rate;

// Interleaved stereo: both channels carry the same 1 kHz sine at amplitude 8000, so the vector
// holds 2 * Frames values.
std::vector<int16_t> sine()
{
    std::vector<int16_t> out(size_t(Frames) * 2);
    for (int f = 0; f < Frames; ++f)
        out[size_t(f) * 2] = out[size_t(f) * 2 + 1] =
            int16_t(std::lround(8000 * std::sin(2 * std::numbers::pi * 1000.0 * f / Rate)));
    return out;
}

} // namespace

class tst_TempoSteps : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_sine;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_sine = m_dir.filePath("48000-2-16.wav");
        // Every row of both tests reads this one file. Each test runs with its own --temp folder
        // inside m_dir.
        QVERIFY(TestSignal::writeWav16(m_sine, Rate, 2, sine()));
    }

    void lengthsFollowTheRatio_data()
    {
        QTest::addColumn<QStringList>("step");
        QTest::addColumn<qint64>("samples");
        // Whole document at ratio 1.25: llround(96000 / 1.25) = 76800 frames.
        QTest::newRow("tempo whole")
            << QStringList{"tempo", "1.25"} << qint64(std::llround(Frames / 1.25));
        // Range 12000 to 36001 covers 24001 frames. The 71999 frames outside it stay, and
        // llround(24001 / 0.8) = llround(30001.25) = 30001 replace it, giving 102000.
        QTest::newRow("tempo range") << QStringList{"tempo", "0.8", "12000", "36001"}
                                     << qint64(Frames - 24001 + std::llround(24001 / 0.8));
        // The fast engine at ratio 2 halves 96000 exactly to 48000.
        QTest::newRow("fast tempo")
            << QStringList{"--stretch", "fast", "tempo", "2"} << qint64(Frames / 2);
        // Pitch over the first second changes no length, so the full 96000 is expected.
        QTest::newRow("pitch") << QStringList{"--formants", "pitch", "-2.5", "0", "48000"}
                               << qint64(Frames);
        // Range 1000 to 8001 is 7001 frames. llround(3500.5) rounds half away from zero to 3501,
        // so the total is 96000 - 7001 + 3501 = 92500.
        QTest::newRow("speed range") << QStringList{"speed", "2", "1000", "8001"}
                                     << qint64(Frames - 7001 + std::llround(7001 / 2.0));
    }
    void lengthsFollowTheRatio()
    {
        QFETCH(QStringList, step);
        QFETCH(qint64, samples);
        // The step is followed by info, undo, info. The first info reports the changed document
        // and the second the one after undo.
        const CliProcess::Result result =
            CliProcess::run(QStringList{"--quiet", "--temp", m_dir.filePath("temp"), m_sine} +
                            step + QStringList{"info", "undo", "info"});
        QVERIFY2(result.exitCode == 0 && !result.crashed, qPrintable(result.err));
        const QList<QJsonObject> infos = result.infos();
        // Exactly two info objects are expected, one for each info step.
        QCOMPARE(infos.size(), 2);
        QCOMPARE(qint64(infos[0]["samples"].toInteger()), samples);
        QCOMPARE(infos[0]["channels"].toInt(), 2);
        QCOMPARE(qint64(infos[1]["samples"].toInteger()), qint64(Frames));
    }

    void badArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("tempo too high")
            << QStringList{"tempo", "12"} << 2
            << "tarvelo-cli: tempo: RATIO must be from 0.1 to 10, not '12'";
        QTest::newRow("speed too low")
            << QStringList{"speed", "0.05"} << 2
            << "tarvelo-cli: speed: RATIO must be from 0.1 to 10, not '0.05'";
        QTest::newRow("pitch too high")
            << QStringList{"pitch", "25"} << 2
            << "tarvelo-cli: pitch: SEMITONES must be from -24 to 24, not '25'";
        QTest::newRow("unknown engine") << QStringList{"--stretch", "slow", "tempo", "2"} << 2
                                        << "tarvelo-cli: --stretch takes best or fast, not 'slow'";
        // A 1000-frame range is below the 4096-frame minimum. Unlike the argument errors above,
        // which exit with 2, this failure during the operation exits with 1.
        QTest::newRow("range too short")
            << QStringList{"tempo", "1.5", "0", "1000"} << 1
            << "Operation failed: 1000 frames are too short to stretch: "
               "at least 4096 frames are needed.";
    }
    void badArgumentsAreRefused()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, status);
        QFETCH(QString, message);
        // All rows share this temp folder. Each run must leave it empty, or a later row's
        // leftovers check would fail.
        const QString temp = m_dir.filePath("refused");
        const CliProcess::Result result =
            CliProcess::run(QStringList{"--quiet", "--temp", temp, m_sine} + steps);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, status);
        // startsWith allows more text after the expected message.
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
        QCOMPARE(CliProcess::leftovers(temp), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_TempoSteps)
#include "tst_TempoSteps.moc"
