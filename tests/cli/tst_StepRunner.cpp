// tarvelo-cli as a process: steps run one after another on one document, each waiting for the
// previous; failures end the run with status 1 or 2 and the documented message; every way out
// deletes the document's store files.
#include "AudioProbe.h"
#include "CliProcess.h"
#include "TestSignal.h"

#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <sys/stat.h>

namespace {

// Starts tarvelo-cli as a separate process with chains of steps on one stereo 44.1 kHz WAV of
// Frames frames, written once in initTestCase. Each test checks the JSON info lines, the written
// files, the exit status and stderr. The expected audio is built in the test from m_samples with
// frames() and concat(), which work on interleaved stereo, so frame f sits at samples 2f and 2f+1.
// Failure and interrupt tests give the process its own store folder through --temp, emptied
// beforehand by tempFolder, and require CliProcess::leftovers of that folder to be empty
// afterwards. The interrupt tests start QProcess themselves so that a signal can be sent while the
// steps are still running.
constexpr int Rate = 44100;
constexpr int Frames = 10000;

// Frames [first, last) of interleaved stereo samples.
std::vector<int16_t> frames(const std::vector<int16_t> &samples, int first, int last)
{
    // There is no bounds check, so the caller must keep 0 <= first <= last <= Frames. For example,
    // frames(s, 1000, 10000) copies samples 2000 through 19999, which is 9000 frames.
    return {samples.begin() + 2 * first, samples.begin() + 2 * last};
}

// a is taken by value, so it is the copy that gets extended and returned; the caller's vector
// stays untouched.
std::vector<int16_t> concat(std::vector<int16_t> a, const std::vector<int16_t> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class tst_StepRunner : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_input;          // stereo, 44.1 kHz, Frames frames of the documented signal
    // Holds 2 * Frames interleaved samples and is the source for every expected result.
    std::vector<int16_t> m_samples;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A fresh empty store folder for one run.
    QString tempFolder(const QString &name) const
    {
        const QString folder = path(name);
        // Deletes whatever an earlier data row or run left there, so that only this run's store
        // files count as leftovers. It only returns the path and does not create the folder.
        QDir(folder).removeRecursively();
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_input = path("44100-2-16.wav");
        m_samples = TestSignal::samples(2, Frames, Rate);
        QVERIFY(TestSignal::writeWav16(m_input, Rate, 2, m_samples));
    }

    // Lengths, peaks and the history follow the edits; the default store folder (the user's
    // cache) is left empty at the end.
    void chainOfEdits()
    {
        // No --temp is given here, so XDG_CACHE_HOME redirects the default store folder into this
        // temporary directory. That lets the leftovers check at the end look inside it.
        QTemporaryDir cache;
        QProcessEnvironment env = CliProcess::environment();
        env.insert("XDG_CACHE_HOME", cache.path());
        const QString out = path("chain.wav");
        const CliProcess::Result result = CliProcess::run(
            {"--quiet", m_input, "info", "delete", "0", "1000", "info", "silence", "9000", "500",
             "info", "undo", "info", "undo", "info", "redo", "info", "amplify", "50", "0", "9000",
             "info", "save", out, "info"},
            env);
        QVERIFY2(result.exitCode == 0 && !result.crashed, qPrintable(result.err));
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));
        const QList<QJsonObject> infos = result.infos();
        // There is one info line for each of the eight info steps in the argument list.
        QCOMPARE(infos.size(), 8);

