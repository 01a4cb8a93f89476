#include "EditFixture.h"
#include "EffectOperations.h"
#include "EngineError.h"
#include "LargeFile.h"
#include "SampleFrames.h"

#include <QFile>
#include <QTest>

using namespace SampleFrames;

Q_DECLARE_METATYPE(std::vector<int16_t>)

namespace {

Samples repeatFrame(const Samples &frame, int frames)
{
    Samples out;
    for (int i = 0; i < frames; ++i)
        out.insert(out.end(), frame.begin(), frame.end());
    return out;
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
        QTest::newRow("in, empty range") << true << 7 << 7 << Samples{};
    }
    void fade()
    {
        QFETCH(bool, fadeIn);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(Samples, faded);
        const Samples before = repeatFrame({10000, -10000}, 600);
        EditFixture f(2, before);
        QVERIFY(f.run([&](Twavefile &d) { fadeIn ? d.FadeIn(start, stop) : d.FadeOut(start, stop); }));
        QCOMPARE(f.samples(), join({slice(before, 2, 0, start), faded, slice(before, 2, stop, 600)}));
        QCOMPARE(f.Doc.UndoStack.Names().size(), 1);
    }

    void normalize_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<Samples>("frame");
        QTest::addColumn<Samples>("expected");
        QTest::newRow("100% of a 16384 peak") << 100 << Samples{16384, -3, 5} << Samples{32767, -6, 10};
        QTest::newRow("50% of a 16384 peak") << 50 << Samples{16384, -3, 5} << Samples{16384, -3, 5};
        QTest::newRow("silence") << 95 << Samples{0, 0, 0} << Samples{0, 0, 0};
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
        QCOMPARE(f.Doc.Progress.load(), 0);
    }

    void amplify_data()
    {
        QTest::addColumn<int>("percent");
        QTest::addColumn<Samples>("frame");
        QTest::addColumn<Samples>("expected");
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
        for (int i = 0; i < 1000; ++i)  // frame order reversed, channel order kept
            QCOMPARE(slice(reversed, 6, i, i + 1), slice(before, 6, 999 - i, 1000 - i));
        QVERIFY(f.run([](Twavefile &d) { d.Reverse(); }));
        QCOMPARE(f.samples(), before);
        QCOMPARE(f.Doc.UndoStack.Names().size(), 2);
    }

    void invertTwice()
    {
        Samples before = ramp(6, 1000);
        before[7] = -32768;
        before[8] = 32767;
        EditFixture f(6, before);
        QVERIFY(f.run([](Twavefile &d) { d.Invert(); }));
        const Samples inverted = f.samples();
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
        QCOMPARE(f.Doc.MaxPeak, 1000);
        QVERIFY(f.run([](Twavefile &d) { d.Amplify(200, 0, 1024); }));
        QCOMPARE(f.Doc.MaxPeak, 2000);
        QCOMPARE(f.Doc.Index.front().Max, int16_t(2000));
    }

    // A range changes only its frames; normalize measures the peak inside the range alone.
    // The document is 1500 mono frames: 100 everywhere, 4000 at frame 1200 (outside every range).
    void rangedEffects_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<Samples>("expected");  // the range's frames afterwards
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
        for (int i = 0; i < 5; ++i)
            before[size_t(10 + i)] = int16_t(i + 1);
        before[1200] = 4000;
        EditFixture f(1, before);
        QVERIFY(f.run([&](Twavefile &d) {
            if (effect == QLatin1String("reverse"))
                d.Reverse(start, stop);
            else if (effect == QLatin1String("invert"))
                d.Invert(start, stop);
            else
                d.Normalize(50, start, stop);
        }));
        QCOMPARE(f.samples(), join({slice(before, 1, 0, start), expected, slice(before, 1, stop, 1500)}));
    }

    void cancelledEffectLeavesDocument()
    {
        const Samples before = ramp(2, 5000);
        EditFixture f(2, before);
        const QString store = f.Doc.StoreName;
        f.Doc.CancelRequested = true;
        QVERIFY_THROWS_EXCEPTION(EngineError, EffectOperations::Reverse(f.Doc));
        QCOMPARE(f.Doc.ErrorText, QStringLiteral("Operation cancelled by user"));
        QCOMPARE(f.Doc.StoreName, store);
        QCOMPARE(f.samples(), before);
        QCOMPARE(f.files().size(), 1);
        QVERIFY(f.Doc.Ready);
    }
};

QTEST_MAIN(tst_EffectOperations)
#include "tst_EffectOperations.moc"
