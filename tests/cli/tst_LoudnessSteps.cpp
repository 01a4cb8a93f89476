// tarvelo-cli's loudness, loudnorm, resample and channels steps as a process: the figures as
// valid JSON (null where the audio has none, never inf or nan), the normalize's result in words,
// the new format in info, and bad arguments refused with the usage.
#include "CliProcess.h"
#include "cli/CliStep.h"
#include "TestSignal.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// At this rate, 48000 frames are 1 s; the range rows below count in frames.
constexpr int Rate = 48000;

// Stereo 1 kHz sine at Dbfs (peak), Seconds long; silence for Dbfs below -200.
std::vector<int16_t> sine(double Dbfs, double Seconds)
{
    const int frames = int(Seconds * Rate);
    // Zero-filled, so the silence case only returns the buffer; -300 dBFS is the value used for
    // silence.
    std::vector<int16_t> out(size_t(frames) * 2, 0);
    if (Dbfs < -200)
        return out;
    for (int f = 0; f < frames; ++f)
        out[size_t(f) * 2] = out[size_t(f) * 2 + 1] = int16_t(std::lround(
            std::pow(10.0, Dbfs / 20.0) * 32767.0 * std::sin(2 * std::numbers::pi * 1000.0 * f / Rate)));
    return out;
}

// The JSON objects among the lines of standard output; other lines are skipped.
QList<QJsonObject> objects(const QString &out)
{
    // Status lines such as "loudnorm: reached …" fail to parse or are not objects, so only the
    // JSON reports are kept.
    QList<QJsonObject> list;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isObject())
            list << document.object();
    }
    return list;
}

} // namespace

class tst_LoudnessSteps : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_sine;     // 4 s at -20 dBFS
    QString m_silence;  // 2 s

