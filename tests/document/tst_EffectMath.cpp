/*
 * Pins the exact per-sample numbers of the effect arithmetic in EffectMath and of the FadeCurve
 * helper. Each slot pairs a _data table with a body that fetches one row and compares one call
 * against a hand-worked value. The rows cover fade gains on a sine/cosine quarter wave,
 * round-half-to-even scaling with 16-bit saturation, truncating amplify, normalize gain and
 * inversion. FadeCurve is checked frame by frame against EffectMath::fadeGain, so the two must
 * stay in step.
 */
#include "core/EffectMath.h"
#include "document/FadeCurve.h"

#include <QRandomGenerator>

#include <QTest>

// The exact per-sample results the effects promise.
class tst_EffectMath : public QObject {
    Q_OBJECT
private slots:
    void fadeGain_data()
    {
        QTest::addColumn<bool>("fadeIn");
        QTest::addColumn<uint>("frame");
        QTest::addColumn<uint>("frames");
        QTest::addColumn<double>("expected");
        QTest::newRow("in 1 frame") << true << 0u << 1u << 0.0;
        QTest::newRow("out 1 frame") << false << 0u << 1u << 1.0;
        // Fade-in gain is the sine of 90 × frame / frames degrees: frame 1 of 4 gives sin 22.5° ≈
        // 0.3827, and a one-frame fade in starts at 0.
        QTest::newRow("in 4: 22.5") << true << 1u << 4u << 0.38268343236508978;
        QTest::newRow("in 4: 45") << true << 2u << 4u << 0.70710678118654757;
        QTest::newRow("in 4: 67.5") << true << 3u << 4u << 0.92387953251128674;
        // Fade out uses the cosine of the same angle: frame 3 of 4 gives cos 67.5°, which equals
        // sin 22.5° within the tolerance checked below.
        QTest::newRow("out 4: 67.5") << false << 3u << 4u << 0.38268343236508984;
    }
    void fadeGain()
    {
        QFETCH(bool, fadeIn);
        QFETCH(uint, frame);
        QFETCH(uint, frames);
        QFETCH(double, expected);
        // A tolerance of 1e-15 on gains no larger than 1 leaves room only for rounding
        // differences, not for an approximated curve.
        QVERIFY(qAbs(EffectMath::fadeGain(fadeIn, frame, frames) - expected) < 1e-15);
    }

    // The cheap curve gives exactly the per-frame sine result, for every sample value.
    void fadeCurveMatchesExactGains_data()
    {
        QTest::addColumn<bool>("fadeIn");
        QTest::addColumn<uint>("frames");
        QTest::newRow("in, 3 frames") << true << 3u;
        QTest::newRow("in, 300001 frames") << true << 300001u;
        QTest::newRow("out, 65536 frames") << false << 65536u;
    }
    void fadeCurveMatchesExactGains()
    {
        QFETCH(bool, fadeIn);
        QFETCH(uint, frames);
        FadeCurve curve(fadeIn, frames);
        // Seeding with the frame count makes each row's sample sequence repeatable, so a failure
        // names the same frame and sample on every run.
        QRandomGenerator random(frames);
        for (uint32_t i = 0; i < frames; ++i) {
            const double gain = curve.gain(i);
            const double exact = EffectMath::fadeGain(fadeIn, i, frames);
            // The curve's gain may drift from the exact sine by up to 1e-11, but the rounded
            // sample below must not differ at all.
            QVERIFY(qAbs(gain - exact) < 1e-11);
            // The upper bound of bounded is exclusive, so the samples cover the whole int16_t
            // range -32768..32767.
            const int16_t sample = int16_t(random.bounded(-32768, 32768));
            if (curve.apply(sample, gain, i) != EffectMath::scaleRounded(sample, exact))
                QFAIL(qPrintable(QStringLiteral("frame %1, sample %2").arg(i).arg(sample)));
        }
        // A product exactly on a tie, reached with a gain carrying a small error.
        FadeCurve half(true, 3);  // frame 1: sin 30 degrees, about 0.5
        // 5 × (0.5 + 1e-13) lies just above 2.5, so rounding that product as given would give 3.
        // apply must instead return what scaleRounded gives with the exact gain for frame 1 of 3.
        QCOMPARE(int(half.apply(5, 0.5 + 1e-13, 1)),
                 int(EffectMath::scaleRounded(5, EffectMath::fadeGain(true, 1, 3))));
    }

