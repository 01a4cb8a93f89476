/*
 * Runs each effect (fade in and out, normalize, amplify, reverse and invert) through Twavefile's
 * entry points inside an EditFixture. Every resulting sample is checked against the EffectMath
 * arithmetic, which expectedSample recomputes here and, for float documents, expectedFloat
 * recomputes in double precision. Beyond the values, the slots check what the effects share: one
 * undo entry per run, the peak index kept equal to a rebuild, progress back at zero, undo
 * restoring a float store bit for bit, and a cancel leaving the document and its store as they
 * were. The noise generator and the float table drive the rounding, clipping and non-finite cases
 * through these paths.
 */
#include "EditFixture.h"
#include "core/EffectMath.h"
#include "document/EffectOperations.h"
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "SampleFrames.h"

#include <QFile>
#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>

using namespace SampleFrames;

// Registers std::vector<int16_t> with Qt's meta-type system, which QTest::addColumn and QFETCH
// need for the sample columns below.
Q_DECLARE_METATYPE(std::vector<int16_t>)

namespace {

// Concatenates `frames` copies of one interleaved frame; a zero or negative count gives an empty
// vector.
Samples repeatFrame(const Samples &frame, int frames)
{
    Samples out;
    for (int i = 0; i < frames; ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

// Full-scale noise with both extremes: every rounding and clipping case turns up.
Samples noise(int channels, int frames)
{
    Samples out(size_t(channels) * frames);
    uint32_t state = 12345;
    for (int16_t &sample : out) {
        // A linear congruential step from a fixed seed makes the noise identical on every run. The
        // top 16 bits of the state become the sample, because the low bits of such a generator
        // repeat quickly.
        state = state * 1664525u + 1013904223u;
        sample = int16_t(state >> 16);
    }
    // Both int16_t extremes are forced in, covering clipping, the -32768 inversion and the
    // full-scale peak. Writing indices 1 and 2 requires channels × frames to be at least 3.
    out[1] = -32768;
    out[2] = 32767;
    return out;
}

// Sample i of `in` (channels per frame) after the effect over frames [start, stop), by the
// per-sample arithmetic alone; rangePeak: the largest magnitude inside the range.
int16_t expectedSample(const QString &effect, const Samples &in, int channels, size_t i, int start,
                       int stop, int32_t rangePeak)
{
    // Frames outside [start, stop) come back unchanged. Inside the range the effect name picks the
    // formula, and any name not matched is treated as a fade out.
    const int frame = int(i / size_t(channels));
    if (frame < start || frame >= stop)
        return in[i];
    if (effect == "reverse")
        return in[size_t(start + stop - 1 - frame) * channels + i % channels];
    if (effect == "invert")
        return EffectMath::invert(in[i]);
    if (effect == "normalize")
        return EffectMath::scaleRounded(in[i], EffectMath::normalizeGain(95, rangePeak));
    if (effect == "amplify")
        return EffectMath::scaleTruncated(in[i], EffectMath::amplifyScale(150));
    const bool fadeIn = effect == "fadein";
    // Fade position and length are taken relative to the range, so the range's first frame always
    // has angle 0.
    return EffectMath::scaleRounded(in[i],
                                    EffectMath::fadeGain(fadeIn, frame - start, stop - start));
}

// The float table every float effect runs over: both zeros, values beyond full scale, the
// smallest subnormal, the 24-bit extremes, an infinity and a NaN (which no peak may take).
std::vector<float> floatTable()
{
    return {0.0f, -0.0f, 1.5f, -2.25f, std::numeric_limits<float>::denorm_min(),
            -std::numeric_limits<float>::denorm_min(), 8388607.0f / 8388608.0f, -1.0f,
            0.123456789f, 1e-30f, std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::quiet_NaN(), -8388608.0f / 8388608.0f, 3.0e-8f};
}

// Sample i of a float document after the effect over frames [start, stop), by the written-down
// double arithmetic: gains and curves in double, each result the nearest float.
float expectedFloat(const QString &effect, const std::vector<float> &in, int channels, size_t i,
                    int start, int stop)
{
    const int frame = int(i / size_t(channels));
    if (frame < start || frame >= stop)
        return in[i];
    if (effect == "reverse")
        return in[size_t(start + stop - 1 - frame) * channels + i % channels];
    // Negation flips the sign bit, so 0 and -0 trade places; the callers compare bit patterns,
    // which makes that difference count.
    if (effect == "invert")
        return -in[i];
    if (effect == "amplify")
        return float(double(in[i]) * 1.5);
    if (effect == "normalize") {
        // The peak is taken in double over the finite values of the range only, so infinity and
        // NaN never set the gain. Each result is then rounded once to float.
        double peak = 0;
        for (size_t k = size_t(start) * channels; k < size_t(stop) * channels; ++k)
            if (std::isfinite(in[k]))
                peak = std::max(peak, std::fabs(double(in[k])));
        return float(double(in[i]) * (0.95 / peak));
    }
    return float(double(in[i])
                 * EffectMath::fadeGain(effect == "fadein", frame - start, stop - start));
}

} // namespace

// Exact sample values after each effect, run through the document's entry points.
class tst_EffectOperations : public QObject {
    Q_OBJECT
private slots:
    void fade_data()
    {
        QTest::addColumn<bool>("fadeIn");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<Samples>("faded");  // the range's frames after the fade, stereo
        // Every frame is {10000, -10000}; gains sin/cos of 0, 22.5, 45, 67.5 degrees.
        QTest::newRow("in, 1 frame") << true << 5 << 6 << Samples{0, 0};
        QTest::newRow("out, 1 frame") << false << 5 << 6 << Samples{10000, -10000};
        QTest::newRow("in, 4 frames") << true << 0 << 4
                                      << Samples{0, 0, 3827, -3827, 7071, -7071, 9239, -9239};
        QTest::newRow("out, 4 frames") << false << 596 << 600
                                       << Samples{10000, -10000, 9239, -9239, 7071, -7071,
                                                  3827, -3827};
        // An empty range must still succeed and, like every other row, leave one undo entry.
        QTest::newRow("in, empty range") << true << 7 << 7 << Samples{};
    }
    void fade()
    {
        QFETCH(bool, fadeIn);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(Samples, faded);
        // 600 stereo frames of one pair, so the parts outside the range can be sliced straight
        // from the input.
        const Samples before = repeatFrame({10000, -10000}, 600);
        EditFixture f(2, before);
        QVERIFY(f.run([&](Twavefile &d) { fadeIn ? d.FadeIn(start, stop) : d.FadeOut(start, stop); }));
        // The expected store is the untouched head, then the faded frames, then the untouched
        // tail.
        QCOMPARE(f.samples(), join({slice(before, 2, 0, start), faded, slice(before, 2, stop, 600)}));
        // Each fade, the empty range included, must record exactly one undoable step.
        QCOMPARE(f.Doc.UndoStack.Names().size(), 1);
    }

    void normalize_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<Samples>("frame");
        QTest::addColumn<Samples>("expected");
        // 100 % of a 16384 peak is gain 2: 16384 becomes 32768 and clamps to 32767, and -3 becomes
        // -6.
        QTest::newRow("100% of a 16384 peak") << 100 << Samples{16384, -3, 5} << Samples{32767, -6, 10};
        QTest::newRow("50% of a 16384 peak") << 50 << Samples{16384, -3, 5} << Samples{16384, -3, 5};
        QTest::newRow("silence") << 95 << Samples{0, 0, 0} << Samples{0, 0, 0};
        // With a -32768 peak the gain is 0.95: -31129.6 → -31130, while the ties 9.5 → 10 and 28.5
        // → 28 go to the even neighbour.
        QTest::newRow("95% rounds half to even") << 95 << Samples{-32768, 10, 30}
                                                 << Samples{-31130, 10, 28};
    }
    void normalize()
    {
        QFETCH(int, percent);
        QFETCH(Samples, frame);
        QFETCH(Samples, expected);
        EditFixture f(3, repeatFrame(frame, 700));
        QVERIFY(f.run([&](Twavefile &d) { d.Normalize(percent); }));
        QCOMPARE(f.samples(), repeatFrame(expected, 700));
        // Progress must be back at 0 once the operation has ended.
        QCOMPARE(f.Doc.Progress.load(), 0);
    }

    void amplify_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<Samples>("frame");
        QTest::addColumn<Samples>("expected");
        // 200 % turns ±20000 into ±40000, which clamps to 32767 and -32768; 50 % truncates ±1.5
        // toward zero.
        QTest::newRow("200%") << 200 << Samples{20000, -20000, 3} << Samples{32767, -32768, 6};
        QTest::newRow("50%") << 50 << Samples{3, -3, 20000} << Samples{1, -1, 10000};
        QTest::newRow("101%") << 101 << Samples{100, -100, 1000} << Samples{100, -100, 1009};
    }
    void amplify()
    {
        QFETCH(int, percent);
        QFETCH(Samples, frame);
        QFETCH(Samples, expected);
        const Samples before = repeatFrame(frame, 600);
        EditFixture f(3, before);
        // Only frames 100..549 change. The 450 frames between them must equal the scaled frame,
        // and the rest must keep their input values.
        QVERIFY(f.run([&](Twavefile &d) { d.Amplify(percent, 100, 550); }));
        QCOMPARE(f.samples(), join({slice(before, 3, 0, 100), repeatFrame(expected, 450),
                                    slice(before, 3, 550, 600)}));
    }

