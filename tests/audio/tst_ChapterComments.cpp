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
