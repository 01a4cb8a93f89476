// The tab-separated label text: reading what other tools write, writing it back, and refusing
// malformed lines by number.
#include "core/EngineError.h"
#include "audio/LabelText.h"

#include <QTest>

class tst_LabelText : public QObject {
    Q_OBJECT
private slots:
    void roundTrip()
    {
        const QByteArray text = "0.000000\t0.000000\tStart\n"
                                "1.500000\t3.250000\tVerse \xc3\xa4\n"
                                "10.000000\t10.000000\tEnd\n";
        const TMarkerList list = TLabelText::Parse(text, 48000);
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.At(1).Start, 72000);
        QCOMPARE(list.At(1).End, 156000);
        QCOMPARE(list.At(1).Name, QString::fromUtf8("Verse \xc3\xa4"));
        QVERIFY(!list.At(2).IsRegion());
        QCOMPARE(TLabelText::Format(list, 48000), text);
    }

    void readsOtherToolsLines()
    {
        // CRLF, a frequency line of a spectral label, blank lines, a name with tabs.
        const QByteArray text = "1\t2\tone\r\n\\\t100.0\t2000.0\r\n\r\n3.5\t3.5\ta\tb\r\n";
        const TMarkerList list = TLabelText::Parse(text, 1000);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.At(0), (TMarker{1000, 2000, QStringLiteral("one")}));
        QCOMPARE(list.At(1), (TMarker{3500, 3500, QStringLiteral("a\tb")}));
        QCOMPARE(TLabelText::Format(list, 1000).split('\n').at(1), QByteArray("3.500000\t3.500000\ta b"));
    }

    void refusesMalformedLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        QTest::newRow("no tabs") << QByteArray("1 2 name\n") << 1;
        QTest::newRow("one tab") << QByteArray("1\t2\tok\n1\tname\n") << 2;
        QTest::newRow("not a number") << QByteArray("\n\nx\t2\tname\n") << 3;
        QTest::newRow("end before start") << QByteArray("5\t2\tname\n") << 1;
        QTest::newRow("negative") << QByteArray("-1\t2\tname\n") << 1;
        QTest::newRow("not finite") << QByteArray("inf\tinf\tname\n") << 1;
    }
    void refusesMalformedLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        try {
            TLabelText::Parse(text, 44100);
            QFAIL("accepted");
        } catch (const EngineError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Line %1 of the label file is not START<tab>END<tab>NAME.").arg(line));
        }
    }
};

QTEST_GUILESS_MAIN(tst_LabelText)
#include "tst_LabelText.moc"