    void reverseTwice()
    {
        const Samples before = ramp(6, 1000);
        EditFixture f(6, before);
        QVERIFY(f.run([](Twavefile &d) { d.Reverse(); }));
        const Samples reversed = f.samples();
        // Frame i must hold input frame 999 - i, with its channels in their original order.
        for (int i = 0; i < 1000; ++i)  // frame order reversed, channel order kept
            QCOMPARE(slice(reversed, 6, i, i + 1), slice(before, 6, 999 - i, 1000 - i));
        QVERIFY(f.run([](Twavefile &d) { d.Reverse(); }));
        // A second reverse restores the input exactly and adds its own undo entry, two in all.
        QCOMPARE(f.samples(), before);
        QCOMPARE(f.Doc.UndoStack.Names().size(), 2);
    }

    void invertTwice()
    {
        Samples before = ramp(6, 1000);
        // Indices 7 and 8 are channels 1 and 2 of frame 1 in the six-channel data.
        before[7] = -32768;
        before[8] = 32767;
        EditFixture f(6, before);
        QVERIFY(f.run([](Twavefile &d) { d.Invert(); }));
        const Samples inverted = f.samples();
        // -32768 has no int16_t opposite and stays as it is, so it is left out of the negation
        // check; inverting twice still restores it.
        QCOMPARE(inverted[7], int16_t(-32768));
        QCOMPARE(inverted[8], int16_t(-32767));
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != -32768)
                QCOMPARE(inverted[i], int16_t(-before[i]));
        QVERIFY(f.run([](Twavefile &d) { d.Invert(); }));
        QCOMPARE(f.samples(), before);
    }

    void indexFollowsTheNewSamples()
    {
        EditFixture f(1, repeatFrame({1000}, 1024));
        // MaxPeak reflects the data before the edit. Doubling 1000 must update MaxPeak and the
        // first index block's maximum, not only the samples.
        QCOMPARE(f.Doc.MaxPeak, 1000);
        QVERIFY(f.run([](Twavefile &d) { d.Amplify(200, 0, 1024); }));
        QCOMPARE(f.Doc.MaxPeak, 2000);
        QCOMPARE(f.Doc.Index.front().Max, int16_t(2000));
    }

    // Over many blocks on several threads, each effect gives exactly what the per-sample
    // arithmetic gives, and the index it builds while writing equals a rebuild from the store.
    void matchesPerSampleArithmetic_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::newRow("fade in, stereo, unaligned range") << "fadein" << 2 << 1000 << 150001;
        QTest::newRow("fade out, 3 channels, from 0") << "fadeout" << 3 << 0 << 140000;
        QTest::newRow("fade out, mono, to the end") << "fadeout" << 1 << 700 << 200003;
        // Gains of sin 30° and cos 60° (0.5 give or take an ulp): odd samples land next to a
        // rounding tie, where the exact gain decides.
        QTest::newRow("fade in, 8 channels, 6 frames") << "fadein" << 8 << 100 << 106;
        QTest::newRow("fade out, 8 channels, 3 frames") << "fadeout" << 8 << 5 << 8;
        QTest::newRow("fade in, stereo, 6 frames") << "fadein" << 2 << 100 << 106;
        QTest::newRow("amplify, 6 channels, unaligned") << "amplify" << 6 << 511 << 139999;
        QTest::newRow("amplify, stereo, within one block") << "amplify" << 2 << 1030 << 1500;
        // Stop 0: the whole-document entry point.
        QTest::newRow("normalize, mono") << "normalize" << 1 << 0 << 0;
        QTest::newRow("normalize, 5 channels, range") << "normalize" << 5 << 333 << 170001;
        QTest::newRow("reverse, stereo") << "reverse" << 2 << 0 << 0;
        QTest::newRow("reverse, 3 channels, range") << "reverse" << 3 << 1 << 199000;
        QTest::newRow("invert, 8 channels") << "invert" << 8 << 0 << 0;
        QTest::newRow("invert, stereo, range") << "invert" << 2 << 65537 << 131071;
    }
    void matchesPerSampleArithmetic()
    {
        QFETCH(QString, effect);
        QFETCH(int, channels);
        QFETCH(int, start);
        QFETCH(int, stop);
        // An odd frame count spanning many index blocks, so ranges that run to the end stop off a
        // block boundary.
        const int frames = 200003;
        const Samples before = noise(channels, frames);
        EditFixture f(channels, before);
        // Stop 0 selects the whole-document entry point. The range is then widened to every frame
        // so the expected values cover it.
        const bool whole = stop == 0;
        if (whole)
            stop = frames;
        int32_t rangePeak = 0;
        // The range peak is kept in int32_t so that |-32768| = 32768 fits.
        for (size_t i = size_t(start) * channels; i < size_t(stop) * channels; ++i)
            rangePeak = std::max(rangePeak, std::abs(int32_t(before[i])));
        // Normalize, reverse and invert have whole-document overloads, which the stop-0 rows
        // reach; fades and amplify always take the range.
        QVERIFY(f.run([&](Twavefile &d) {
            if (effect == "fadein")
                d.FadeIn(start, stop);
            else if (effect == "fadeout")
                d.FadeOut(start, stop);
            else if (effect == "amplify")
                d.Amplify(150, start, stop);
            else if (effect == "normalize")
                whole ? d.Normalize(95) : d.Normalize(95, start, stop);
            else if (effect == "reverse")
                whole ? d.Reverse() : d.Reverse(start, stop);
            else
                whole ? d.Invert() : d.Invert(start, stop);
        }));
        const Samples after = f.samples();
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i) {
            const int16_t expected
                = expectedSample(effect, before, channels, i, start, stop, rangePeak);
            // A per-sample check that stops at the first mismatch names its index and both values
            // instead of dumping two 200003-frame vectors.
            if (after[i] != expected)
                QFAIL(qPrintable(QStringLiteral("sample %1: %2, expected %3")
                                     .arg(i).arg(after[i]).arg(expected)));
        }
        // The peak index built while writing must equal one rebuilt from the stored samples.
        QVERIFY(f.indexMatchesRebuild());
    }

    // A range changes only its frames; normalize measures the peak inside the range alone.
    // The document is 1500 mono frames: 100 everywhere, 4000 at frame 1200 (outside every range).
    void rangedEffects_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<Samples>("expected");  // the range's frames afterwards
        // The normalize rows work out as: short range, 1 × 3276.8 → 3277, 3 × 3276.8 = 9830.4 →
        // 9830, 5 → 16384. Across blocks, 5 + 1085 = 1090 frames, which is 10..1100; 2 × 163.84 =
        // 327.68 → 328, 4 × 163.84 = 655.36 → 655, and 100 → 16384.
        const Samples ramp5{1, 2, 3, 4, 5};
        QTest::newRow("reverse") << "reverse" << 10 << 15 << Samples{5, 4, 3, 2, 1};
        QTest::newRow("invert") << "invert" << 10 << 15 << Samples{-1, -2, -3, -4, -5};
        // Peak 5 in the range: 50 % of full scale is 16384, gain 3276.8.
        QTest::newRow("normalize, short range")
            << "normalize50" << 10 << 15 << Samples{3277, 6554, 9830, 13107, 16384};
        // Spans a whole index block (512..1023) and partial ones at both ends; peak 100, gain 163.84.
        QTest::newRow("normalize, across blocks")
            << "normalize50" << 10 << 1100 << join({Samples{164, 328, 492, 655, 819},
                                                   repeatFrame({16384}, 1085)});
    }
    void rangedEffects()
    {
        QFETCH(QString, effect);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(Samples, expected);
        Samples before = repeatFrame({100}, 1500);
        // Frames 10..14 hold 1..5, so the short ranges see a peak of 5 and a reverse is visible.
        for (int i = 0; i < 5; ++i)
            before[size_t(10 + i)] = int16_t(i + 1);
        // If normalize measured beyond its range, this 4000 would lower the gain and every
        // expected value in the normalize rows would change.
        before[1200] = 4000;
        EditFixture f(1, before);
        QVERIFY(f.run([&](Twavefile &d) {
            // Any effect name other than reverse and invert runs Normalize at 50 %.
            if (effect == QLatin1String("reverse"))
                d.Reverse(start, stop);
            else if (effect == QLatin1String("invert"))
                d.Invert(start, stop);
            else
                d.Normalize(50, start, stop);
        }));
        QCOMPARE(f.samples(), join({slice(before, 1, 0, start), expected, slice(before, 1, stop, 1500)}));
        QVERIFY(f.indexMatchesRebuild());
    }

    void cancelledEffectLeavesDocument()
    {
        const Samples before = ramp(2, 5000);
        EditFixture f(2, before);
        const QString store = f.Doc.StoreName;
        // The cancel flag is set before the call. Reverse is called on EffectOperations directly,
        // so its EngineError reaches QVERIFY_THROWS_EXCEPTION here.
        f.Doc.CancelRequested = true;
        QVERIFY_THROWS_EXCEPTION(EngineError, EffectOperations::Reverse(f.Doc));
        QCOMPARE(f.Doc.ErrorText, QStringLiteral("Operation cancelled by user"));
        // The store name, the samples and a single file in the fixture show that no replacement
        // store was left behind; the document must still be Ready.
        QCOMPARE(f.Doc.StoreName, store);
        QCOMPARE(f.samples(), before);
        QCOMPARE(f.files().size(), 1);
        QVERIFY(f.Doc.Ready);
    }
    // Each effect on a float document gives, bit for bit, its double arithmetic.
    void floatEffects_data()
    {
        QTest::addColumn<QString>("effect");
        for (const char *effect : {"fadein", "fadeout", "normalize", "amplify", "invert", "reverse"})
            QTest::newRow(effect) << QString::fromLatin1(effect);
    }
    void floatEffects()
    {
        QFETCH(QString, effect);
        const std::vector<float> table = floatTable();
        std::vector<float> before;
        // Every third value keeps its table value and the others are scaled by 0.75. With 14 table
        // entries, each value appears in both forms.
        for (int i = 0; i < 2 * 1500; ++i)  // stereo; the range spans several index blocks
            before.push_back(table[size_t(i) % table.size()] * (i % 3 == 0 ? 1.0f : 0.75f));
        EditFixture f(2, before);
        QVERIFY(f.Doc.Kind().isFloat());
        const int start = 37;
        // Both ends lie off multiples of 512, so the range starts and ends inside index blocks.
        const int stop = 1460;
        QVERIFY(f.run([&](Twavefile &d) {
            if (effect == "fadein") d.FadeIn(start, stop);
            else if (effect == "fadeout") d.FadeOut(start, stop);
            else if (effect == "normalize") d.Normalize(95, start, stop);
            else if (effect == "amplify") d.Amplify(150, start, stop);
            else if (effect == "invert") d.Invert(start, stop);
            else d.Reverse(start, stop);
        }));
        std::vector<float> expected(before.size());
        for (size_t i = 0; i < before.size(); ++i)
            expected[i] = expectedFloat(effect, before, 2, i, start, stop);
        const std::vector<float> after = f.floatSamples();
        QCOMPARE(after.size(), expected.size());
        // memcmp compares bit patterns: the sign of zero, subnormals and NaN must match exactly,
        // where == would treat NaN as unequal and -0 as 0.
        for (size_t i = 0; i < after.size(); ++i)
            QVERIFY2(std::memcmp(&after[i], &expected[i], 4) == 0,
                     qPrintable(QStringLiteral("sample %1: %2, expected %3")
                                    .arg(i).arg(double(after[i]), 0, 'g', 17)
                                    .arg(double(expected[i]), 0, 'g', 17)));
        QVERIFY(f.indexMatchesRebuild());
        QVERIFY(f.Doc.Kind().isFloat());
        // Undo brings back the float store as it was.
        f.Doc.Undo();
        // The undo may finish after Undo returns, so QTRY_VERIFY keeps polling until the document
        // is Ready and no longer Busy.
        QTRY_VERIFY(f.Doc.Ready && !f.Doc.Busy);
        QCOMPARE(f.floatSamples().size(), before.size());
        QVERIFY(std::memcmp(f.floatSamples().data(), before.data(), before.size() * 4) == 0);
    }

    // Normalize reads only the blocks whose rounded index entry may hold the peak: the exact
    // float peak is still found when several blocks round alike, when the clip makes the top
    // entries differ by one, and in a range that starts and ends inside blocks.
    void floatNormalizeFindsTheExactPeak_data()
    {
        QTest::addColumn<QVector<int>>("frames");   // where the values below go
        QTest::addColumn<QVector<float>>("values");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<float>("peak");
        constexpr float Inf = std::numeric_limits<float>::infinity();
        const float nan = std::numeric_limits<float>::quiet_NaN();
        QTest::newRow("two blocks round alike")
            << QVector<int>{612, 2860} << QVector<float>{0.500005f, 0.50001f} << 0 << 4096
            << 0.50001f;
        QTest::newRow("clipped entries one apart")
            << QVector<int>{10, 2100} << QVector<float>{-1.00001f, 1.00002f} << 0 << 4096
            << 1.00002f;
        // 0.9 at frame 650 lies before the range 700..3500, so the peak must be 0.6, neither 0.9
        // nor the close 0.59999.
        QTest::newRow("range inside blocks")
            << QVector<int>{650, 1700, 3400} << QVector<float>{0.9f, 0.59999f, 0.6f} << 700 << 3500
            << 0.6f;
        QTest::newRow("infinity and NaN are no peak")
            << QVector<int>{1030, 1031, 3000} << QVector<float>{Inf, nan, 0.7f} << 0 << 4096
            << 0.7f;
    }
    void floatNormalizeFindsTheExactPeak()
    {
        QFETCH(QVector<int>, frames);
        QFETCH(QVector<float>, values);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(float, peak);
        std::vector<float> before(4096);
        // The 0.3 × sin background stays below 0.3, so only the planted values compete for the
        // peak.
        for (size_t i = 0; i < before.size(); ++i)
            before[i] = float(0.3 * std::sin(double(i) * 0.05));
        for (int k = 0; k < frames.size(); ++k)
            before[size_t(frames[k])] = values[k];
        EditFixture f(1, before);
        QVERIFY(f.Doc.Kind().isFloat());
        QVERIFY(f.run([&](Twavefile &d) { d.Normalize(100, start, stop); }));
        const std::vector<float> after = f.floatSamples();
        const double gain = 1.0 / double(peak);
        for (size_t i = 0; i < before.size(); ++i) {
            const bool inside = int(i) >= start && int(i) < stop;
            // Inside the range each sample is scaled by 1 / peak in double and rounded once to
            // float; outside, the bits must be unchanged.
            const float want = inside ? float(double(before[i]) * gain) : before[i];
            QVERIFY2(std::memcmp(&after[i], &want, 4) == 0, qPrintable(QString::number(i)));
        }
    }

    // A float peak above full scale is normalised down; infinities and NaN are no peak.
    void floatNormalizeBringsPeakDown()
    {
        EditFixture f(1, std::vector<float>{0.5f, -3.0f, std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::quiet_NaN(), 1.25f});
        // The finite peak is |-3| = 3, so the gain is 1/3: -3 → -1 and 0.5 → about 0.1667, while
        // infinity and NaN pass through unchanged.
        QVERIFY(f.run([](Twavefile &d) { d.Normalize(100); }));
        const std::vector<float> after = f.floatSamples();
        QCOMPARE(after[0], float(0.5 * (1.0 / 3.0)));
        QCOMPARE(after[1], -1.0f);
        QVERIFY(std::isinf(after[2]));
        QVERIFY(std::isnan(after[3]));
        QCOMPARE(after[4], float(1.25 * (1.0 / 3.0)));
    }
};

QTEST_MAIN(tst_EffectOperations)
#include "tst_EffectOperations.moc"
