// The selection gesture without a window: a press and drag gives the span from the anchor in
// order, a release in place is a click, an extension keeps the far edge, and the cursor keys
// move and extend as the view's keyboard does.
#include "view/SelectionGesture.h"

#include <QtTest>

using TSpan = TSelectionGesture::TSpan;

// Every case drives TSelectionGesture or its static helpers directly with frames and column
// positions, so no widget or event loop is involved.
class tst_SelectionGesture : public QObject {
    Q_OBJECT
private slots:
    void dragMakesOrderedSpan()
    {
        TSelectionGesture gesture;
        gesture.Press();
        // Begin takes the anchor frame and the press column. End later compares the release column
        // with this press column to tell a click from a drag.
        gesture.Begin(1000, 50);
        QVERIFY(gesture.ButtonDown() && gesture.Selecting());
        const TSpan right = gesture.Follow(1500);
        QCOMPARE(right.Start, int64_t(1000));
        QCOMPARE(right.Stop, int64_t(1500));
        // Dragging left of the anchor swaps the ends, so Start stays at or below Stop and the
        // anchor 1000 becomes the Stop.
        const TSpan left = gesture.Follow(400);
        QCOMPARE(left.Start, int64_t(400));
        QCOMPARE(left.Stop, int64_t(1000));
        // The release is at column 60, ten columns from the press, and the span is not empty. So
        // End reports a selection, and the gesture stops selecting.
        QVERIFY(gesture.End(60, left));
        QVERIFY(!gesture.Selecting());
    }

    void releaseInPlaceIsClick_data()
    {
        QTest::addColumn<bool>("extension");
        QTest::addColumn<int>("releaseX");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<bool>("selects");
        // Plain rows begin with Begin(1000, 50). A release at column 50 is a click even though the
        // span 1000 … 1200 has width. A move to column 70 still selects nothing when Follow(1000)
        // leaves an empty span. Both a move and a width are needed.
        QTest::newRow("click in place") << false << 50 << qint64(1200) << false;
        QTest::newRow("moved, no width") << false << 70 << qint64(1000) << false;
        QTest::newRow("moved with width") << false << 70 << qint64(1200) << true;
        // An extension ends with its span wherever it is released.
        QTest::newRow("extension in place") << true << 50 << qint64(1200) << true;
    }
    void releaseInPlaceIsClick()
    {
        QFETCH(bool, extension);
        QFETCH(int, releaseX);
        QFETCH(qint64, to);
        QFETCH(bool, selects);
        TSelectionGesture gesture;
        if (extension)
            gesture.BeginExtension(1000);
        else
            gesture.Begin(1000, 50);
        // No Press is made here, so End's result depends only on how the gesture began, the
        // release column and the span returned by Follow.
        QCOMPARE(gesture.End(releaseX, gesture.Follow(to)), selects);
    }

    void extensionKeepsFarEdge_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<qint64>("frame");
        QTest::addColumn<qint64>("anchor");
        // The selection is 1000 … 2000 and the cursor is at 300. With nothing selected, the cursor
        // is the anchor; otherwise, the edge away from the new frame stays put.
        QTest::newRow("nothing selected: the cursor") << false << qint64(9000) << qint64(300);
        QTest::newRow("beyond the stop: the start stays") << true << qint64(9000) << qint64(1000);
        QTest::newRow("before the start: the stop stays") << true << qint64(10) << qint64(2000);
    }
    void extensionKeepsFarEdge()
    {
        QFETCH(bool, selected);
        QFETCH(qint64, frame);
        QFETCH(qint64, anchor);
        QCOMPARE(TSelectionGesture::ExtensionAnchor(selected, {1000, 2000}, 300, frame), anchor);
    }

    void edgeWithinGrip()
    {
        // EdgeAt returns 1 for the start edge and 2 for the stop edge when the column lies within
        // 3 columns of that edge, and 0 otherwise. Column 104 shows the 0 case, four columns from
        // 100.
        QCOMPARE(TSelectionGesture::EdgeAt(103, 100, 200), 1);
        QCOMPARE(TSelectionGesture::EdgeAt(197, 100, 200), 2);
        QCOMPARE(TSelectionGesture::EdgeAt(150, 100, 200), 0);
        QCOMPARE(TSelectionGesture::EdgeAt(104, 100, 200), 0);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<qint64>("newPosition");
        QTest::addColumn<bool>("extend");
        QTest::addColumn<qint64>("spanStart");
        QTest::addColumn<qint64>("spanStop");
        // A document of 10000 frames, 100 frames a column, selection 1000 … 2000 when selected.
        QTest::newRow("right") << int(Qt::Key_Right) << false << qint64(500) << false << true
                               << qint64(600) << false << qint64(0) << qint64(0);
        // Plain moves go one column's worth, 100 frames, and clamp to 0 … 10000. End jumps to the
        // document's length.
        QTest::newRow("left stops at 0") << int(Qt::Key_Left) << false << qint64(50) << false
                                         << true << qint64(0) << false << qint64(0) << qint64(0);
        QTest::newRow("right stops at the end") << int(Qt::Key_Right) << false << qint64(9950)
                                                << false << true << qint64(10000) << false
                                                << qint64(0) << qint64(0);
        QTest::newRow("end") << int(Qt::Key_End) << false << qint64(5) << false << true
                             << qint64(10000) << false << qint64(0) << qint64(0);
        // With shift and no selection, the cursor at 700 anchors the new span 0 … 700. With a
        // selection, the edge under the cursor is the one that moves, as the next two rows show.
        QTest::newRow("shift+home from the cursor")
            << int(Qt::Key_Home) << true << qint64(700) << false << true << qint64(0) << true
            << qint64(0) << qint64(700);
        QTest::newRow("shift+right at the start moves the start")
            << int(Qt::Key_Right) << true << qint64(1000) << true << true << qint64(1100) << true
            << qint64(1100) << qint64(2000);
        QTest::newRow("shift+left at the stop moves the stop")
            << int(Qt::Key_Left) << true << qint64(2000) << true << true << qint64(1900) << true
            << qint64(1000) << qint64(1900);
        // A key the gesture does not handle leaves Moved false and Position at the old 500.
        QTest::newRow("another key") << int(Qt::Key_A) << false << qint64(500) << false << false
                                     << qint64(500) << false << qint64(0) << qint64(0);
    }
    void keys()
    {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(qint64, position);
        QFETCH(bool, selected);
        QFETCH(bool, moved);
        QFETCH(qint64, newPosition);
        QFETCH(bool, extend);
        QFETCH(qint64, spanStart);
        QFETCH(qint64, spanStop);
        const TSelectionGesture::TKeyMove move =
            TSelectionGesture::Key(key, shift, position, 10000, 100, selected, {1000, 2000});
        QCOMPARE(move.Moved, moved);
        QCOMPARE(move.Position, newPosition);
        QCOMPARE(move.Extend, extend);
        // Span is compared only for rows with Extend set; plain rows carry zeros there that go
        // unchecked.
        if (extend) {
            QCOMPARE(move.Span.Start, spanStart);
            QCOMPARE(move.Span.Stop, spanStop);
        }
    }
};

QTEST_APPLESS_MAIN(tst_SelectionGesture)
#include "tst_SelectionGesture.moc"
