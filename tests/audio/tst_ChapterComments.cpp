// Markers and regions as chapter comments: written, read back, and read from damaged fields.
#include "audio/ChapterComments.h"

#include <QTest>

using Comments = TChapterComments::Comments;
using Items = QList<TMarker>;

class tst_ChapterComments : public QObject {
    Q_OBJECT
private slots:
    void roundTrip()
    {
        // Millisecond positions at 48 kHz survive the text exactly.
        TMarkerList list;
        list.Add({0, 0, QStringLiteral("Intro")});
        list.Add({48000 * 3725 + 48, 48000 * 3726, QString::fromUtf8("Zugabe \xc3\xa4")});
        const Comments fields = TChapterComments::Write(list, 48000);
        QCOMPARE(fields.at(0), qMakePair(QStringLiteral("CHAPTER001"), QStringLiteral("00:00:00.000")));
        QCOMPARE(fields.at(2), qMakePair(QStringLiteral("CHAPTER002"), QStringLiteral("01:02:05.001")));
        QCOMPARE(fields.at(4), qMakePair(QStringLiteral("CHAPTER002END"), QStringLiteral("01:02:06.000")));
        QCOMPARE(TChapterComments::Read(fields, 48000, 48000 * 4000), list);
        QVERIFY(TChapterComments::IsChapterField(QStringLiteral("chapter012name")));
        QVERIFY(!TChapterComments::IsChapterField(QStringLiteral("CHAPTERS")));
    }

    // Any frame at any rate comes back as itself: the time carries as many decimals as the
    // frame needs (three where whole milliseconds hold it).
    void framesComeBackExactly_data()
    {
        QTest::addColumn<uint>("rate");
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<QString>("time");  // '' = not checked
        QTest::newRow("44.1 kHz, 12345") << 44100u << qint64(12345) << "00:00:00.27993";
        QTest::newRow("48 kHz, a millisecond") << 48000u << qint64(48) << "00:00:00.001";
        QTest::newRow("48 kHz, 12345") << 48000u << qint64(12345) << "00:00:00.25719";
        QTest::newRow("8 kHz, three") << 8000u << qint64(3) << "00:00:00.0004";
        QTest::newRow("22.05 kHz, last of a second") << 22050u << qint64(22049) << "";
        QTest::newRow("192 kHz, past an hour") << 192000u << qint64(192000LL * 3601 + 7) << "";
        QTest::newRow("768 kHz, 2^33") << 768000u << (qint64(1) << 33) << "";
        QTest::newRow("11.025 kHz, 10 hours") << 11025u << qint64(11025LL * 36000 - 1) << "";
    }
    void framesComeBackExactly()
    {
        QFETCH(uint, rate);
        QFETCH(qint64, frame);
        QFETCH(QString, time);
        TMarkerList list;
        list.Add({frame, frame, QStringLiteral("m")});
        list.Add({frame / 3, frame - 1, QStringLiteral("r")});
        const Comments fields = TChapterComments::Write(list, rate);
        if (!time.isEmpty())
            QCOMPARE(fields.at(3).second, time);
        QCOMPARE(TChapterComments::Read(fields, rate, frame), list);
    }

    // Past 999 chapters the numbers grow a digit, and past 9,999 another: every one is read.
    void moreThanTenThousandChapters()
    {
        QList<TMarker> items;
        for (int k = 0; k < 10050; ++k)
            items.append({int64_t(k) * 7, int64_t(k) * 7, QStringLiteral("c%1").arg(k)});
        TMarkerList list;
        list.AddAll(items);
        const Comments fields = TChapterComments::Write(list, 44100);
        QCOMPARE(fields.last().first, QStringLiteral("CHAPTER10050NAME"));
        int skipped = -1;
        QCOMPARE(TChapterComments::Read(fields, 44100, 10050 * 7, &skipped), list);
        QCOMPARE(skipped, 0);
    }

    void damagedFields()
    {
        const Comments fields = {
            {"ARTIST", "someone"},
            {"chapter003", "00:00:02"},  // no fraction, lower case, numbers need not start at 1
            {"chapter003name", "two"},
            {"CHAPTER001", "00:00:01.5"},
            {"CHAPTER001NAME", "one"},
            {"CHAPTER002", "1:99:00.000"},      // minutes out of range
            {"CHAPTER004", "00:10:00.000"},     // past the end
            {"CHAPTER005NAME", "no time"},
        };
        int skipped = 0;
        const TMarkerList list = TChapterComments::Read(fields, 1000, 60000, &skipped);
        QCOMPARE(list.Items(), (Items{{1500, 1500, "one"}, {2000, 2000, "two"}}));
        QCOMPARE(skipped, 3);
    }
};

QTEST_GUILESS_MAIN(tst_ChapterComments)
#include "tst_ChapterComments.moc"