    void scaleRounded_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<double>("gain");
        QTest::addColumn<int>("expected");
        // Exact ties go to the even neighbour: 5 × 0.5 = 2.5 → 2, 7 × 0.5 = 3.5 → 4, -5 × 0.5 =
        // -2.5 → -2.
        QTest::newRow("tie down to even") << 5 << 0.5 << 2;
        QTest::newRow("tie up to even") << 7 << 0.5 << 4;
        QTest::newRow("negative tie") << -5 << 0.5 << -2;
        QTest::newRow("sin 45 of 10000") << 10000 << 0.70710678118654757 << 7071;
        // Results clamp to int16_t: 16384 × 2 = 32768 becomes 32767, while -16384 × 2 = -32768
        // fits as it is.
        QTest::newRow("double 16384") << 16384 << 2.0 << 32767;
        QTest::newRow("double -16384") << -16384 << 2.0 << -32768;
        // Products near 3.3e13 must saturate to the int16_t limits rather than wrap.
        QTest::newRow("far above 32 bits") << 32767 << 1e9 << 32767;
        QTest::newRow("far below 32 bits") << -32768 << 1e9 << -32768;
    }
    void scaleRounded()
    {
        QFETCH(int, sample);
        QFETCH(double, gain);
        QFETCH(int, expected);
        QCOMPARE(int(EffectMath::scaleRounded(int16_t(sample), gain)), expected);
    }

    void roundHalfEven_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        // Half-to-even sends 0.5 to 0 and 1.5 to 2; rounding half away from zero would give 1 for
        // the first.
        QTest::newRow("0.5") << 0.5 << 0.0;
        QTest::newRow("1.5") << 1.5 << 2.0;
        QTest::newRow("-2.5") << -2.5 << -2.0;
        QTest::newRow("just above a tie") << 2.5000000001 << 3.0;
        QTest::newRow("-0.4") << -0.4 << 0.0;
        // Near 2^51 doubles lie 0.5 apart, so -2^51 - 0.5 is an exact tie that goes to the even
        // -2^51. A value with no fraction, such as 1e300, comes back unchanged.
        QTest::newRow("2^51 + 1") << 2251799813685249.0 << 2251799813685249.0;
        QTest::newRow("-2^51 - 0.5") << -2251799813685248.5 << -2251799813685248.0;
        QTest::newRow("1e300") << 1e300 << 1e300;
    }
    void roundHalfEven()
    {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(EffectMath::roundHalfEven(value), expected);
        // In the default rounding mode std::nearbyint rounds to nearest even, so this check ties
        // roundHalfEven to the library result on every row.
        QCOMPARE(EffectMath::roundHalfEven(value), std::nearbyint(value));
    }

    void amplify_data()
    {
        QTest::addColumn<uint>("percent");
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("expected");
        // amplifyScale yields a float and scaleTruncated truncates toward zero. The float nearest
        // 1.01 lies just below 1.01, so 100 × it truncates to 100 while 1000 × it truncates to
        // 1009.
        QTest::newRow("101% of 100") << 101u << 100 << 100;
        QTest::newRow("101% of -100") << 101u << -100 << -100;
        QTest::newRow("101% of 1000") << 101u << 1000 << 1009;
        QTest::newRow("200% of 20000") << 200u << 20000 << 32767;
        QTest::newRow("200% of -20000") << 200u << -20000 << -32768;
        // ±1.5 truncate toward zero to ±1; 10 % of 32767 is 3276.7, which truncates to 3276.
        QTest::newRow("50% of 3") << 50u << 3 << 1;
        QTest::newRow("50% of -3") << 50u << -3 << -1;
        QTest::newRow("10% of 32767") << 10u << 32767 << 3276;
        // Saturates rather than wrapping its low 32 bits.
        QTest::newRow("4e9% of 32767") << 4000000000u << 32767 << 32767;
        QTest::newRow("4e9% of -1") << 4000000000u << -1 << -32768;
    }
    void amplify()
    {
        QFETCH(uint, percent);
        QFETCH(int, sample);
        QFETCH(int, expected);
        const float scale = EffectMath::amplifyScale(percent);
        QCOMPARE(int(EffectMath::scaleTruncated(int16_t(sample), scale)), expected);
    }

    void normalizeGain_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("maxPeak");
        QTest::addColumn<double>("expected");
        // The gain brings the peak to percent of 32768: 100 % of a 16384 peak gives 32768 / 16384
        // = 2.0, and a zero peak gives 1.0.
        QTest::newRow("100% of 16384") << 100 << 16384 << 2.0;
        QTest::newRow("50% of 16384") << 50 << 16384 << 1.0;
        QTest::newRow("silence") << 95 << 0 << 1.0;
        QTest::newRow("full scale") << 100 << 32768 << 1.0;
    }
    void normalizeGain()
    {
        QFETCH(int, percent);
        QFETCH(int, maxPeak);
        QFETCH(double, expected);
        QCOMPARE(EffectMath::normalizeGain(percent, maxPeak), expected);
    }

    void invert_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("expected");
        QTest::newRow("positive") << 1234 << -1234;
        QTest::newRow("negative") << -1 << 1;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("max") << 32767 << -32767;
        // -32768 has no positive int16_t counterpart, so inversion leaves it as it is, while 32767
        // maps to -32767.
        QTest::newRow("min stays") << -32768 << -32768;
    }
    void invert()
    {
        QFETCH(int, sample);
        QFETCH(int, expected);
        QCOMPARE(int(EffectMath::invert(int16_t(sample))), expected);
    }
};

QTEST_GUILESS_MAIN(tst_EffectMath)
#include "tst_EffectMath.moc"