private slots:
    // loudness and loudnorm without a range take the whole document, however long: frame
    // counts past 2^31 and 2^32 stay whole (no file that long is needed to show it).
    void rangeOfTheWholeDocument_data()
    {
        QTest::addColumn<bool>("hasRange");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("stop");
        QTest::newRow("2^31 + 1 frames") << false << (qint64(1) << 31) + 1 << qint64(0)
                                         << (qint64(1) << 31) + 1;
        QTest::newRow("2^32 + 5 frames") << false << (qint64(1) << 32) + 5 << qint64(0)
                                         << (qint64(1) << 32) + 5;
        QTest::newRow("a range past 2^32") << true << qint64(6'000'000'000) << qint64(4'300'000'000)
                                           << qint64(5'000'000'000);
    }
    void rangeOfTheWholeDocument()
    {
        QFETCH(bool, hasRange);
        QFETCH(qint64, frames);
        QFETCH(qint64, first);
        QFETCH(qint64, stop);
        // The step is built directly, without a process, so counts this large need no file.
        CliStep step;
        step.kind = CliStep::Kind::Loudness;
        step.hasRange = hasRange;
        step.start = hasRange ? first : 0;
        // Without a range, start and stop stay 0, and rangeIn must yield the whole [0, frames).
        step.stop = hasRange ? stop : 0;
        const auto [a, b] = step.rangeIn(frames);
        // Widened to qint64 before comparing, so a result truncated to 32 bits would fail.
        QCOMPARE(qint64(a), first);
        QCOMPARE(qint64(b), stop);
    }

    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_sine = m_dir.filePath("48000-2-16.wav");
        m_silence = m_dir.filePath("48000-2-16-silent.wav");
        QVERIFY(TestSignal::writeWav16(m_sine, Rate, 2, sine(-20, 4)));
        QVERIFY(TestSignal::writeWav16(m_silence, Rate, 2, sine(-300, 2)));
    }

    void loudnessPrintsTheFiguresAsJson_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("range");
        QTest::addColumn<bool>("hasLoudness");
        QTest::newRow("whole") << "sine" << QStringList{} << true;
        // Frames 48000 to 144000 are seconds 1 to 3 of the 4 s sine.
        QTest::newRow("range") << "sine" << QStringList{"48000", "144000"} << true;
        // 14400 frames are 0.3 s, too short to yield an integrated loudness, so a note is expected
        // in place of the figure.
        QTest::newRow("300 ms") << "sine" << QStringList{"0", "14400"} << false;
        QTest::newRow("silence") << "silence" << QStringList{} << false;
    }
    void loudnessPrintsTheFiguresAsJson()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, range);
        QFETCH(bool, hasLoudness);
        const CliProcess::Result result = CliProcess::run(
            QStringList{"--quiet", "--temp", m_dir.filePath("temp"), file == "sine" ? m_sine : m_silence,
                        "loudness"}
            + range);
        QVERIFY2(result.exitCode == 0 && !result.crashed, qPrintable(result.err));
        // Silence and short ranges have no finite figures; the output must never write them as inf
        // or nan.
        QVERIFY(!result.out.contains("inf") && !result.out.contains("nan"));
        const QList<QJsonObject> figures = objects(result.out);
        QCOMPARE(figures.size(), 1);
        const QJsonObject f = figures[0];
        QCOMPARE(f["start"].toInt(), range.isEmpty() ? 0 : range[0].toInt());
        QCOMPARE(f["integrated_lufs"].isDouble(), hasLoudness);
        QCOMPARE(f.contains("note"), !hasLoudness);
        if (hasLoudness) {
            QVERIFY(std::fabs(f["integrated_lufs"].toDouble() + 20.0) <= 0.1);
            QVERIFY(std::fabs(f["true_peak_dbtp"].toDouble() + 20.0) <= 0.1);
            // The sample peak is read straight from the samples, hence the tighter 0.01 dB
            // tolerance.
            QVERIFY(std::fabs(f["sample_peak_dbfs"].toDouble() + 20.0) <= 0.01);
            // The range needs short-term (3 s) values: only the whole 4 s file has them.
            QCOMPARE(f["loudness_range_lu"].isDouble(), range.isEmpty());
            const int peakFrame = f["true_peak_frame"].toInt();
            // The reported true peak frame must fall within [start, start + frames).
            QVERIFY(peakFrame >= f["start"].toInt() && peakFrame < f["start"].toInt() + f["frames"].toInt());
        }
        if (file == "silence") {
            // Silence has no true peak or momentary loudness, so these fields are JSON null.
            QVERIFY(f["true_peak_dbtp"].isNull());
            QVERIFY(f["true_peak_frame"].isNull());
            QVERIFY(f["max_momentary_lufs"].isNull());
        }
    }

    void loudnormSaysWhatItReached_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("said");
        QTest::addColumn<double>("integrated");
        // With the 4 s sine at -20 LUFS, the loudness step after loudnorm must read the target
        // back within 0.1 LU.
        QTest::newRow("target") << QStringList{"-16"} << "loudnorm: reached -16.0 LUFS" << -16.0;
        // Frames 0 to 192000 cover the whole 4 s file.
        QTest::newRow("target and range") << QStringList{"-23", "0", "192000"}
                                          << "loudnorm: reached -23.0 LUFS" << -23.0;
        // The sine's true peak is about -20 dBTP at -20 LUFS, so raising it to -3 LUFS would pass
        // a -6 dBTP ceiling; the gain stops at -6 LUFS.
        QTest::newRow("ceiling") << QStringList{"-3", "-6"}
                                 << "loudnorm: stopped at -6.0 LUFS: true peak ceiling -6 dBTP" << -6.0;
        QTest::newRow("ceiling and range") << QStringList{"-10", "-12.5", "0", "192000"}
                                           << "loudnorm: stopped at -12.5 LUFS: true peak ceiling -12.5 dBTP"
                                           << -12.5;
    }
    void loudnormSaysWhatItReached()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, said);
        QFETCH(double, integrated);
        const CliProcess::Result result = CliProcess::run(
            QStringList{"--quiet", "--temp", m_dir.filePath("temp"), m_sine, "loudnorm"} + arguments
            + QStringList{"loudness"});
        QVERIFY2(result.exitCode == 0 && !result.crashed, qPrintable(result.err));
        // The loudnorm message is the first line; the loudness report follows it.
        QVERIFY2(result.out.startsWith(said + "\n"), qPrintable(result.out));
        const QList<QJsonObject> figures = objects(result.out);
        QCOMPARE(figures.size(), 1);
        QVERIFY(std::fabs(figures[0]["integrated_lufs"].toDouble() - integrated) <= 0.1);
    }

    void resampleAndChannelsChangeTheFormat()
    {
        // After resample, 4 s at 44100 Hz gives 176400 samples. The channels change keeps the new
        // rate, and the two undos restore 48000 Hz stereo.
        const CliProcess::Result result = CliProcess::run(
            {"--quiet", "--temp", m_dir.filePath("temp"), m_sine, "resample", "44100", "info",
             "channels", "1", "info", "undo", "undo", "info"});
        QVERIFY2(result.exitCode == 0 && !result.crashed, qPrintable(result.err));
        const QList<QJsonObject> infos = objects(result.out);
        QCOMPARE(infos.size(), 3);
        QCOMPARE(infos[0]["rate"].toInt(), 44100);
        QCOMPARE(infos[0]["samples"].toInt(), 4 * 44100);
        QCOMPARE(infos[1]["channels"].toInt(), 1);
        QCOMPARE(infos[1]["rate"].toInt(), 44100);
        QCOMPARE(infos[2]["rate"].toInt(), Rate);
        QCOMPARE(infos[2]["channels"].toInt(), 2);
    }

    void badArgumentsAreRefused_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("rate too low") << QStringList{"resample", "500"} << 2
                                      << "tarvelo-cli: resample: RATE must be from 1000 to 768000, not '500'";
        QTest::newRow("no rate") << QStringList{"resample", "fast"} << 2
                                 << "tarvelo-cli: resample: RATE must be from 1000 to 768000, not 'fast'";
        QTest::newRow("target above 0") << QStringList{"loudnorm", "3"} << 2
                                        << "tarvelo-cli: loudnorm: TARGET must be from -70 to 0, not '3'";
        QTest::newRow("ceiling not a level") << QStringList{"loudnorm", "-16", "nan"} << 2
                                             << "tarvelo-cli: loudnorm: CEILING must be from -20 to 0, not 'nan'";
        QTest::newRow("nine channels") << QStringList{"channels", "9"} << 2
                                       << "tarvelo-cli: channels: N must be from 1 to 8, not '9'";
        // 6 is inside the accepted 1 to 8, so the argument passes and the change fails while
        // running, with exit code 1.
        QTest::newRow("stereo to 5.1") << QStringList{"channels", "6"} << 1
                                       << "Operation failed: 2 channels cannot be changed to 6";
        QTest::newRow("normalize silence") << QStringList{"loudnorm", "-16"} << 1
                                           << "Operation failed: There is no integrated loudness";
    }
    void badArgumentsAreRefused()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Only the silence row needs the silent file, which has no integrated loudness to
        // normalize.
        const QString input = QTest::currentDataTag() == QByteArray("normalize silence") ? m_silence : m_sine;
        const QString temp = m_dir.filePath("refused");
        const CliProcess::Result result
            = CliProcess::run(QStringList{"--quiet", "--temp", temp, input} + steps);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, status);
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
        // Neither a refused argument nor a failed operation may leave files in the temp folder.
        QCOMPARE(CliProcess::leftovers(temp), QStringList());
    }
};

QTEST_GUILESS_MAIN(tst_LoudnessSteps)
#include "tst_LoudnessSteps.moc"
