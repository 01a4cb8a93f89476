// tarvelo-cli over several files: a chain from a file and --out, files in parallel, each output
// the same as the one-file run gives; a corrupt input and an output that may not be replaced
// reported with their reasons while the rest are written; an existing output skipped, replaced
// or renamed as chosen; the exit status says whether any file failed.
#include "CliProcess.h"
#include "TestSignal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray bytesOf(const QString &Path)
{
    // Gives the whole file, or an empty array when it cannot be opened.
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeText(const QString &Path, const QByteArray &Text)
{
    QFile file(Path);
    // True only when the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly) && file.write(Text) == Text.size();
}

} // namespace

class tst_BatchSteps : public QObject {
    Q_OBJECT
private:
    // One folder for the whole class. It holds in/, out/, the chain files and the reference
    // outputs, and it is also passed as --temp. Qt runs the slots in declaration order, so
    // existingOutputsSkippedOrRenamed finds the outputs this first run wrote.
    QTemporaryDir m_dir;
    // The index of each input is used below: 0 is a, 2 is c, 3 is bad, 4 is d.
    QStringList m_inputs;   // a, b (stereo), c, bad (corrupt), d
    QString m_chain;

    // The "--temp=" form tests the option with its value in the same argument.
    QString temp() const { return QStringLiteral("--temp=") + m_dir.path(); }
    QString out(const QString &Name) const { return m_dir.filePath("out/" + Name); }

private slots:
    void initTestCase()
    {
        QVERIFY(QDir().mkpath(m_dir.filePath("in")));
        for (const char *name : {"a", "b", "c", "bad", "d"})
            m_inputs << m_dir.filePath(QStringLiteral("in/%1.wav").arg(name));
        QVERIFY(TestSignal::writeWav16(m_inputs[0], 22050, 1, TestSignal::samples(1, 22050, 22050)));
        QVERIFY(TestSignal::writeWav16(m_inputs[1], 44100, 2, TestSignal::samples(2, 30000)));
        QVERIFY(TestSignal::writeWav16(m_inputs[2], 8000, 1, TestSignal::samples(1, 9000, 8000)));
        // A RIFF/WAVE start followed only by filler, so the file cannot be opened as audio. It
        // must fail on its own without stopping a, b, c or d.
        QVERIFY(writeText(m_inputs[3], QByteArray("RIFF\x10\0\0\0WAVEjunk", 16) + QByteArray(500, 'x')));
        QVERIFY(TestSignal::writeWav16(m_inputs[4], 16000, 1, TestSignal::samples(1, 16000, 16000)));
        m_chain = m_dir.filePath("level.chain");
        // The chain is a comment, the loudness step and a save. The single-file reference runs
        // below give the same two steps on the command line.
        QVERIFY(writeText(m_chain, "# the same level for every file\nloudnorm -20\nsave {name}.wav\n"));
        // d's output exists and is read-only: it may not be replaced.
        QVERIFY(QDir().mkpath(m_dir.filePath("out")));
        QVERIFY(writeText(out("d.wav"), "kept"));
        // With owner read only, even --existing replace cannot write over d's output. That gives
        // the second failure.
        QVERIFY(QFile::setPermissions(out("d.wav"), QFile::ReadOwner));
    }

    void runsTheRestWhenFilesFail()
    {
        // Two jobs run the five files in parallel, and replace lets a, b and c be written even if
        // their outputs exist.
        const auto result = CliProcess::run(
            QStringList{temp(), "--quiet", "--jobs", "2", "--existing", "replace", "--chain",
                        m_chain, "--out", m_dir.filePath("out/{name}.wav")}
            + m_inputs);
        // Exit status 1 means some file failed. Usage errors exit 2, as refusals shows.
        QCOMPARE(result.exitCode, 1);
        // Each failure is reported with its file and a reason. d's reason starts with "The file",
        // unlike the reason for the corrupt input.
        QVERIFY2(result.err.contains("failed: " + m_inputs[3] + ": Operation failed: "),
                 qPrintable(result.err));
        QVERIFY2(result.err.contains("failed: " + m_inputs[4] + ": Operation failed: The file"),
                 qPrintable(result.err));
        // a, b and c are done. bad and d are the two failures.
        QVERIFY2(result.err.contains("5 files: 3 done, 0 skipped, 2 failed"), qPrintable(result.err));
        // The refused replacement left d's old content untouched.
        QCOMPARE(bytesOf(out("d.wav")), QByteArray("kept"));
        QVERIFY(!QFile::exists(out("bad.wav")));
        // Each output is what the one-file run gives.
        for (int k = 0; k < 3; ++k) {
            const QString reference = m_dir.filePath(QStringLiteral("ref-%1.wav").arg(k));
            // A separate one-input run with the same steps and no --jobs. Equal bytes show that
            // the batch and parallel run changes nothing in the result.
            const auto single = CliProcess::run(
                {temp(), "--quiet", m_inputs[k], "loudnorm", "-20", "save", reference});
            QVERIFY2(single.exitCode == 0, qPrintable(single.err));
            // The pattern {name}.wav makes "a.wav" from "in/a.wav", so {name} is the input's name
            // without its extension.
            QVERIFY(bytesOf(out(QFileInfo(m_inputs[k]).fileName())) == bytesOf(reference));
        }
    }

