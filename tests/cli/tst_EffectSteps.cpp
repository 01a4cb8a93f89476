// tarvelo-cli's eq, highpass, lowpass, compress and limit steps and loudnorm's limit as a
// process: each step's gain on a held tone, bad settings refused with the valid range, 16-bit
// clipping said, and normalize to -14 LUFS through the limiter as ffmpeg measures it.
#include "CliProcess.h"
#include "LoudnessProbe.h"
#include "TestSignal.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// At this rate half the sample rate is 24000 Hz, the bound named in the frequency error messages
// below.
constexpr int Rate = 48000;

// Stereo sine of Frequency Hz with its peak at Dbfs, Seconds long.
std::vector<int16_t> sine(double Frequency, double Dbfs, double Seconds)
{
    // Truncated to whole frames: a 1 s tone gives 48000 frames and 0.5 s gives 24000.
    const int frames = int(Seconds * Rate);
    std::vector<int16_t> out(size_t(frames) * 2);
    // For example, -20 dBFS gives 0.1 × 32767 = 3276.7 as the peak.
    const double amplitude = std::pow(10.0, Dbfs / 20.0) * 32767.0;
    for (int f = 0; f < frames; ++f)
        out[size_t(f) * 2] = out[size_t(f) * 2 + 1] = int16_t(
            std::lround(amplitude * std::sin(2 * std::numbers::pi * Frequency * f / Rate)));
    return out;
}

// Ten seconds of drums whose loudness is far below their peaks: decaying kicks and noise snares
// every half second reaching -3 dBFS over a quiet bed; reaching -14 LUFS needs limiting.
std::vector<float> drums()
{
    // 480000 frames; the left and right values are interleaved.
    const int frames = 10 * Rate;
    std::vector<float> out(size_t(frames) * 2);
    // A fixed seed makes the noise, and so the measured loudness, the same on each run with a
    // given standard library.
    std::mt19937 random(14);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    for (int i = 0; i < frames; ++i) {
        // t restarts every Rate / 2 = 24000 frames, which gives a hit every half second.
        const double t = double(i % (Rate / 2)) / Rate;
        // The envelope decays as e^(-30 t): after 0.1 s it is e^-3, about 0.05 of its start.
        const double hit = std::exp(-t * 30.0) * (0.4 * std::sin(2 * std::numbers::pi * 60.0 * t)
                                                  + 0.3 * noise(random));
        const double bed = 0.06 * std::sin(2 * std::numbers::pi * 220.0 * i / Rate);
        out[size_t(i) * 2] = float(hit + bed);
        // The right channel carries 0.8 of the hit, so the channels differ.
        out[size_t(i) * 2 + 1] = float(0.8 * hit + bed);
    }
    return out;
}

// Level change in dB between the middle halves of two stereo 16-bit signals (channel 0).
double gainDb(const std::vector<int16_t> &Before, const std::vector<int16_t> &After)
{
    double in = 0.0, out = 0.0;
    // Size counts interleaved samples, so frames from Size / 8 to Size × 3 / 8 are the middle half
    // of the frames. For the 1 s tone, 96000 samples give frames 12000 to 36000, skipping any
    // filter settling at the start and the tail at the end.
    for (size_t f = Before.size() / 8; f < Before.size() * 3 / 8; ++f) {
        in += double(Before[f * 2]) * Before[f * 2];
        out += double(After[f * 2]) * After[f * 2];
    }
    // The ratio of summed squares is a power ratio, hence 10 log10 rather than 20 log10.
    return 10.0 * std::log10(out / in);
}

} // namespace

