// The position and duration texts of the main window.
#include "app/TimeFormat.h"

#include <QTest>

class TestTimeFormat : public QObject {
    Q_OBJECT
private slots:
    void formatMs_data()
    {
        QTest::addColumn<uint>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0u << "000:00.000";
        QTest::newRow("minute and a bit") << 83456u << "001:23.456";
        // The minutes field has three digits and widens when more are needed: 60000000 ms is 1000
        // minutes.
        QTest::newRow("999 minutes") << 59999999u << "999:59.999";
        QTest::newRow("beyond three digits") << 60000000u << "1000:00.000";
        // The largest uint, 4294967295 ms, is 71582 min 47.295 s, and it still parses back without
        // overflow.
        QTest::newRow("largest") << 4294967295u << "71582:47.295";
    }
    void formatMs()
    {
        QFETCH(uint, ms);
        QFETCH(QString, text);
        QCOMPARE(FormatMs(ms), text);
        // Every formatted text must parse back to the same millisecond count.
        QCOMPARE(ParseMs(text), std::optional<uint32_t>(ms));
    }

    void parseMs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("ms"); // -1: not a valid text
        // Seconds above 59 are accepted: 75 s gives 75000 ms.
        QTest::newRow("seconds above 59") << "000:75.000" << 75000LL;
        // Parts need no padding. The milliseconds are a count, not a fraction, so 1:2.3 is 60000 +
        // 2000 + 3 = 62003.
        QTest::newRow("short parts") << "1:2.3" << 62003LL;
        QTest::newRow("second point stays in ms") << "0:1.2.3" << -1LL;
        QTest::newRow("empty minutes") << ":01.000" << -1LL;
        QTest::newRow("empty ms") << "000:01." << -1LL;
        QTest::newRow("no colon") << "01.000" << -1LL;
        QTest::newRow("no point") << "000:01" << -1LL;
        QTest::newRow("letters") << "00a:01.000" << -1LL;
        QTest::newRow("blank inside") << "000: 1.000" << -1LL;
    }
    void parseMs()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, ms);
        const auto parsed = ParseMs(text);
        // A negative expected value marks text that must not parse.
        if (ms < 0)
            QVERIFY(!parsed);
        else
            QCOMPARE(qlonglong(parsed.value_or(0)), ms);
    }
};

QTEST_APPLESS_MAIN(TestTimeFormat)
#include "tst_TimeFormat.moc"
