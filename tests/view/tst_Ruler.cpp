// Where the ruler's labelled ticks go and what they read.
#include "view/Ruler.h"

#include <QtTest>

// Each slot with a _data twin runs once for every row that twin adds. The others trace single
// cases through the static TRuler functions.
class tst_Ruler : public QObject {
    Q_OBJECT
private slots:
    void timeStep_data();
    void timeStep();
    void timeLabel_data();
    void timeLabel();
    void timeWorkedExample();
    void timeStartsBeforeTheWindow();
    void timeNarrowAreaShowsOneLabel();
    void frameMarks_data();
    void frameMarks();
    void frameStartsBeforeTheWindow();
};

void tst_Ruler::timeStep_data()
{
    QTest::addColumn<double>("span");
    QTest::addColumn<qint64>("step");
    // The rows pin the step, in milliseconds, chosen for a visible span. A span at or under 60 ms
    // still gets the 10 ms step, and both rows around 30 min come out at 300000.
    QTest::newRow("10 s") << 10000.0 << qint64(1500);
    QTest::newRow("60 ms") << 60.0 << qint64(10);
    QTest::newRow("under 60 ms") << 12.0 << qint64(10);
    QTest::newRow("1 s") << 1000.0 << qint64(150);
    QTest::newRow("30 min, base 60") << 1800000.0 << qint64(300000);
    QTest::newRow("a little over 30 min, base 300") << 1800006.0 << qint64(300000);
    QTest::newRow("6 min 6 s, base 60") << 366000.0 << qint64(60000);
    QTest::newRow("2 h") << 7200000.0 << qint64(1200000);
}

void tst_Ruler::timeStep()
{
    QFETCH(double, span);
    QFETCH(qint64, step);
    QCOMPARE(TRuler::TimeStep(span), step);
}

void tst_Ruler::timeLabel_data()
{
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<QString>("label");
    // Labels read minutes, seconds and hundredths. The hundredths are cut, not rounded (5 ms gives
    // .00 and 995 ms gives .99), and the minutes run past 60 with no hour field.
    QTest::newRow("zero") << qint64(0) << "0:00.00";
    QTest::newRow("5 ms") << qint64(5) << "0:00.00";
    QTest::newRow("50 ms") << qint64(50) << "0:00.05";
    QTest::newRow("995 ms") << qint64(995) << "0:00.99";
    QTest::newRow("1:05.25") << qint64(65250) << "1:05.25";
    QTest::newRow("61:40.50") << qint64(3700500) << "61:40.50";
}

void tst_Ruler::timeLabel()
{
    QFETCH(qint64, ms);
    QFETCH(QString, label);
    QCOMPARE(TRuler::TimeLabel(ms), label);
}

void tst_Ruler::timeWorkedExample()
{
    // 10 s at 44.1 kHz over 670 columns.
    const TRulerMarks marks = TRuler::TimeMarks(0, 441000, 44100, 670);
    // 441000 frames at 44100 Hz is 10 s. A 1500 ms step over 10000 ms in 670 columns is 100.5 px,
    // which comes out as 100.
    QCOMPARE(marks.Step, qint64(1500));
    QCOMPARE(marks.StepPx, 100);
    QCOMPARE(marks.Minor, 10.0);
    // Ticks at 0, 1.5, … 9 s make seven. The next one, 10.5 s, lies past the end of the span.
    QCOMPARE(int(marks.Ticks.size()), 7);
    const QStringList labels{"0:00.00", "0:01.50", "0:03.00", "0:04.50",
                             "0:06.00", "0:07.50", "0:09.00"};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(marks.Ticks[i].X, 100 * i);
        QCOMPARE(marks.Ticks[i].Label, labels[i]);
    }
}

void tst_Ruler::timeStartsBeforeTheWindow()
{
    // 10 s from 2.2 s: the first tick (1.5 s) lies left of column 0.
    const TRulerMarks marks = TRuler::TimeMarks(97020, 538020, 44100, 670);
    QCOMPARE(marks.Ticks.front().Label, QStringLiteral("0:01.50"));
    QCOMPARE(marks.Ticks.front().X, -46);   // trunc(-700 / 14.925)
    // The marks end with the last tick still inside the 670 columns; one step more would reach or
    // pass the edge.
    QVERIFY(marks.Ticks.back().X < 670);
    QVERIFY(marks.Ticks.back().X + marks.StepPx >= 670);
}

void tst_Ruler::timeNarrowAreaShowsOneLabel()
{
    const TRulerMarks marks = TRuler::TimeMarks(0, 441000, 44100, 3);
    // With 3 columns the step rounds to 0 px, yet one label is still given. A rate of zero or a
    // width of zero gives no ticks at all.
    QCOMPARE(marks.StepPx, 0);
    QCOMPARE(int(marks.Ticks.size()), 1);
    QVERIFY(TRuler::TimeMarks(0, 441000, 0, 670).Ticks.empty());
    QVERIFY(TRuler::TimeMarks(0, 441000, 44100, 0).Ticks.empty());
}

void tst_Ruler::frameMarks_data()
{
    QTest::addColumn<uint>("length");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("lastLabel");
    // Each length also fixes the step. The first tick sits at column 0 labelled 0, the last is
    // labelled with the length itself, and the ticks lie StepPx apart. For example, 1000 frames
    // with a 200-frame step gives six ticks, at 0 through 1000.
    QTest::newRow("1000 frames: no multiple of 500 fits") << 1000u << qint64(200) << 6 << "1000";
    QTest::newRow("100000 frames: unit 5000") << 100000u << qint64(20000) << 6 << "100000";
    QTest::newRow("10000 frames: unit 500") << 10000u << qint64(2000) << 6 << "10000";
    QTest::newRow("4 frames: step 1") << 4u << qint64(1) << 5 << "4";
}

void tst_Ruler::frameMarks()
{
    QFETCH(uint, length);
    QFETCH(qint64, step);
    QFETCH(int, ticks);
    QFETCH(QString, lastLabel);
    QCOMPARE(TRuler::FrameStep(length), step);
    const TRulerMarks marks = TRuler::FrameMarks(0, length, 670);
    QCOMPARE(int(marks.Ticks.size()), ticks);
    QCOMPARE(marks.Ticks.front().X, 0);
    QCOMPARE(marks.Ticks.front().Label, QStringLiteral("0"));
    QCOMPARE(marks.Ticks.back().Label, lastLabel);
    QCOMPARE(marks.Ticks[1].X, marks.StepPx);
}

void tst_Ruler::frameStartsBeforeTheWindow()
{
    // 1000 frames from 350: ticks at 200, 400, ... the first left of the window.
    const TRulerMarks marks = TRuler::FrameMarks(350, 1000, 670);
    QCOMPARE(marks.Ticks.front().Label, QStringLiteral("200"));
    QCOMPARE(marks.Ticks.front().X, -100);   // trunc(-150 / 1.4925)
    QCOMPARE(marks.StepPx, 134);
}

QTEST_APPLESS_MAIN(tst_Ruler)
#include "tst_Ruler.moc"