        struct Expected { int samples; bool canUndo, canRedo, modified; int peak0, peak1; };
        // Tracing the steps: delete 0..1000 leaves 9000 frames, silence at 9000 for 500 gives
        // 9500, undo returns to 9000, and a second undo returns to the opened 10000 with nothing
        // left to undo. Redo goes back to 9000, amplify on 0..9000 halves the peaks, and save
        // clears modified while the history is kept.
        const Expected expected[] = {
            {10000, false, false, false, 10000, 1000},  // opened
            {9000, true, false, true, 10000, 1000},     // delete
            {9500, true, false, true, 10000, 1000},     // silence appended
            {9000, true, true, true, 10000, 1000},      // undo
            {10000, false, true, true, 10000, 1000},    // undo back to the opened state
            {9000, true, true, true, 10000, 1000},      // redo
            {9000, true, false, true, 5000, 500},       // amplify halves every sample
            {9000, true, false, false, 5000, 500},      // saved
        };
        for (int i = 0; i < infos.size(); ++i) {
            const QJsonObject &info = infos[i];
            const Expected &e = expected[i];
            QCOMPARE(info["samples"].toInt(), e.samples);
            // Four bytes per frame: two channels of 16-bit samples.
            QCOMPARE(info["data_size"].toInt(), e.samples * 4);
            QCOMPARE(info["can_undo"].toBool(), e.canUndo);
            QCOMPARE(info["can_redo"].toBool(), e.canRedo);
            QCOMPARE(info["modified"].toBool(), e.modified);
            QCOMPARE(info["peaks"].toArray().at(0).toInt(), e.peak0);
            QCOMPARE(info["peaks"].toArray().at(1).toInt(), e.peak1);
        }
        // The saved file is expected to hold frames 1000 and onward, halved with integer division,
        // which truncates toward zero, so -3 becomes -1.
        std::vector<int16_t> halved = frames(m_samples, 1000, Frames);
        for (int16_t &s : halved)
            s = int16_t(s / 2);
        QCOMPARE(TestSignal::readWav16(out), halved);
        // Every store file of the run is gone from the default folder once the process has
        // finished.
        QCOMPARE(CliProcess::leftovers(cache.filePath("Velmoria/Tarvelo")), QStringList());
    }

    // Markers and regions are added as undo steps, move with the edits, are listed by markers
    // and info, and go out to and come back from a label file; a malformed label file is refused
    // naming its line.
    void markerSteps()
    {
        const QString labels = path("labels.txt");
        // Tracing the steps: a marker at 100 and region 2000..6000 are added, then listed
        // (lists[0]). delete 0..1000 removes the marker and shifts the region to 1000..5000
        // (lists[1]), and undo restores both (lists[2]). After export-labels, the whole audio is
        // deleted and replaced by 44100 frames of silence, so the imported label times fall inside
        // the document. The final info gives lists[3].
        const CliProcess::Result result = CliProcess::run(
            {"--quiet", m_input, "marker", "100", "Intro \"A\"", "region", "2000", "6000", "Verse 1",
             "markers", "delete", "0", "1000", "markers", "undo", "markers", "export-labels",
             labels, "delete", "0", "10000", "silence", "0", "44100", "import-labels", labels,
             "info"});
        QVERIFY2(result.exitCode == 0 && !result.crashed, qPrintable(result.err));
        const QList<QJsonObject> lists = result.infos();
        QCOMPARE(lists.size(), 4);
        // Turns a list into a comparable string: name@frame for markers, and name@start-end/length
        // for regions.
        const auto describe = [](const QJsonObject &list) {
            QStringList items;
            for (const QJsonValue &m : list["markers"].toArray())
                items << QStringLiteral("%1@%2").arg(m["name"].toString()).arg(m["frame"].toInteger());
            for (const QJsonValue &r : list["regions"].toArray())
                items << QStringLiteral("%1@%2-%3/%4")
                             .arg(r["name"].toString())
                             .arg(r["start"].toInteger())
                             .arg(r["end"].toInteger())
                             .arg(r["length"].toInteger());
            return items.join(' ');
        };
        QCOMPARE(describe(lists[0]), QString("Intro \"A\"@100 Verse 1@2000-6000/4000"));
        QCOMPARE(describe(lists[1]), QString("Verse 1@1000-5000/4000"));  // the marker went
        QCOMPARE(describe(lists[2]), describe(lists[0]));
        QCOMPARE(lists[3]["samples"].toInt(), 44100);
        QCOMPARE(describe(lists[3]), describe(lists[0]));  // through the label file and back
        // Region positions are also given in seconds, as frames divided by the rate: 1000 / 44100.
        QCOMPARE(lists[1]["regions"].toArray()[0].toObject()["start_seconds"].toDouble(), 1000.0 / Rate);

        QFile bad(path("bad-labels.txt"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("0.5\t0.5\tfine\nnot a label\n");
        bad.close();
        const CliProcess::Result refused
            = CliProcess::run({"--quiet", m_input, "import-labels", bad.fileName(), "info"});
        QCOMPARE(refused.exitCode, 1);
        QVERIFY2(refused.err.contains("Line 2 of the label file"), qPrintable(refused.err));
    }

    // import-labels reads regular files of a few MB only (a device is refused at once, never
    // read), and says what it left out of a file it took.
    void importLabelsSaysWhatItTakes_data()
    {
        QTest::addColumn<QString>("file");  // '' = the label file written here
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("said");
        // A device is refused with status 1 before anything is read from it.
        QTest::newRow("device") << "/dev/zero" << 1
                                << "labels from /dev/zero: it is not a regular file";
        QTest::newRow("past the end") << "" << 0
                                      << "tarvelo-cli: import-labels: Labels starting past the "
                                         "end of the audio, left out: 1. Regions reaching past "
                                         "the end of the audio, cut back to it: 1.";
    }
    void importLabelsSaysWhatItTakes()
    {
        QFETCH(QString, file);
        QFETCH(int, status);
        QFETCH(QString, said);
        if (file.isEmpty()) {
            file = path("long-labels.txt");
            QFile labels(file);
            QVERIFY(labels.open(QIODevice::WriteOnly));
            // The document lasts 10000 / 44100 ≈ 0.227 s. "in" at 0.1 s fits. "cut" from 0.2 s to
            // 9 s reaches past the end and is cut back. "out" at 9 s starts past the end and is
            // left out. The run still succeeds with status 0 and reports both counts on stderr.
            labels.write("0.1\t0.1\tin\n0.2\t9\tcut\n9\t9\tout\n");
        }
        const CliProcess::Result result
            = CliProcess::run({"--quiet", m_input, "import-labels", file, "markers"});
        QCOMPARE(result.exitCode, status);
        QVERIFY2(result.err.contains(said), qPrintable(result.err));
    }

    // export-regions writes one file per region, named by the pattern; run again, it refuses
    // to replace them (tarvelo-cli never asks).
    void exportRegions()
    {
        const QString folder = path("regions");
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        // The region name "A/B" contains a slash. The expected file name has an underscore in its
        // place, {source} becomes the input's base name, and {n} becomes a two-digit number.
        const QStringList arguments{"--quiet", m_input, "region", "0", "4000", "A/B",
                                    "region", "4000", "10000", "Two",
                                    "export-regions", folder + "/{source} {n} {name}.wav"};
        const CliProcess::Result result = CliProcess::run(arguments);
        QVERIFY2(result.exitCode == 0 && !result.crashed, qPrintable(result.err));
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{"44100-2-16 01 A_B.wav", "44100-2-16 02 Two.wav"}));
        // The file's audio (marker and tag chunks follow the data chunk).
        QCOMPARE(AudioProbe::decode16(folder + "/44100-2-16 02 Two.wav"),
                 frames(m_samples, 4000, Frames));
        // The identical second run finds its files already present and fails with status 1 rather
        // than overwriting them.
        const CliProcess::Result again = CliProcess::run(arguments);
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains("exist already"), qPrintable(again.err));
    }

    // The clipboard lives inside the process: what copy and cut take, paste puts back.
    void clipboardSteps_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("expectedFrames");
        // copy 0..1000 then paste at 0 gives head + whole = 11000 frames. Cutting leaves 9000
        // frames, so paste at 9000 appends at the end, giving rest + head = 10000. Undoing the cut
        // keeps the clipboard, so the paste again gives 11000.
        QTest::newRow("copy, paste at 0") << QStringList{"copy", "0", "1000", "paste", "0"} << 11000;
        QTest::newRow("cut, paste at the end")
            << QStringList{"cut", "0", "1000", "paste", "9000"} << 10000;
        QTest::newRow("cut, undo, paste still has the clip")
            << QStringList{"cut", "0", "1000", "undo", "paste", "0"} << 11000;
    }
    void clipboardSteps()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, expectedFrames);
        const QString out = path("clip.wav");
        const CliProcess::Result result =
            CliProcess::run(QStringList{"--quiet", m_input} + steps + QStringList{"save", out});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const std::vector<int16_t> head = frames(m_samples, 0, 1000);
        const std::vector<int16_t> rest = frames(m_samples, 1000, Frames);
        std::vector<int16_t> expected;
        // Both other rows expect the first 1000 frames followed by the whole signal.
        if (QTest::currentDataTag() == QByteArray("cut, paste at the end"))
            expected = concat(rest, head);
        else
            expected = concat(head, m_samples);
        // The vector holds interleaved samples, so its size halved is the frame count.
        QCOMPARE(int(expected.size()) / 2, expectedFrames);
        QCOMPARE(TestSignal::readWav16(out), expected);
    }

    void effectsChangeSamples_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("effect");
        QTest::newRow("reverse") << QStringList{"reverse"} << "reverse";
        QTest::newRow("invert") << QStringList{"invert"} << "invert";
        QTest::newRow("reverse twice") << QStringList{"reverse", "reverse"} << "none";
        QTest::newRow("invert undone") << QStringList{"invert", "undo"} << "none";
        QTest::newRow("saverange") << QStringList{} << "range";
        // A range of 100 300 covers frames 100 through 299.
        QTest::newRow("reverse a range") << QStringList{"reverse", "100", "300"} << "reverse 100 300";
        QTest::newRow("invert a range, then whole")
            << QStringList{"invert", "100", "300", "invert"} << "invert outside 100 300";
        QTest::newRow("normalize a range") << QStringList{"normalize", "100", "0", "10"} << "normalize 0 10";
    }
    void effectsChangeSamples()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, effect);
        const QString out = path("effect.wav");
        // The saverange row runs no steps and writes only frames 100..299 of the unchanged
        // document.
        const QStringList save = effect == "range" ? QStringList{"saverange", out, "100", "300"}
                                                   : QStringList{"save", out};
        const CliProcess::Result result = CliProcess::run(QStringList{"--quiet", m_input} + steps + save);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        std::vector<int16_t> expected = m_samples;
        if (effect == "reverse") {
            // Reversing the whole document moves frame f to Frames − 1 − f, with both channels
            // copied together.
            for (int f = 0; f < Frames; ++f)
                std::copy_n(m_samples.begin() + 2 * (Frames - 1 - f), 2, expected.begin() + 2 * f);
        } else if (effect == "invert") {
            for (int16_t &s : expected)
                s = int16_t(-s);
        } else if (effect == "range") {
            expected = frames(m_samples, 100, 300);
        } else if (effect == "reverse 100 300") {
            // Within 100..299, frame f takes frame 100 + 299 − f = 399 − f, so frame 100 receives
            // frame 299.
            for (int f = 100; f < 300; ++f)
                std::copy_n(m_samples.begin() + 2 * (399 - f), 2, expected.begin() + 2 * f);
        } else if (effect == "invert outside 100 300") {
            // Frames 100..299 are samples 200..599. Only samples outside that span are expected
            // inverted.
            for (int i = 0; i < 2 * Frames; ++i)
                if (i < 200 || i >= 600)
                    expected[size_t(i)] = int16_t(-m_samples[size_t(i)]);
        } else if (effect == "normalize 0 10") {
            // The peak of the first ten frames is brought to full scale; the rest stays.
            int peak = 0;
            // The first ten frames are twenty interleaved samples, and the peak is taken over both
            // channels.
            for (int i = 0; i < 20; ++i)
                peak = std::max(peak, std::abs(int(m_samples[size_t(i)])));
            // A peak above 0 avoids dividing by zero. A peak below 16384 makes the gain more than
            // 2, so the change is bound to show.
            QVERIFY(peak > 0 && peak < 16384);
            // The gain scales the peak to 32768, and the clamp keeps positive results at 32767.
            // For example, a peak of 8192 gives a gain of 4.
            const double gain = 32768.0 / peak;
            for (int i = 0; i < 20; ++i)
                expected[size_t(i)] = int16_t(std::clamp(std::nearbyint(m_samples[size_t(i)] * gain),
                                                          -32768.0, 32767.0));
        }
        QCOMPARE(TestSignal::readWav16(out), expected);
    }

    // Writing a part leaves the document modified; only writing the whole of it saves it.
    void onlyWholeSaveClearsModified()
    {
        // saverange of a part comes first, while modified is still expected to be true, and the
        // whole save comes second, after which modified must be false.
        const CliProcess::Result result = CliProcess::run(
            {"--quiet", m_input, "invert", "saverange", path("part.wav"), "0", "100", "info",
             "save", path("whole.wav"), "info"});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QList<QJsonObject> infos = result.infos();
        QCOMPARE(infos.size(), 2);
        QVERIFY(infos[0]["modified"].toBool());
        QVERIFY(!infos[1]["modified"].toBool());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Each expected message is compared as a prefix of stderr, so this one stops before any
        // file-specific text that may follow.
        const QString broken = "Operation failed: Could not import audio file. Format not supported or file broken";
        QTest::newRow("missing input")
            << "missing.wav" << QStringList{"info"} << 1 << "Operation failed: File not found: ";
        QTest::newRow("unsupported file") << "text.wav" << QStringList{"info"} << 1 << broken;
        // The document has 10000 frames, so an end of 10001 is refused with status 2.
        QTest::newRow("range past the end")
            << "" << QStringList{"delete", "0", "10001"} << 2
            << "tarvelo-cli: delete: the range 0..10001 is not inside the document (10000 frames)";
        QTest::newRow("position past the end")
            << "" << QStringList{"silence", "10001", "5"} << 2
            << "tarvelo-cli: silence: the position 10001 is not inside the document (10000 frames)";
        // The range is checked against the current length: after deleting 0..5000 only 5000 frames
        // remain.
        QTest::newRow("range outside after an edit")
            << "" << QStringList{"delete", "0", "5000", "fadein", "0", "6000"} << 2
            << "tarvelo-cli: fadein: the range 0..6000 is not inside the document (5000 frames)";
        QTest::newRow("paste of an empty clipboard")
            << "" << QStringList{"paste", "0"} << 1
            << "Operation failed: Paste error: Clipboard does not contain WAV data.";
        QTest::newRow("save into a missing folder")
            << "" << QStringList{"reverse", "save", "/nonexistent-folder/x.wav"} << 1
            << "Operation failed: WAV Writer setup failed: /nonexistent-folder/x.wav: The folder "
               "does not exist (OS Code 2).";
        // Only the temporary folder's free space limits a document: 2^50 frames never fit.
        QTest::newRow("document past the free space")
            << "" << QStringList{"silence", "0", "1125899906842624"} << 1
            << "Operation failed: Not enough disk space. The temporary folder ";
    }
    void failures()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, steps);
        QFETCH(int, status);
        QFETCH(QString, message);
        // Only this row writes text into the .wav name, so the import meets a file that holds no
        // audio.
        if (input == "text.wav") {
            QFile text(path(input));
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("This is not audio at all, only a few words of text.\n");
        }
        const QString file = input.isEmpty() ? m_input : path(input);
        const QString temp = tempFolder("failures");
        const CliProcess::Result result =
            CliProcess::run(QStringList{"--quiet", "--temp", temp, file} + steps);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, status);
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
        // The usage text appears exactly when the status is 2.
        QCOMPARE(result.err.contains("usage: tarvelo-cli"), status == 2);
        // Store files are removed on every failure path as well.
        QCOMPARE(CliProcess::leftovers(temp), QStringList());
    }

    // Failures speak the language of the environment, as the editor speaks its own.
    void failuresInTheEnvironmentsLanguage_data()
    {
        QTest::addColumn<QString>("variable");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        const QString german = QStringLiteral(
            "Vorgang fehlgeschlagen: Die Audiodatei konnte nicht importiert werden. Format nicht "
            "unterstützt oder Datei beschädigt");
        QTest::newRow("LANG German") << "LANG" << "de_DE.UTF-8" << german;
        QTest::newRow("LC_ALL German") << "LC_ALL" << "de_AT.UTF-8" << german;
        QTest::newRow("LANG French: English")
            << "LANG" << "fr_FR.UTF-8"
            << "Operation failed: Could not import audio file. Format not supported or file broken";
    }
    void failuresInTheEnvironmentsLanguage()
    {
        QFETCH(QString, variable);
        QFETCH(QString, value);
        QFETCH(QString, message);
        // The file holds 3000 identical bytes, which the import refuses.
        QFile broken(path("broken.mp3"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(3000, '\x5a'));
        broken.close();
        QProcessEnvironment env = CliProcess::environment();
        // Both variables are removed first so that only the row's variable decides the language.
        // With French the messages are expected in English.
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LANG"));
        env.insert(variable, value);
        const CliProcess::Result result =
            CliProcess::run(QStringList{"--quiet", broken.fileName(), "info"}, env);
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith(message), qPrintable(result.err));
    }

    // An interrupt lets the running operation end (cancelled where it polls), then closes the
    // document: status 1 and no store file left.
    void interruptCleansUp_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void interruptCleansUp()
    {
        QFETCH(int, signalNumber);
        const QString temp = tempFolder("interrupt");
        QStringList arguments{"--quiet", "--temp", temp, m_input};
        // 20000 reverse steps keep the process busy long enough for a signal to arrive in the
        // middle of the steps.
        for (int i = 0; i < 20000; ++i)
            arguments << "reverse";
        QProcess process;
        process.setProcessEnvironment(CliProcess::environment());
        process.start(TARVELO_CLI, arguments);
        QVERIFY(process.waitForStarted());
        // Several store files mean the steps are under way.
        QTRY_VERIFY_WITH_TIMEOUT(CliProcess::leftovers(temp).filter(QStringLiteral(".tmp")).size() >= 3,
                                 60000);
        ::kill(pid_t(process.processId()), signalNumber);
        // A normal exit with status 1, rather than death by the signal, shows the process caught
        // it, cancelled the operation and closed the document.
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("Operation failed: Operation cancelled by user"));
        QCOMPARE(CliProcess::leftovers(temp), QStringList());
    }

    // One signal ends an open that waits for a FIFO's writer, leaving nothing behind.
    void interruptEndsAnOpenWaitingOnAFifo()
    {
        const QString temp = tempFolder("fifo");
        const QString fifo = path("no-writer.wav");
        // The FIFO gets no writer, so opening it for reading blocks the process.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        QProcess process;
        process.setProcessEnvironment(CliProcess::environment());
        process.start(TARVELO_CLI, QStringList{"--quiet", "--temp", temp, fifo, "info"});
        QVERIFY(process.waitForStarted());
        // The open's store name is reserved once the open is under way.
        QTRY_VERIFY_WITH_TIMEOUT(!CliProcess::leftovers(temp).isEmpty(), 60000);
        // The process must still be running 300 ms after its store name was reserved, which shows
        // the open is waiting on the FIFO.
        QVERIFY(!process.waitForFinished(300));
        ::kill(pid_t(process.processId()), SIGTERM);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("Operation failed: Operation cancelled by user"));
        QCOMPARE(CliProcess::leftovers(temp), QStringList());
        // The FIFO lives in the shared test folder, so it is removed here.
        QFile::remove(fifo);
    }
};

QTEST_GUILESS_MAIN(tst_StepRunner)
#include "tst_StepRunner.moc"
