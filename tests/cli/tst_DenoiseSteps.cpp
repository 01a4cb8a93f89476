// tarvelo-cli's noise steps as a process: a profile learnt from one file's noise, saved, and used
// on another file (as a batch would); the automatic reduction; hum removal; and the refusals said
// in words: a noise range too short, a profile of another rate, a mains frequency not 50 or 60.
#include "CliProcess.h"
#include "TestSignal.h"
#include "VoiceSignal.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>

namespace {

// Mono 16-bit: the voice in white noise 10 dB under it, and the clean voice, at Rate.
void writeNoisy(const QString &Path, const QString &CleanPath, int Rate, unsigned Seed)
{
    // Three seconds of synthetic voice at Rate.
    const std::vector<float> voice = VoiceSignal::voice(3.0, unsigned(Rate));
    // The white noise from Seed is mixed in 10 dB under the voice.
    const std::vector<float> noisy =
        VoiceSignal::mix(voice, VoiceSignal::white(voice.size(), Seed), 10.0);
    const auto toInt = [](const std::vector<float> &In) {
        std::vector<int16_t> out(In.size());
        for (size_t i = 0; i < In.size(); ++i)
            out[i] = int16_t(std::lround(std::clamp(In[i] * 32768.0f, -32768.0f, 32767.0f)));
        return out;
    };
    // A failed QVERIFY here only leaves this helper; the test is still marked failed.
    QVERIFY(TestSignal::writeWav16(Path, Rate, 1, toInt(noisy)));
    // The clean voice is written only when a path is given, as the reference for snrOf.
    if (!CleanPath.isEmpty())
        QVERIFY(TestSignal::writeWav16(CleanPath, Rate, 1, toInt(voice)));
}

// The SNR of the output against the clean voice; -1000 when the lengths differ, so every threshold
// check fails.
double snrOf(const QString &CleanPath, const QString &OutPath)
{
    const std::vector<int16_t> clean = TestSignal::readWav16(CleanPath);
    const std::vector<int16_t> out = TestSignal::readWav16(OutPath);
    if (clean.size() != out.size())
        return -1000;
    // Both sides are converted at the same 16-bit scale, so the ratio is unaffected.
    std::vector<float> a(clean.begin(), clean.end()), b(out.begin(), out.end());
    return VoiceSignal::snrDb(a, b);
}

} // namespace

class tst_DenoiseSteps : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void profileLearntOnceCleansAnotherFile()
    {
        const QString first = m_dir.filePath("48000-1-16-a.wav");
        const QString second = m_dir.filePath("48000-1-16-b.wav");
        const QString clean = m_dir.filePath("48000-1-16-clean.wav");
        // Different seeds give the two files different noise, so the second file is cleaned by a
        // profile learnt from other noise.
        writeNoisy(first, clean, 48000, 2);
        writeNoisy(second, QString(), 48000, 7);
        const QString profile = m_dir.filePath("room.noise");
        const QString outFirst = m_dir.filePath("a-out.wav");
        const QString outSecond = m_dir.filePath("b-out.wav");
        const QString temp = QStringLiteral("--temp=") + m_dir.path();
        // Frames 0 to 48000, one second at this rate, are learnt as the noise; the profile is
        // saved to a file, then the reduced audio is saved.
        auto result = CliProcess::run({temp, "--quiet", first, "denoise-profile", "0", "48000",
                                       "profile-save", profile, "save", outFirst});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // A separate process reads the profile back from the file, as a batch run would.
        result =
            CliProcess::run({temp, "--quiet", second, "denoise-file", profile, "save", outSecond});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // 18 dB is well above the 10 dB of the noisy input, so passing means the noise was
        // actually reduced.
        QVERIFY2(snrOf(clean, outFirst) > 18.0,
                 qPrintable(QString::number(snrOf(clean, outFirst))));
        QVERIFY2(snrOf(clean, outSecond) > 18.0,
                 qPrintable(QString::number(snrOf(clean, outSecond))));

        // The automatic reduction needs no profile; dehum takes a range.
        const QString outAuto = m_dir.filePath("auto.wav");
        // denoise runs with no profile, then dehum at 50 Hz over frames 0 to 48000.
        result = CliProcess::run(
            {temp, "--quiet", first, "denoise", "dehum", "50", "0", "48000", "save", outAuto});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY2(snrOf(clean, outAuto) > 18.0, qPrintable(QString::number(snrOf(clean, outAuto))));
    }

    void refusalsSaidInWords_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // 1000 frames is under the 2048-frame minimum; 2048 frames at 48000 Hz is about 43 ms.
        QTest::newRow("noise range too short")
            << QStringList{"denoise-profile", "0", "1000"} << 1
            << "Operation failed: The noise selection is too short: select at least 43 ms (2048 "
               "frames) of noise alone.";
        // @44100 is replaced below by a profile learnt from a 44100 Hz file.
        QTest::newRow("profile of another rate")
            << QStringList{"denoise-file", "@44100"} << 1
            << "Operation failed: The noise profile was learnt at 44100 Hz and cannot be used for "
               "audio at 48000 Hz.";
        // @input gives the audio file itself where a profile file is expected.
        QTest::newRow("not a profile") << QStringList{"denoise-file", "@input"} << 1
                                       << "is not a noise profile of this program.";
        // profile-save when no profile has been learnt in this run.
        QTest::newRow("no profile to save")
            << QStringList{"profile-save", "x.noise"} << 1 << "There is no noise profile";
        // A bad argument ends with status 2, while refused operations end with 1.
        QTest::newRow("mains 55") << QStringList{"dehum", "55"} << 2
                                  << "dehum: the mains frequency must be 50 or 60, not '55'";
    }
    void refusalsSaidInWords()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QString input = m_dir.filePath("48000-1-16-c.wav");
        writeNoisy(input, QString(), 48000, 3);
        if (steps.contains("@44100")) {
            const QString other = m_dir.filePath("44100-1-16.wav");
            writeNoisy(other, QString(), 44100, 4);
            const QString profile = m_dir.filePath("44100.noise");
            // The profile is made at 44100 Hz from another file, so denoise-file then meets a rate
            // mismatch.
            const auto made = CliProcess::run(
                {"--quiet", other, "denoise-profile", "0", "44100", "profile-save", profile});
            QVERIFY2(made.exitCode == 0, qPrintable(made.err));
            steps.replace(steps.indexOf("@44100"), profile);
        }
        if (steps.contains("@input"))
            steps.replace(steps.indexOf("@input"), input);
        // The input is opened first, then the row's steps run on it.
        const auto result = CliProcess::run(QStringList{"--quiet", input} + steps);
        QCOMPARE(result.exitCode, status);
        // Only a part of the message is required, so the text around it may vary.
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
    }
};

QTEST_GUILESS_MAIN(tst_DenoiseSteps)
#include "tst_DenoiseSteps.moc"
