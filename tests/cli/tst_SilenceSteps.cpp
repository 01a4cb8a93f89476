// tarvelo-cli's silence steps as a process, on speech with pauses of 0.3, 0.8, 1.5 and 3 s: with
// a minimum of 1 s exactly the two long pauses are found, their edges within 10 ms; split and
// export give files identical to saverange of the same frames; truncate shortens the document
// by what it says; bad arguments are refused naming the step.
#include "CliProcess.h"
#include "SilenceFixture.h"
#include "TestSignal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds one mono 16 kHz speech WAV with four pauses once in initTestCase, then starts tarvelo-cli
// as a separate process for each test and checks its exit status, stdout, stderr and the JSON info
// lines it prints. Every run passes --quiet and puts its store files in the test's own temporary
// folder through temp(). The final state of a run is read from the last info line. Expected pause
// edges come from the fixture's Gaps list, not from the process.
constexpr unsigned Rate = 16000;

// Returns an empty array when the file cannot be opened, so callers must check for emptiness
// before comparing; otherwise two missing files would compare equal.
QByteArray bytesOf(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_SilenceSteps : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_input;
    SilenceFixture::Speech m_speech;

    QString temp() const { return QStringLiteral("--temp=") + m_dir.path(); }

private slots:
    void initTestCase()
    {
        // At 16000 frames a second, the 1.5 s pause spans 24000 frames and the 3 s pause 48000.
        // These are Gaps entries 2 and 3, the only pauses at or above the 1.0 s minimum used
        // below.
        m_speech = SilenceFixture::withGaps({0.3, 0.8, 1.5, 3.0}, Rate);
        m_input = m_dir.filePath("speech.wav");
        QVERIFY(TestSignal::writeWav16(m_input, int(Rate), 1,
                                       SilenceFixture::toInt16(m_speech.Samples)));
    }

    void findsTheTwoLongPauses()
    {
        // Threshold -40 and minimum 1.0 s; the final markers step prints the info line that holds
        // the regions found.
        const auto result = CliProcess::run(
            {temp(), "--quiet", m_input, "find-silence", "-40", "1.0", "markers"});
        // (markers here is the step printing them: regions are the default)
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(result.out.contains("find-silence: 2 silences found"), qPrintable(result.out));
        const QList<QJsonObject> lines = result.infos();
        const QJsonArray regions = lines.last()[QStringLiteral("regions")].toArray();
        QCOMPARE(regions.size(), 2);
        for (qsizetype k = 0; k < 2; ++k) {
            // The tolerance Rate / 100 is 160 frames, which is 10 ms at 16 kHz, checked on both
            // the start and the end of each region.
            const auto [start, stop] = m_speech.Gaps[size_t(k) + 2];
            const QJsonObject region = regions[k].toObject();
            QVERIFY2(std::abs(region["start"].toInteger() - start) <= Rate / 100
                         && std::abs(region["end"].toInteger() - stop) <= Rate / 100,
                     qPrintable(QJsonDocument(region).toJson()));
        }

        // middles: a marker at the middle of each instead.
        const auto middles = CliProcess::run(
            {temp(), "--quiet", m_input, "find-silence", "-40", "1.0", "middles", "markers"});
        QVERIFY2(middles.exitCode == 0, qPrintable(middles.err));
        const QJsonObject marked = middles.infos().last();
        // With middles the step adds only markers, so the region list is empty and there is one
        // marker for each of the two pauses.
        QCOMPARE(marked["regions"].toArray().size(), 0);
        const QJsonArray points = marked["markers"].toArray();
        QCOMPARE(points.size(), 2);
        // regions[1] from the first run is the 3 s pause. Its middle is the integer mean of the
        // edges, for example (100000 + 148000) / 2 = 124000.
        const QJsonObject longest = regions[1].toObject();
        QCOMPARE(points[1].toObject()["frame"].toInteger(),
                 (longest["start"].toInteger() + longest["end"].toInteger()) / 2);
    }

    void splitAndExportEqualSaveRange()
    {
        const QString parts = m_dir.filePath("parts");
        QVERIFY(QDir().mkpath(parts));
        // Splitting at the two long pauses leaves three pieces of speech. export-regions writes
        // each piece using the pattern, and {n} becomes a two-digit number.
        auto result = CliProcess::run({temp(), "--quiet", m_input, "split-silence", "-40", "1",
                                       "export-regions", parts + "/part-{n}.wav", "markers"});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QJsonArray regions = result.infos().last()[QStringLiteral("regions")].toArray();
        QCOMPARE(regions.size(), 3);
        // The same document, its regions too (each file carries the regions inside it), with
        // the title and track number export gives each piece.
        QStringList arguments{temp(), "--quiet", m_input, "split-silence", "-40", "1"};
        // The second run repeats the same split, then adds for each region the title and track
        // tags that export gives that piece, followed by a saverange of exactly its frames. This
        // way the two files can match byte for byte, tags and region chunks included.
        for (qsizetype k = 0; k < regions.size(); ++k) {
            const QJsonObject region = regions[k].toObject();
            QCOMPARE(region["name"].toString(), QStringLiteral("Sound %1").arg(k + 1));
            arguments << "tag" << QStringLiteral("title=Sound %1").arg(k + 1) << "tag"
                      << QStringLiteral("track=%1").arg(k + 1) << "saverange" << m_dir.filePath(QStringLiteral("ref-%1.wav").arg(k + 1))
                      << QString::number(region["start"].toInteger())
                      << QString::number(region["end"].toInteger());
        }
        result = CliProcess::run(arguments);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        for (qsizetype k = 0; k < regions.size(); ++k) {
            // {n} is expected zero-padded to two digits, so the first region's file is
            // part-01.wav.
            const QByteArray part =
                bytesOf(parts + QStringLiteral("/part-%1.wav").arg(k + 1, 2, 10, QLatin1Char('0')));
            QVERIFY(!part.isEmpty());
            QVERIFY(part == bytesOf(m_dir.filePath(QStringLiteral("ref-%1.wav").arg(k + 1))));
        }
    }

    void truncateShortensTheDocument()
    {
        // Info lines are taken before and after truncate-silence, which has threshold -40, minimum
        // 1 s and keep 0.5 s.
        const auto result = CliProcess::run({temp(), "--quiet", m_input, "info",
                                             "truncate-silence", "-40", "1", "0.5", "info"});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QList<QJsonObject> infos = result.infos();
        QCOMPARE(infos.size(), 2);
        // Removed = (1.5 − 0.5) + (3 − 0.5) = 3.5 s = 56000 frames. The tolerance Rate / 25 is 640
        // frames, or 40 ms.
        const qint64 removed =
            infos[0]["samples"].toInteger() - infos[1]["samples"].toInteger();
        // 1.5 s and 3 s pauses keep 0.5 s each: 3.5 s go, give or take the words' soft edges.
        QVERIFY2(std::abs(removed - qint64(3.5 * Rate)) <= Rate / 25, qPrintable(QString::number(removed)));
        // The truncation is recorded as an undoable edit.
        QVERIFY(infos[1]["can_undo"].toBool());
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("step");
        QTest::addColumn<QString>("message");
        // Each expected message only has to appear somewhere in stderr, and it names the step that
        // was refused.
        QTest::newRow("threshold not a number")
            << QStringList{"find-silence", "loud", "1"} << "find-silence: THRESHOLD";
        QTest::newRow("threshold above 0 LU")
            << QStringList{"split-silence", "5LU", "1"} << "split-silence: THRESHOLD";
        QTest::newRow("no minimum") << QStringList{"find-silence", "-40", "0"} << "minimum silence";
        QTest::newRow("keep negative")
            << QStringList{"truncate-silence", "-40", "1", "-2"} << "truncate-silence: KEEP";
        QTest::newRow("missing arguments") << QStringList{"truncate-silence", "-40"}
                                           << "needs its arguments";
    }

    void refusesBadArguments()
    {
        QFETCH(QStringList, step);
        QFETCH(QString, message);
        const auto result = CliProcess::run(QStringList{temp(), "--quiet", m_input} + step);
        // Status 2 is the status for refused arguments, as opposed to failed operations.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
    }
};

QTEST_GUILESS_MAIN(tst_SilenceSteps)
#include "tst_SilenceSteps.moc"
