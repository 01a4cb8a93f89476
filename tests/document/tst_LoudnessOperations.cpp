// Measuring a document's loudness leaves it alone; normalizing to a loudness reaches the target
// or stops at the true-peak ceiling, says which, and is one undo step.
#include "EditFixture.h"
#include "document/LoudnessOperations.h"

#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// This is the rate of every fixture in this file; the click frame and the measured ranges are in
// multiples of it.
constexpr int Rate = 48000;

// Stereo 1 kHz sine, both channels alike: Seconds at Dbfs (peak), then the same again at
// SecondDbfs when given; a click of ClickDbfs on the right channel at frame Rate / 2 when given.
std::vector<int16_t> sine(double Dbfs, double Seconds, double SecondDbfs = std::nan(""),
                          double ClickDbfs = std::nan(""))
{
    // These are frames per level. When SecondDbfs is given the sine runs twice as long, with the
    // second half at that level.
    const int half = int(Seconds * Rate);
    const int frames = std::isnan(SecondDbfs) ? half : 2 * half;
    std::vector<int16_t> out(size_t(frames) * 2);
    for (int f = 0; f < frames; ++f) {
        const double level = f < half ? Dbfs : SecondDbfs;
        // The peak is 10^(level/20) of full scale. For example, -20 dBFS gives 0.1, about 3277
        // once scaled by 32767.
        const double v = std::pow(10.0, level / 20.0) * std::sin(2 * std::numbers::pi * 1000.0 * f / Rate);
        // Samples are interleaved left then right, and both channels get the same value.
        out[size_t(f) * 2] = out[size_t(f) * 2 + 1] = int16_t(std::lround(v * 32767.0));
    }
    // Only the right channel's sample at frame Rate / 2 (index Rate / 2 * 2 + 1) is replaced, so
    // the click raises the true peak while barely moving the loudness.
    if (!std::isnan(ClickDbfs))
        out[size_t(Rate / 2) * 2 + 1] = int16_t(std::lround(std::pow(10.0, ClickDbfs / 20.0) * 32767.0));
    return out;
}

LoudnessFigures measure(EditFixture &F, int Start, int Stop)
{
    // A failed run returns default figures with no Integrated value, which is why the callers
    // check Integrated before reading it.
    if (!F.run([&](Twavefile &Doc) { Doc.MeasureLoudness(Start, Stop); }))
        return {};
    return F.Doc.Loudness;
}

// For example, dB(0.891) is about -1, so the tests can compare the linear true peak with a ceiling
// given in dBTP.
double dB(double linear) { return 20.0 * std::log10(linear); }

} // namespace

// This lets the sample vector be a QTest data column.
Q_DECLARE_METATYPE(std::vector<int16_t>)

class tst_LoudnessOperations : public QObject {
    Q_OBJECT
private slots:
    void measuresTheRangeAndLeavesTheDocument()
    {
        // The document is 5 s at -30 dBFS followed by 5 s at -20 dBFS.
        EditFixture f(2, sine(-30, 5, -20), Rate);
        const std::vector<int16_t> before = f.samples();
        const LoudnessFigures whole = measure(f, 0, int(f.Doc.Samples));
        QVERIFY(whole.Integrated);
        // This measures only the second, louder half, frames 5 * Rate to 10 * Rate; the frame
        // count and the true-peak frame must both fall inside it.
        const LoudnessFigures second = measure(f, 5 * Rate, 10 * Rate);
        QVERIFY(second.Integrated);
        QVERIFY2(std::fabs(*second.Integrated + 20.0) <= 0.1, qPrintable(QString::number(*second.Integrated)));
        QVERIFY(second.TruePeakFrame >= 5 * Rate && second.TruePeakFrame < 10 * Rate);
        QCOMPARE(second.Frames, int64_t(5 * Rate));
        // The whole document measures below its louder half but by less than 3 dB, so the quiet
        // half weighs little.
        QVERIFY(*whole.Integrated > *second.Integrated - 3 && *whole.Integrated < *second.Integrated);
        QCOMPARE(f.samples(), before);
        // Measuring adds no undo step and doesn't mark the document modified.
        QVERIFY(!f.Doc.CanUndo());
        QVERIFY(!f.Doc.Modified);
    }

