// Where the lanes lie and where a sample value falls in its lane.
#include "view/LaneLayout.h"

#include <QtTest>
#include <cmath>

class tst_LaneLayout : public QObject {
    Q_OBJECT
private slots:
    void lanes_data();
    void lanes();
    void valuePlacement();
    void valueRoundingAsLongDouble_data();
    void valueRoundingAsLongDouble();
};

void tst_LaneLayout::lanes_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<QList<int>>("centres");
    QTest::addColumn<QList<int>>("boundaries");
    QTest::addColumn<int>("offset");
    // H' = 230: 57.5 and 172.5 go to the even neighbour.
    QTest::newRow("2 lanes, 250 high") << 250 << 2 << QList<int>{78, 192} << QList<int>{135} << 38;
    QTest::newRow("1 lane, 250 high") << 250 << 1 << QList<int>{135} << QList<int>{} << 77;
    QTest::newRow("6 lanes, 500 high")
        << 500 << 6 << QList<int>{60, 140, 220, 300, 380, 460} << QList<int>{100, 180, 260, 340, 420}
        << 27;
    // With a height below the 20-row ruler, the layout still returns centres at row 20 or just
    // below it, and a zero offset.
    QTest::newRow("no room below the ruler") << 10 << 2 << QList<int>{20, 21} << QList<int>{20} << 0;
}

void tst_LaneLayout::lanes()
{
    QFETCH(int, height);
    QFETCH(int, lanes);
    QFETCH(QList<int>, centres);
    QFETCH(QList<int>, boundaries);
    QFETCH(int, offset);
    // The 20 is the ruler height, the same value subtracted to get H' in the rows above.
    const TLaneLayout layout(height, 20, lanes);
    for (int i = 0; i < centres.size(); ++i)
        QCOMPARE(layout.Center(i), centres[i]);
    for (int i = 0; i < boundaries.size(); ++i)
        QCOMPARE(layout.Boundary(i), boundaries[i]);
    // The offset is about a third of a lane: 230 / 2 / 3 = 38.3 gives 38, and 480 / 6 / 3 = 26.7
    // gives 27.
    QCOMPARE(layout.Offset(), offset);
}

void tst_LaneLayout::valuePlacement()
{
    const TLaneLayout layout(250, 20, 2);
    // Full scale falls on the "0db" lines, silence on the centre.
    QCOMPARE(layout.ValueY(78, 32767), 78 - 38);
    QCOMPARE(layout.ValueY(78, -32768), 78 + 38);
    QCOMPARE(layout.ValueY(78, 0), 78);
    // Half scale gives half the offset: 16384 * 38.3 / 32768 = 19.2, which rounds to 19.
    QCOMPARE(layout.ValueY(192, 16384), 192 - 19);
}

void tst_LaneLayout::valueRoundingAsLongDouble_data()
{
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lanes");
    QTest::newRow("250, stereo") << 250 << 2;
    QTest::newRow("1080, stereo") << 1080 << 2;
    QTest::newRow("1080, six lanes") << 1080 << 6;
    QTest::newRow("333, three lanes") << 333 << 3;
    // Here H' = 768, so q is exactly 128 and values such as 64 fall on exact halves, which tests
    // that halves round to even.
    QTest::newRow("788, mono: a divisor of 128, exact halves") << 788 << 1;
}

// Every sample value lands on the row the long double division rounds it to, halves to even.
void tst_LaneLayout::valueRoundingAsLongDouble()
{
    QFETCH(int, height);
    QFETCH(int, lanes);
    const TLaneLayout layout(height, 20, lanes);
    // q is the number of sample units per row, 32768 divided by the exact offset H' / (3 * lanes);
    // for 250 and stereo it is 32768 * 6 / 230, about 854.8.
    const long double q = 32768.0L / (height - 20) * 3 * lanes;
    // Every one of the 65536 sample values is checked, not a sample of them.
    for (int v = -32768; v <= 32767; ++v) {
        // nearbyintl in the default rounding mode sends halves to the even neighbour; row 100 is
        // an arbitrary centre, and the value is subtracted because positive samples are drawn
        // above it.
        const int expected = 100 - int(std::nearbyintl(v / q));
        if (layout.ValueY(100, v) != expected)
            QFAIL(qPrintable(QStringLiteral("value %1: row %2, expected %3")
                                 .arg(v).arg(layout.ValueY(100, v)).arg(expected)));
    }
}

QTEST_APPLESS_MAIN(tst_LaneLayout)
#include "tst_LaneLayout.moc"