class tst_EffectSteps : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_tone;  // 200 Hz, -20 dBFS, 1 s
    // The old out.wav is removed first, so a refused step cannot leave a previous result to be
    // measured. The process result is returned through Result.
    QString run(const QStringList &Steps, const QString &Input, CliProcess::Result &Result)
    {
        const QString out = m_dir.filePath(QStringLiteral("out.wav"));
        QFile::remove(out);
        Result = CliProcess::run(QStringList{"--quiet", "--temp", m_dir.filePath("temp"), Input}
                                 + Steps + QStringList{"save", out});
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_tone = m_dir.filePath("48000-2-16-tone.wav");
        QVERIFY(TestSignal::writeWav16(m_tone, Rate, 2, sine(200.0, -20.0, 1.0)));
    }

    void stepsChangeTheLevelAsDesigned_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<double>("expectedDb");
        // Expected gains at 200 Hz from the designs (Butterworth: 10 log10(1 / (1 + (f/fc)^2n)),
        // the bilinear transform's warping negligible this far below the Nyquist frequency).
        const auto butterworth = [](double ratio, int order) {
            return -10.0 * std::log10(1.0 + std::pow(ratio, 2.0 * order));
        };
        QTest::newRow("eq peak") << QStringList{"eq", "peak:200:6:1"} << 6.0;
        // The 8 kHz high shelf adds about 0 dB at 200 Hz, so only the -4.5 dB peak counts.
        QTest::newRow("eq two bands")
            << QStringList{"eq", "pk:200:-4.5", "hs:8000:6"} << -4.5 + 0.0;
        QTest::newRow("highpass 400 Hz, order 2")
            << QStringList{"highpass", "400"} << butterworth(400.0 / 200.0, 2);
        QTest::newRow("lowpass 100 Hz, order 4")
            << QStringList{"lowpass", "100", "4"} << butterworth(200.0 / 100.0, 4);
        // Peak detection at -20 dBFS, threshold -30, ratio 4, knee 6: -30 + 10/4 - (-20).
        QTest::newRow("compress")
            << QStringList{"compress", "-30", "4", "makeup=0", "detect=peak"} << -7.5;
        // Limited 6 dB below the tone's peak, less the limiter's margin.
        QTest::newRow("limit") << QStringList{"limit", "-26", "20"} << -6.1;
    }
    void stepsChangeTheLevelAsDesigned()
    {
        QFETCH(QStringList, steps);
        QFETCH(double, expectedDb);
        CliProcess::Result result;
        const QString out = run(steps, m_tone, result);
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const double measured = gainDb(TestSignal::readWav16(m_tone), TestSignal::readWav16(out));
        // 0.3 dB of tolerance covers the filters' settling and the approximations in the expected
        // values.
        QVERIFY2(std::abs(measured - expectedDb) <= 0.3,
                 qPrintable(QStringLiteral("%1 dB, expected %2 dB").arg(measured).arg(expectedDb)));
    }

    void badSettingsAreRefused_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // Rows expecting exit code 1 are frequencies checked against the file's sample rate, which
        // is known only after opening it; rows expecting 2 are refused from the arguments alone.
        QTest::newRow("eq at Nyquist")
            << QStringList{"eq", "peak:24000:3"} << 1
            << "The frequency 24000 Hz is outside the valid range: above 0 and below 24000 Hz "
               "(half the sample rate).";
        QTest::newRow("Q of zero") << QStringList{"eq", "peak:1000:3:0"} << 2
                                   << "eq: The Q 0 is outside the valid range: 0.1 to 40.";
        QTest::newRow("not a band") << QStringList{"eq", "bell:1000"} << 2
                                    << "eq: 'bell:1000' is not a band";
        QTest::newRow("highpass order") << QStringList{"highpass", "100", "3"} << 2
                                        << "The order 3 is not one of the valid orders: 2, 4 or 8.";
        QTest::newRow("lowpass above Nyquist")
            << QStringList{"lowpass", "30000"} << 1
            << "The frequency 30000 Hz is outside the valid range: above 0 and below 24000 Hz";
        QTest::newRow("ratio below 1") << QStringList{"compress", "-20", "0.5"} << 2
                                       << "The ratio 0.5 is outside the valid range: 1 to 100.";
        QTest::newRow("compress setting") << QStringList{"compress", "-20", "2", "hold=3"} << 2
                                          << "compress: 'hold=3' is not one of";
        QTest::newRow("ceiling above 0") << QStringList{"limit", "0.5"} << 2
                                         << "The ceiling (dBTP) 0.5 is outside the valid range: "
                                            "-30 to 0.";
    }
    void badSettingsAreRefused()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        CliProcess::Result result;
        run(steps, m_tone, result);
        QCOMPARE(result.exitCode, exitCode);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
    }

    void clippingIsSaid()
    {
        // A -3 dBFS tone boosted by 6 dB at its own frequency peaks near +3 dBFS, past the 16-bit
        // range. The run still exits with 0 and only reports the clipping.
        const QString loud = m_dir.filePath("48000-2-16-loud.wav");
        QVERIFY(TestSignal::writeWav16(loud, Rate, 2, sine(1000.0, -3.0, 0.5)));
        CliProcess::Result result;
        run({"eq", "peak:1000:6"}, loud, result);
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.err.contains("samples were clipped to the 16-bit range."),
                 qPrintable(result.err));
    }

    void loudnormReachesTheTargetThroughTheLimiter_data()
    {
        QTest::addColumn<bool>("floatSource");
        QTest::newRow("16-bit") << false;
        QTest::newRow("float") << true;
    }
    void loudnormReachesTheTargetThroughTheLimiter()
    {
        QFETCH(bool, floatSource);
        if (!TestSignal::haveTool("ffmpeg"))
            QSKIP("ffmpeg is needed to measure the result");
        const QString source = m_dir.filePath(floatSource ? "48000-2-32.wav" : "48000-2-16.wav");
        if (floatSource) {
            QVERIFY(LoudnessProbe::writeFloatWav(source, Rate, 2, drums()));
        } else {
            std::vector<int16_t> samples;
            // The drums reach about 0.76 at most, so scaling by 32767 stays inside int16_t.
            for (const float v : drums())
                samples.push_back(int16_t(std::lround(v * 32767.0f)));
            QVERIFY(TestSignal::writeWav16(source, Rate, 2, samples));
        }
        const auto before = LoudnessProbe::measure(source);
        QVERIFY(before);
        // Raising the file by -14 - Integrated dB would lift its true peak above 0 dBTP. For
        // example, at -25 LUFS and a -3 dBTP peak, 11 dB of gain would give +8 dBTP.
        QVERIFY(before->TruePeak + (-14.0 - before->Integrated) > 0.0);  // needs limiting
        const QString out = m_dir.filePath(QStringLiteral("normalized.wav"));
        CliProcess::Result result = CliProcess::run(
            {"--quiet", "--temp", m_dir.filePath("temp"), source, "loudnorm", "-14", "-1",
             "limit", "save", out});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // The message gives how far the limiter reduced the level, with one decimal.
        QVERIFY2(result.out.contains(QRegularExpression(
                     "loudnorm: reached -14.0 LUFS; limited by at most \\d+\\.\\d dB")),
                 qPrintable(result.out));
        const auto after = LoudnessProbe::measure(out);
        QVERIFY(after);
        // ffmpeg's measurement must land within 0.1 LU of -14 and at or below the -1 dBTP ceiling.
        QVERIFY2(std::abs(after->Integrated + 14.0) <= 0.1,
                 qPrintable(QString::number(after->Integrated)));
        QVERIFY2(after->TruePeak <= -1.0, qPrintable(QString::number(after->TruePeak)));
        // Without "limit" the gain stops short, as before.
        result = CliProcess::run({"--quiet", "--temp", m_dir.filePath("temp"), source, "loudnorm",
                                  "-14", "-1"});
        QVERIFY2(result.out.contains("loudnorm: stopped at "), qPrintable(result.out));
    }
};

QTEST_GUILESS_MAIN(tst_EffectSteps)
#include "tst_EffectSteps.moc"