    void normalizeReachesTheTargetOrStopsAtTheCeiling_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("click");  // nan: none
        QTest::addColumn<double>("target");
        QTest::addColumn<double>("ceiling");
        QTest::addColumn<QString>("result");
        QTest::addColumn<double>("reached");
        const double none = std::nan("");
        // In these three rows no click limits the gain, so the target is reached whether the gain
        // is up or down.
        QTest::newRow("podcast") << -30.0 << none << -16.0 << -1.0 << "reached -16.0 LUFS" << -16.0;
        QTest::newRow("broadcast, down") << -12.0 << none << -23.0 << -1.0 << "reached -23.0 LUFS" << -23.0;
        QTest::newRow("streaming") << -26.0 << none << -14.0 << -1.0 << "reached -14.0 LUFS" << -14.0;
        // A click 20 dB above the sine: +14 dB would put it at +4 dBTP.
        QTest::newRow("ceiling") << -30.0 << -10.0 << -16.0 << -1.0
                                 << "stopped at -21.0 LUFS: true peak ceiling -1 dBTP" << -21.0;
        // The click sits at -10 dBFS, so a -2.5 dBTP ceiling allows only +7.5 dB of gain: -30 +
        // 7.5 = -22.5 LUFS. The -1 ceiling in the row above allows +9 dB, giving -21.
        QTest::newRow("lower ceiling") << -30.0 << -10.0 << -16.0 << -2.5
                                       << "stopped at -22.5 LUFS: true peak ceiling -2.5 dBTP" << -22.5;
    }
    void normalizeReachesTheTargetOrStopsAtTheCeiling()
    {
        QFETCH(double, level);
        QFETCH(double, click);
        QFETCH(double, target);
        QFETCH(double, ceiling);
        QFETCH(QString, result);
        QFETCH(double, reached);
        EditFixture f(2, sine(level, 4, std::nan(""), click), Rate);
        const std::vector<int16_t> before = f.samples();
        const int frames = int(f.Doc.Samples);
        QVERIFY(f.run([&](Twavefile &Doc) { Doc.NormalizeLoudness(target, ceiling, 0, frames); }));
        QCOMPARE(f.Doc.OperationResult, result);
        const LoudnessFigures after = measure(f, 0, frames);
        QVERIFY2(std::fabs(*after.Integrated - reached) <= 0.1, qPrintable(QString::number(*after.Integrated)));
        // The true peak after normalizing may exceed the ceiling by at most 0.05 dB.
        QVERIFY2(dB(after.TruePeak) <= ceiling + 0.05, qPrintable(QString::number(dB(after.TruePeak))));
        // The peak index kept through the edit must equal one rebuilt from the new samples.
        QVERIFY(f.indexMatchesRebuild());
        // One undo step brings the samples back.
        QVERIFY(f.Doc.CanUndo());
        // A single Undo restores every sample and leaves nothing more to undo, so normalizing is
        // one step.
        QVERIFY(f.run([](Twavefile &Doc) { Doc.Undo(); }));
        QCOMPARE(f.samples(), before);
        QVERIFY(!f.Doc.CanUndo());
    }

    void normalizeOfSilenceFailsSayingWhy_data()
    {
        QTest::addColumn<std::vector<int16_t>>("samples");
        // One second of stereo zeros.
        QTest::newRow("silence") << std::vector<int16_t>(size_t(Rate) * 2, 0);
        // A 300 ms sine is also expected to fail with "no integrated loudness".
        QTest::newRow("300 ms") << sine(-20, 0.3);
    }
    void normalizeOfSilenceFailsSayingWhy()
    {
        QFETCH(std::vector<int16_t>, samples);
        EditFixture f(2, samples, Rate);
        const int frames = int(f.Doc.Samples);
        // The failed run leaves the samples untouched and adds no undo step.
        QVERIFY(!f.run([&](Twavefile &Doc) { Doc.NormalizeLoudness(-16, -1, 0, frames); }));
        QVERIFY2(f.Doc.ErrorText.contains("no integrated loudness"), qPrintable(f.Doc.ErrorText));
        QVERIFY(!f.Doc.CanUndo());
        QCOMPARE(f.samples(), samples);
    }

    // -60 dBFS to -16 LUFS needs +44 dB: asked first; no answer (no hook) fails saying so.
    void largeGainIsAskedFirst_data()
    {
        QTest::addColumn<int>("answer");  // -1: no hook, 0: no, 1: yes
        QTest::newRow("no hook") << -1;
        QTest::newRow("no") << 0;
        QTest::newRow("yes") << 1;
    }
    void largeGainIsAskedFirst()
    {
        QFETCH(int, answer);
        EditFixture f(2, sine(-60, 2), Rate);
        const std::vector<int16_t> before = f.samples();
        double asked = 0;
        // The hook is installed only when answer >= 0. It records the gain it was asked about and
        // agrees only for answer 1.
        if (answer >= 0)
            f.Doc.AskLargeGain = [&](double GainDb) {
                asked = GainDb;
                return answer == 1;
            };
        const int frames = int(f.Doc.Samples);
        const bool ok = f.run([&](Twavefile &Doc) { Doc.NormalizeLoudness(-16, -1, 0, frames); });
        // A run with a hook succeeds even when the answer is no; only the missing hook fails.
        QCOMPARE(ok, answer >= 0);
        if (answer < 0)
            QVERIFY2(f.Doc.ErrorText.contains("+40 dB"), qPrintable(f.Doc.ErrorText));
        else
            QVERIFY(std::fabs(asked - 44.0) < 0.2);
        QCOMPARE(f.Doc.CanUndo(), answer == 1);
        // The samples change only when the large gain was agreed to.
        QCOMPARE(f.samples() == before, answer != 1);
    }

    void resultTextRoundsWithoutMinusZero()
    {
        LoudnessOperations::Plan plan;
        // -0.04 rounded to one decimal must print as 0.0, not -0.0.
        plan.Reached = -0.04;
        QCOMPARE(LoudnessOperations::resultText(plan, -1), QStringLiteral("reached 0.0 LUFS"));
        // -17.25 prints as -17.3, while the ceiling of -1 prints without decimals.
        plan.Reached = -17.25;
        plan.StoppedAtCeiling = true;
        QCOMPARE(LoudnessOperations::resultText(plan, -1),
                 QStringLiteral("stopped at -17.3 LUFS: true peak ceiling -1 dBTP"));
    }
};


QTEST_GUILESS_MAIN(tst_LoudnessOperations)
#include "tst_LoudnessOperations.moc"