    void existingOutputsSkippedOrRenamed()
    {
        // A list file instead of the names; the outputs exist now: skipped by default.
        const QString list = m_dir.filePath("inputs.list");
        // A blank line sits between the two paths. The summary below counts 2 files, so blank
        // lines are not inputs.
        QVERIFY(writeText(list, (m_inputs[0] + "\n\n" + m_inputs[2] + "\n").toUtf8()));
        const QByteArray before = bytesOf(out("a.wav"));
        // a.wav and c.wav already exist from runsTheRestWhenFilesFail. Without --existing both are
        // skipped, and the amplify step never touches them.
        auto result = CliProcess::run({temp(), "--quiet", "--batch", list, "--out",
                                       m_dir.filePath("out/{name}.wav"), "amplify", "50", "0",
                                       "100"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.contains("2 files: 0 done, 2 skipped, 0 failed"), qPrintable(result.err));
        QCOMPARE(bytesOf(out("a.wav")), before);

        // Renamed: a free name beside it; {n} and {ext} in the pattern.
        result = CliProcess::run({temp(), "--quiet", "--existing", "rename", "--batch", list,
                                  "--out", m_dir.filePath("out/{name}.{ext}")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(QFile::exists(out("a (2).wav")) && QFile::exists(out("c (2).wav")));
        // {n} is the file's place in the list, padded to two digits (01, 02). The .flac names are
        // new, so the default skip does not apply.
        result = CliProcess::run({temp(), "--quiet", "--batch", list, "--out",
                                  m_dir.filePath("out/{n}-{name}.flac")});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(QFile::exists(out("01-a.flac")) && QFile::exists(out("02-c.flac")));
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        // The extension of the --out pattern is checked like a save target, and the pattern is
        // quoted in the message.
        QTest::newRow("output format") << QStringList{"--out", "x/{name}.txt"} << "--out: 'x/{name}.txt'";
        // A chain without a save still needs --out to name the outputs.
        QTest::newRow("no output") << QStringList{"--chain", "CHAIN-WITHOUT-SAVE"}
                                   << "needs --out PATTERN";
        // Steps after a chain are refused, because the chain already supplies the steps.
        QTest::newRow("chain and steps") << QStringList{"--chain", "CHAIN", "--out", "o/{name}.wav", "invert"}
                                         << "give one of them";
        QTest::newRow("bad chain line") << QStringList{"--chain", "BAD-CHAIN", "--out", "o/{name}.wav"}
                                        << "chain line 2: unknown step 'lodnorm'";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const QString noSave = m_dir.filePath("nosave.chain");
        const QString bad = m_dir.filePath("bad.chain");
        QVERIFY(writeText(noSave, "invert\n"));
        QVERIFY(writeText(bad, "invert\nlodnorm -16\n"));
        // The longer placeholders are replaced first. "CHAIN" is part of both of them, so
        // replacing it first would corrupt those two arguments.
        arguments.replaceInStrings("CHAIN-WITHOUT-SAVE", noSave)
            .replaceInStrings("BAD-CHAIN", bad)
            .replaceInStrings("CHAIN", m_chain);
        // Two inputs make this a batch run, so the batch rules apply.
        const auto result = CliProcess::run(QStringList{temp(), "--quiet", m_inputs[0], m_inputs[2]}
                                            + arguments);
        // A refusal exits 2 before any file is processed.
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
    }
};

QTEST_GUILESS_MAIN(tst_BatchSteps)
#include "tst_BatchSteps.moc"
