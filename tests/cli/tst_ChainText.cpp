// Chains as text: the command line's steps and options over lines, comments and quotes; written
// and read back, the same steps; an unknown step or a bad parameter refused naming its line.
#include "cli/ChainText.h"
#include "cli/UsageError.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

// Each step as name and arguments, with the MP3 bitrate in force: what a chain must keep.
QStringList described(const CliArguments &Parsed)
{
    // Records each step's name, its typed arguments joined by '|', and the MP3 bitrate in force.
    // This shows whether an option in the chain reaches only the steps after it.
    QStringList steps;
    for (const CliStep &step : Parsed.steps)
        steps << QStringLiteral("%1 [%2] %3 kbit/s")
                     .arg(step.name, step.typed.join(QLatin1Char('|')))
                     .arg(step.mp3.Bitrate);
    return steps;
}

// Two steps share some lines, '#' starts a comment even after a step, a quoted argument holds a
// space, and the last line sets an option before its save.
const char *const Podcast = "# the episode's clean-up\n"
                            "highpass 80   denoise\n"
                            "\n"
                            "loudnorm -16 -1.5 limit   # spoken word\n"
                            "tag 'title=An episode' truncate-silence -45 1.5 0.75\n"
                            "--bitrate 96 save {name}.mp3\n";

} // namespace

class tst_ChainText : public QObject {
    Q_OBJECT
private slots:
    void readsTheStepsOfEveryLine()
    {
        const CliArguments chain = ChainText::parse(QString::fromUtf8(Podcast));
        // Every step before --bitrate 96 keeps the default 128 kbit/s, and only the save after it
        // gets 96. The quotes around the tag argument are removed.
        QCOMPARE(described(chain),
                 (QStringList{"highpass [80] 128 kbit/s", "denoise [] 128 kbit/s",
                              "loudnorm [-16|-1.5|limit] 128 kbit/s",
                              "tag [title=An episode] 128 kbit/s",
                              "truncate-silence [-45|1.5|0.75] 128 kbit/s",
                              "save [{name}.mp3] 96 kbit/s"}));
        // The third argument of truncate-silence, 0.75, is stored in keepSeconds.
        QCOMPARE(chain.steps[4].keepSeconds, 0.75);
    }

    void writtenAndReadBackGivesTheSameSteps()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("podcast.chain");
        // An empty string from write means the file was written.
        QCOMPARE(ChainText::write(path, QString::fromUtf8(Podcast)), QString());
        QCOMPARE(described(ChainText::parse(ChainText::read(path))),
                 described(ChainText::parse(QString::fromUtf8(Podcast))));
        // Unwritable: the reason, nothing thrown.
        QVERIFY(!ChainText::write(dir.filePath("no/such/folder/x.chain"), "info").isEmpty());
    }

    void refusalsNameTheLineAndTheStep_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown step")
            << "highpass 80\n\nlodnorm -16\nsave x.wav" << "chain line 3: unknown step 'lodnorm'";
        // The comment line counts, and an unknown step is caught even after a valid step on the
        // same line.
        QTest::newRow("unknown step after a step")
            << "# first\ndenoise lodnorm -16" << "chain line 2: unknown step 'lodnorm'";
        // -99 is outside loudnorm's range. The message starts with the step and the parameter
        // name.
        QTest::newRow("bad parameter")
            << "denoise\nloudnorm -99\nsave x.wav" << "chain line 2: loudnorm: TARGET";
        QTest::newRow("arguments on the next line")
            << "truncate-silence -40\n1 0.5" << "chain line 1: 'truncate-silence' needs its arguments";
        // The save target's extension is checked as it is on the command line.
        QTest::newRow("bad save target") << "save x.txt" << "chain line 1: save: 'x.txt'";
    }

    void refusalsNameTheLineAndTheStep()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        try {
            // Parse must throw UsageError. Any return counts as the text being accepted.
            ChainText::parse(text);
            QFAIL("taken");
        } catch (const UsageError &e) {
            // Only the start of the message is fixed, so it may go on to explain more.
            QVERIFY2(e.message().startsWith(message), qPrintable(e.message()));
        }
    }
};

QTEST_GUILESS_MAIN(tst_ChainText)
#include "tst_ChainText.moc"
