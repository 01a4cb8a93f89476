// Markers and regions moving with the audio through each kind of edit.
#include "core/MarkerList.h"

#include <QTest>

Q_DECLARE_METATYPE(TMarkerEdit)

namespace {
// A point marker has its start and end at the same frame, and a region runs from a to b; the name
// defaults only so rows can leave it out.
TMarker m(int64_t at, const char *name = "m") { return {at, at, QString::fromLatin1(name)}; }
TMarker r(int64_t a, int64_t b, const char *name = "r") { return {a, b, QString::fromLatin1(name)}; }
using Items = QList<TMarker>;
}  // namespace

class tst_TMarkerList : public QObject {
    Q_OBJECT
private slots:
    void addKeepsOrder()
    {
        TMarkerList list;
        list.Add(m(50, "b"));
        list.Add(r(10, 20, "a"));
        list.Add(m(-5, "zero"));
        // Add keeps the list sorted by start whatever the order of the calls, and it clamps a
        // negative position to frame 0, so m(-5) is stored as m(0).
        QCOMPARE(list.Items(), (Items{m(0, "zero"), r(10, 20, "a"), m(50, "b")}));
        // Move takes an index into the sorted list. Moving "b" from index 2 to frame 5 re-sorts it
        // ahead of the region, and the result 1 is the index it now holds.
        QCOMPARE(list.Move(2, 5, 0), 1);
        QCOMPARE(list.Items(), (Items{m(0, "zero"), m(5, "b"), r(10, 20, "a")}));
        // Rename and Remove also take indexes into the current sorted order. Index 1 is "b" after
        // the move, and index 0 is "zero".
        list.Rename(1, QStringLiteral("renamed"));
        list.Remove(0);
        QCOMPARE(list.Items(), (Items{m(5, "renamed"), r(10, 20, "a")}));
    }

    // Edit of frames 100..200 (or an insert of 50 at 100) against an item before, inside and
    // after it, and regions overlapping it each way.
    void moveThrough_data()
    {
        QTest::addColumn<TMarker>("before");
        QTest::addColumn<TMarkerEdit>("edit");
        QTest::addColumn<Items>("after");
        const TMarkerEdit del = TMarkerEdit::removed(100, 200);
        const TMarkerEdit ins = TMarkerEdit::inserted(100, 50);
        const TMarkerEdit rev = TMarkerEdit::reversed(100, 200);

        QTest::newRow("delete: marker before") << m(40) << del << Items{m(40)};
        QTest::newRow("delete: marker at start stays") << m(100) << del << Items{m(100)};
        QTest::newRow("delete: marker inside goes") << m(150) << del << Items{};
        // A marker at the end of the deleted range lands on its start: 200 - 100 frames removed =
        // 100.
        QTest::newRow("delete: marker at stop folds") << m(200) << del << Items{m(100)};
        QTest::newRow("delete: marker after shifts") << m(250) << del << Items{m(150)};
        QTest::newRow("delete: region before") << r(10, 90) << del << Items{r(10, 90)};
        QTest::newRow("delete: region after") << r(300, 400) << del << Items{r(200, 300)};
        QTest::newRow("delete: region tail cut") << r(50, 150) << del << Items{r(50, 100)};
        // The deleted part of the region is cut off, and its surviving end shifts back by the 100
        // deleted frames: 150..300 becomes 100..200.
        QTest::newRow("delete: region head cut") << r(150, 300) << del << Items{r(100, 200)};
        // A region spanning the whole deletion keeps its start and loses the 100 frames from its
        // end: 300 becomes 200.
        QTest::newRow("delete: region around") << r(50, 300) << del << Items{r(50, 200)};
        QTest::newRow("delete: region inside goes") << r(120, 180) << del << Items{};
        QTest::newRow("delete: region exactly goes") << r(100, 200) << del << Items{};

        QTest::newRow("insert: marker before") << m(40) << ins << Items{m(40)};
        // A marker exactly at the insert point moves with the audio after it (100 + 50 = 150). A
        // region that only ends there keeps its end, as the row below it shows.
        QTest::newRow("insert: marker at moves with audio") << m(100) << ins << Items{m(150)};
        QTest::newRow("insert: marker after") << m(250) << ins << Items{m(300)};
        QTest::newRow("insert: region ending there") << r(50, 100) << ins << Items{r(50, 100)};
        QTest::newRow("insert: region starting there") << r(100, 130) << ins << Items{r(150, 180)};
        // A region that spans the insert point takes in the 50 new frames: its end goes from 130
        // to 180.
        QTest::newRow("insert: region around grows") << r(50, 130) << ins << Items{r(50, 180)};

        // Reversing mirrors positions inside the range: 100 + 200 - 120 = 180. A region's mirrored
        // ends swap, so 110..140 becomes 160..190.
        QTest::newRow("reverse: marker inside mirrors") << m(120) << rev << Items{m(180)};
        QTest::newRow("reverse: marker outside") << m(250) << rev << Items{m(250)};
        QTest::newRow("reverse: region inside mirrors") << r(110, 140) << rev << Items{r(160, 190)};
        QTest::newRow("reverse: region around stays") << r(50, 300) << rev << Items{r(50, 300)};
    }
    void moveThrough()
    {
        QFETCH(TMarker, before);
        QFETCH(TMarkerEdit, edit);
        QFETCH(Items, after);
        TMarkerList list;
        list.Add(before);
        // An item removed by the edit leaves the list empty, which is why `after` is a list and
        // not a single marker.
        list.MoveThrough(edit);
        QCOMPARE(list.Items(), after);
    }

    void edgesAndClamp()
    {
        TMarkerList list;
        list.Add(m(10));
        list.Add(r(30, 80));
        list.Add(m(200));
        // The edge searches look strictly before or after the given frame, and they count both the
        // starts and the ends of regions. PreviousEdge(30) skips the region start at 30 and
        // returns 10, and NextEdge(30) skips it too and returns the region's end at 80.
        QCOMPARE(list.PreviousEdge(30), 10);
        QCOMPARE(list.NextEdge(30), 80);
        // -1 means there is no edge in that direction.
        QCOMPARE(list.NextEdge(200), -1);
        QCOMPARE(list.PreviousEdge(10), -1);
        // Clamping to a length of 50 drops the marker at 200 and trims the region's end from 80 to
        // 50.
        list.ClampTo(50);
        QCOMPARE(list.Items(), (Items{m(10), r(30, 50)}));
    }
};

QTEST_GUILESS_MAIN(tst_TMarkerList)
#include "tst_TMarkerList.moc"
