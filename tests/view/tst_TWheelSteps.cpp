// Wheel angle deltas summed into whole notches: a high-resolution wheel or a touchpad flick
// moves as far as the notches it adds up to.
#include "view/WheelSteps.h"

#include <QTest>

class tst_TWheelSteps : public QObject {
    Q_OBJECT
private slots:
    void steps_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QList<int>>("steps");  // after each delta
        QTest::newRow("classic notches") << QList<int>{120, 120, -120} << QList<int>{1, 1, -1};
        QTest::newRow("fine deltas add up")
            << QList<int>{15, 15, 15, 15, 15, 15, 15, 15, 15} << QList<int>{0, 0, 0, 0, 0, 0, 0, 1, 0};
        QTest::newRow("one flick of many events")
            << QList<int>{40, 40, 40, 40, 40, 40} << QList<int>{0, 0, 1, 0, 0, 1};
        QTest::newRow("big delta is several steps") << QList<int>{360} << QList<int>{3};
        QTest::newRow("turning back drops the rest") << QList<int>{100, -100, -20} << QList<int>{0, 0, -1};
    }
    void steps()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(QList<int>, steps);
        TWheelSteps wheel;
        for (qsizetype i = 0; i < deltas.size(); ++i)
            QCOMPARE(wheel.add(deltas[i]), steps[i]);
    }
};

QTEST_MAIN(tst_TWheelSteps)
#include "tst_TWheelSteps.moc"
