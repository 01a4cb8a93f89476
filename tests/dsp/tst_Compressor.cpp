// The compressor's steady-state gain on held tones against its static curve, and its refusals.
#include "dsp/Compressor.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

// Registering the enum as a metatype lets the test-data columns hold it, which QFETCH needs.
Q_DECLARE_METATYPE(CompressorSettings::Detection)

class tst_Compressor : public QObject {
    Q_OBJECT
private slots:
    void heldTonesFollowTheStaticCurve_data();
    void heldTonesFollowTheStaticCurve();
    void staticCurve();
    void refusesWithTheValidRange();
};

// Each detector runs once with a 6 dB soft knee and once with a hard knee of 0 dB, so every
// combination meets the same ten levels.
void tst_Compressor::heldTonesFollowTheStaticCurve_data()
{
    QTest::addColumn<CompressorSettings::Detection>("detection");
    QTest::addColumn<double>("kneeDb");
    QTest::newRow("RMS, soft knee") << CompressorSettings::Detection::Rms << 6.0;
    QTest::newRow("peak, soft knee") << CompressorSettings::Detection::Peak << 6.0;
    QTest::newRow("RMS, hard knee") << CompressorSettings::Detection::Rms << 0.0;
    QTest::newRow("peak, hard knee") << CompressorSettings::Detection::Peak << 0.0;
}

void tst_Compressor::heldTonesFollowTheStaticCurve()
{
    QFETCH(CompressorSettings::Detection, detection);
    QFETCH(double, kneeDb);
    CompressorSettings settings;
    settings.ThresholdDb = -24.0;
    settings.Ratio = 4.0;
    settings.KneeDb = kneeDb;
    settings.AttackMs = 5.0;
    settings.ReleaseMs = 200.0;
    settings.MakeupDb = 3.0;
    settings.Detect = detection;
    const double rate = 48000.0;
    // Ten levels from below the knee to full scale (sine peaks, dBFS), a 1 kHz stereo tone each.
    for (int step = 0; step < 10; ++step) {
        // The levels run from -40 dBFS in 4.4 dB steps; step 9 gives -0.4 dBFS, so no tone clips.
        const double peakDb = -40.0 + step * 4.4;
        // The dB value becomes a linear peak: -20 dBFS gives 0.1.
        const double amplitude = std::pow(10.0, peakDb / 20.0);
        const int frames = int(rate);
        // The buffer is interleaved stereo, two samples per frame, and both channels carry the
        // same sine.
        std::vector<float> samples(size_t(frames) * 2);
        for (int i = 0; i < frames; ++i)
            samples[size_t(i) * 2] = samples[size_t(i) * 2 + 1]
                = float(amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * i / rate));
        // The input is copied because process works in place on samples.
        const std::vector<float> input = samples;
        Compressor(settings, rate, 2).process(samples.data(), uint32_t(frames));
        double in = 0.0, out = 0.0;
        // Only the last quarter (the final 12000 frames) is measured, which leaves 0.75 s for the
        // gain to settle after the 5 ms attack.
        for (size_t i = size_t(frames) * 2 * 3 / 4; i < samples.size(); ++i) {
            in += double(input[i]) * input[i];
            out += double(samples[i]) * samples[i];
        }
        // The gain is the power ratio of output to input over both channels, in dB, with the
        // make-up included.
        const double measured = 10.0 * std::log10(out / in);
        // The detector's level of a sine: its peak, or its RMS (3 dB below).
        const double level = detection == CompressorSettings::Detection::Peak
                                 ? peakDb
                                 : peakDb + 20.0 * std::log10(std::sqrt(0.5));
        const double expected = settings.gainDb(level);
        // A measured gain within 0.2 dB of gainDb at the detector's level passes.
        QVERIFY2(std::abs(measured - expected) <= 0.2,
                 qPrintable(QStringLiteral("%1 dBFS: gain %2 dB, curve %3 dB")
                                .arg(peakDb)
                                .arg(measured)
                                .arg(expected)));
    }
}

void tst_Compressor::staticCurve()
{
    CompressorSettings settings;
    settings.ThresholdDb = -20.0;
    settings.Ratio = 5.0;
    settings.KneeDb = 10.0;
    // The 10 dB knee is centred on the -20 dB threshold, so it spans -25 to -15 dB.
    QCOMPARE(settings.curveDb(-40.0), -40.0);    // below the knee
    QCOMPARE(settings.curveDb(-25.0), -25.0);    // the knee's lower edge
    QCOMPARE(settings.curveDb(0.0), -16.0);      // above: threshold + 20 / 5
    QCOMPARE(settings.curveDb(-15.0), -19.0);    // the knee's upper edge meets the line
    QCOMPARE(settings.curveDb(-20.0), -21.0);    // the knee's middle: half of 10 / 5 below
    // Automatic make-up gives full scale back; a ratio of 1 leaves everything.
    QCOMPARE(settings.makeupDb(), 16.0);
    settings.Ratio = 1.0;
    // With a ratio of 1 the curve is the identity, and the expected gain of 0 dB means no make-up
    // is added either.
    QCOMPARE(settings.gainDb(-3.0), 0.0);
}

// problem reports one field at a time; each step puts the reported field back in range so the next
// fault shows, in the order ratio, threshold, attack.
void tst_Compressor::refusesWithTheValidRange()
{
    CompressorSettings settings;
    settings.Ratio = 0.5;
    QCOMPARE(settings.problem(),
             QStringLiteral("The ratio 0.5 is outside the valid range: 1 to 100."));
    settings.Ratio = 2.0;
    settings.ThresholdDb = 3.0;
    QCOMPARE(settings.problem(),
             QStringLiteral("The threshold (dB) 3 is outside the valid range: -80 to 0."));
    settings.ThresholdDb = -10.0;
    settings.AttackMs = 0.0;
    QCOMPARE(settings.problem(),
             QStringLiteral("The attack (ms) 0 is outside the valid range: 0.1 to 1000."));
    settings.AttackMs = 1.0;
    // Once every field is in range, problem returns a null QString.
    QCOMPARE(settings.problem(), QString());
}

// No QApplication is needed, and the moc include supplies the Q_OBJECT code for a class declared
// in a .cpp file.
QTEST_APPLESS_MAIN(tst_Compressor)
#include "tst_Compressor.moc"
