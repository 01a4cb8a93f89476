// TValueAnnouncer: changes reach assistive technology at once while stopped and at most once a
// second while playback moves the cursor, with the place it stopped at sent at once.
#include "view/ValueAnnouncer.h"

#include <QtTest>

class tst_ValueAnnouncer : public QObject {
    Q_OBJECT
private slots:
    // While playback moves the cursor a screen reader hears it once a second, and where it
    // stopped.
    void throttledWhilePlaying()
    {
        int sent = 0;
        int64_t now = 0;
        TValueAnnouncer announcer([&] { ++sent; });
        announcer.Clock = [&] { return now; };
        announcer.Changed(false);
        QCOMPARE(sent, 1);
        for (int i = 1; i <= 24; ++i) {
            now = i * 40;
            announcer.Changed(true);
        }
        QCOMPARE(sent, 1);  // under a second since the last
        QVERIFY(announcer.Pending());
        now = 1000;
        announcer.Changed(true);
        QCOMPARE(sent, 2);
        now = 1040;
        announcer.Changed(true);
        announcer.Flush();  // stopped
        QCOMPARE(sent, 3);
        QVERIFY(!announcer.Pending());
        announcer.Changed(false);  // a key while stopped: at once
        QCOMPARE(sent, 4);
    }

};

QTEST_MAIN(tst_ValueAnnouncer)
#include "tst_ValueAnnouncer.moc"
