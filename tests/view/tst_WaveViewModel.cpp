// The visible window's rules and the column <-> frame mapping, without a window.
#include "view/ViewMath.h"
#include "view/WaveViewModel.h"

#include <QtTest>

// Drives TWaveViewModel and the ViewMath helpers directly through their public fields and methods.
// Each data slot feeds rows to the slot of the same name without the suffix.
class tst_WaveViewModel : public QObject {
    Q_OBJECT
private slots:
    void rounding_data();
    void rounding();
    void conversions_data();
    void conversions();
    void zoomSequence_data();
    void zoomSequence();
    void zoomRecentresOnCursor_data();
    void zoomRecentresOnCursor();
    void normalize_data();
    void normalize();
    void scrollPastEndClamps();
    void frameToColumn_data();
    void frameToColumn();
    void columnToFrame();
    void selectionColumns_data();
    void selectionColumns();
    void beyond32BitFrames_data();
    void beyond32BitFrames();
};

void tst_WaveViewModel::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<qint64>("expected");
    // ViewRound sends halves to the even neighbour, so 57.5 and 172.5 go opposite ways, and -0.5
    // lands on 0 rather than -1.
    QTest::newRow("57.5 to even") << 57.5 << qint64(58);
    QTest::newRow("172.5 to even") << 172.5 << qint64(172);
    QTest::newRow("100.5 to even") << 100.5 << qint64(100);
    QTest::newRow("-0.5 to even") << -0.5 << qint64(0);
    QTest::newRow("-1.5 to even") << -1.5 << qint64(-2);
    // 100 / 1.5 is 66.67, not a tie, so it rounds to the nearest value, 67; this is the length a
    // 100-frame window gets from one zoom-in step.
    QTest::newRow("66.67") << 100 / 1.5 << qint64(67);
}

void tst_WaveViewModel::rounding()
{
    QFETCH(double, value);
    QFETCH(qint64, expected);
    QCOMPARE(ViewRound(value), expected);
}

void tst_WaveViewModel::conversions_data()
{
    QTest::addColumn<uint>("frames");
    QTest::addColumn<uint>("rate");
    QTest::addColumn<uint>("ms");
    QTest::newRow("1 s") << 44100u << 44100u << 1000u;
    // The millisecond value also rounds to even: 1 frame at 2000 Hz is 0.5 ms and gives 0, while 3
    // frames is 1.5 ms and gives 2.
    QTest::newRow("half ms to even, down") << 1u << 2000u << 0u;     // 0.5 ms
    QTest::newRow("half ms to even, up") << 3u << 2000u << 2u;       // 1.5 ms
    // A rate of zero yields 0 ms instead of a division by zero.
    QTest::newRow("no rate") << 1000u << 0u << 0u;
}

void tst_WaveViewModel::conversions()
{
    QFETCH(uint, frames);
    QFETCH(uint, rate);
    QFETCH(uint, ms);
    QCOMPARE(FramesToMs(frames, rate), ms);
    // MsToFrames is checked with fixed values in every row, independent of the fetched columns.
    QCOMPARE(MsToFrames(1000, 44100), 44100u);
    QCOMPARE(MsToFrames(1, 22050), 22u);   // 22.05
    QCOMPARE(MsToFrames(1, 500), 0u);      // 0.5 to even
}

// Each row: a start window and cursor, then a list of steps ('+' in, '-' out) and the lengths
// seen after each.
void tst_WaveViewModel::zoomSequence_data()
{
    QTest::addColumn<uint>("samples");
    QTest::addColumn<uint>("length");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QList<uint>>("lengths");
    // Zooming in divides the length by 1.5 and zooming out multiplies it by 1.5: 100 / 1.5 = 66.67
    // gives 67, and 67 * 1.5 = 100.5 rounds to even, back to 100.
    QTest::newRow("100 -> 67 -> 100") << 1000u << 100u << "+-" << QList<uint>{67, 100};
    // 51 / 1.5 = 34 would fall under the floor of 50 frames, so the length stops at 50 and a
    // further step leaves it there.
    QTest::newRow("51 -> 50, then stays") << 1000u << 51u << "++" << QList<uint>{50, 50};
    QTest::newRow("50 stays") << 1000u << 50u << "+" << QList<uint>{50};
    // 800 * 1.5 = 1200 exceeds the 1000-frame document, so the window is capped at the whole
    // document.
    QTest::newRow("out stops at the document") << 1000u << 800u << "--" << QList<uint>{1000, 1000};
    // Multiplying an empty window's length gives nothing, so this row expects the window to open
    // to 2 frames instead.
    QTest::newRow("out from an empty window") << 1000u << 0u << "-" << QList<uint>{2};
}

void tst_WaveViewModel::zoomSequence()
{
    QFETCH(uint, samples);
    QFETCH(uint, length);
    QFETCH(QString, steps);
    QFETCH(QList<uint>, lengths);
    TWaveViewModel model;
    model.ViewStart = 0;
    model.ViewEnd = model.ViewLength = length;
    // The cursor sits mid-document; only the lengths and the two invariants below are checked, not
    // where the window lands.
    model.Position = samples / 2;
    for (int i = 0; i < steps.size(); ++i) {
        if (steps[i] == u'+')
            model.ZoomInWindow(samples);
        else
            model.ZoomOutWindow(samples);
        QCOMPARE(model.ViewLength, lengths[i]);
        // After every step the window must stay consistent: its span equals ViewLength and it
        // never reaches past the document.
        QCOMPARE(model.ViewEnd - model.ViewStart, model.ViewLength);
        QVERIFY(model.ViewEnd <= samples);
    }
}

void tst_WaveViewModel::zoomRecentresOnCursor_data()
{
    QTest::addColumn<uint>("position");
    QTest::addColumn<uint>("viewStart");
    QTest::addColumn<uint>("viewEnd");
    // 10 000 frames, zoom in from the whole to 6 667 frames.
    QTest::newRow("cursor at 0") << 0u << 0u << 6667u;
    // An odd length cannot be centred on the end: the window loses its last frame.
    QTest::newRow("cursor at the end") << 10000u << 3334u << 10000u;
    // The expected window is 6667 frames with the cursor 3333 frames after its start: 5000 - 3333
    // = 1667 and 1667 + 6667 = 8334.
    QTest::newRow("cursor in the middle") << 5000u << 1667u << 8334u;
}

void tst_WaveViewModel::zoomRecentresOnCursor()
{
    QFETCH(uint, position);
    QFETCH(uint, viewStart);
    QFETCH(uint, viewEnd);
    TWaveViewModel model;
    // ShowWhole sets the window to all 10000 frames, so one zoom-in gives 10000 / 1.5 = 6666.67,
    // rounded to 6667.
    model.ShowWhole(10000);
    model.Position = position;
    // The return value must be true here; beyond32BitFrames stops zooming once it turns false at
    // the floor.
    QVERIFY(model.ZoomInWindow(10000));
    QCOMPARE(model.ViewStart, viewStart);
    QCOMPARE(model.ViewEnd, viewEnd);
}

void tst_WaveViewModel::normalize_data()
{
    QTest::addColumn<uint>("samples");
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("end");
    QTest::addColumn<uint>("newStart");
    QTest::addColumn<uint>("newEnd");
    QTest::newRow("inside") << 1000u << 100u << 200u << 100u << 200u;
    // An end past the document is clamped but the start is kept, so the window shrinks to 100
    // frames.
    QTest::newRow("end clamped") << 1000u << 900u << 1100u << 900u << 1000u;
    // A start beyond the document, as after a cut, leaves no window to clamp into, so the whole
    // document is shown.
    QTest::newRow("beyond the end after a cut: whole") << 1000u << 1200u << 1500u << 0u << 1000u;
    // Start and end given the wrong way round are swapped.
    QTest::newRow("reversed") << 1000u << 300u << 100u << 100u << 300u;
    // With no frames at all the window collapses to 0..0.
    QTest::newRow("empty document") << 0u << 10u << 20u << 0u << 0u;
}

void tst_WaveViewModel::normalize()
{
    QFETCH(uint, samples);
    QFETCH(uint, start);
    QFETCH(uint, end);
    QFETCH(uint, newStart);
    QFETCH(uint, newEnd);
    TWaveViewModel model;
    model.ViewStart = start;
    model.ViewEnd = end;
    model.NormalizeView(samples);
    QCOMPARE(model.ViewStart, newStart);
    QCOMPARE(model.ViewEnd, newEnd);
    // ViewLength is not set before the call, so NormalizeView must derive it from the new bounds.
    QCOMPARE(model.ViewLength, newEnd - newStart);
}

void tst_WaveViewModel::scrollPastEndClamps()
{
    TWaveViewModel model;
    model.ViewStart = 0;
    model.ViewEnd = model.ViewLength = 300;
    // A start too near the end shows the last full window: the zoom stays as it was, also for
    // a start at the very end (which used to fall back to the whole document).
    for (uint32_t start : {800u, 1000u}) {
        // With a 300-frame window in a 1000-frame document, the last full window starts at 1000 -
        // 300 = 700, so both starts are pulled back there.
        model.ScrollWindow(start, 1000);
        QCOMPARE(model.ViewStart, 700u);
        QCOMPARE(model.ViewEnd, 1000u);
        QCOMPARE(model.ViewLength, 300u);
    }
}

void tst_WaveViewModel::frameToColumn_data()
{
    QTest::addColumn<uint>("viewStart");
    QTest::addColumn<uint>("viewLength");
    QTest::addColumn<int>("waveWidth");
    QTest::addColumn<qint64>("frame");
    QTest::addColumn<qint64>("column");
    // The expected columns follow (frame - ViewStart) * waveWidth / ViewLength, here 10000 frames
    // over 670 columns.
    QTest::newRow("first frame") << 1000u << 10000u << 670 << qint64(1000) << qint64(0);
    // Frame 11000 is ViewEnd: (11000 - 1000) * 670 / 10000 = 670, the wave width itself.
    QTest::newRow("window end") << 1000u << 10000u << 670 << qint64(11000) << qint64(670);
    // Columns are not clamped: (0 - 1000) * 670 / 10000 = -67.
    QTest::newRow("left of the window") << 1000u << 10000u << 670 << qint64(0) << qint64(-67);
    // Likewise to the right: 200 * 670 / 100 = 1340, twice the width.
    QTest::newRow("right of the window") << 0u << 100u << 670 << qint64(200) << qint64(1340);
    // A zero-length window or a zero width gives column 0 rather than a division by zero.
    QTest::newRow("empty window") << 0u << 0u << 670 << qint64(5) << qint64(0);
    QTest::newRow("no wave area") << 0u << 100u << 0 << qint64(5) << qint64(0);
}

void tst_WaveViewModel::frameToColumn()
{
    QFETCH(uint, viewStart);
    QFETCH(uint, viewLength);
    QFETCH(int, waveWidth);
    QFETCH(qint64, frame);
    QFETCH(qint64, column);
    TWaveViewModel model;
    model.ViewStart = viewStart;
    model.ViewLength = viewLength;
    model.ViewEnd = viewStart + viewLength;
    QCOMPARE(model.FrameToColumn(frame, waveWidth), column);
}

void tst_WaveViewModel::columnToFrame()
{
    TWaveViewModel model;
    model.ViewStart = 500;
    model.ViewEnd = 10500;
    model.ViewLength = 10000;
    // The expected frames fit ViewStart + column * ViewLength / waveWidth, so column 0 is
    // ViewStart.
    QCOMPARE(model.ColumnToFrame(0, 670), 500);
    QCOMPARE(model.ColumnToFrame(670, 670), 10500);       // right edge: ViewEnd
    QCOMPARE(model.ColumnToFrame(1, 670), 500 + 15);      // 14.925 rounds to 15
    QCOMPARE(model.ColumnToFrame(10, 0), 500);            // no wave area: s = 0
}

void tst_WaveViewModel::selectionColumns_data()
{
    QTest::addColumn<uint>("selStart");
    QTest::addColumn<uint>("selStop");
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<int>("x1");
    QTest::addColumn<int>("x2");
    // Window 1000..2000 over 500 columns.
    QTest::newRow("inside") << 1200u << 1400u << true << 100 << 200;
    // A selection starting before the window is cut at column 0 and is still drawn.
    QTest::newRow("starts left: from column 0") << 500u << 1400u << true << 0 << 200;
    // A selection ending past the window is cut at the wave width, 500.
    QTest::newRow("ends right: to the wave width") << 1200u << 5000u << true << 100 << 500;
    // 1201 maps to 201 / 2 = 100.5, which rounds to even, 100, the same column as 1200, so nothing
    // is drawn.
    QTest::newRow("both columns coincide") << 1200u << 1201u << false << 0 << 0;
    // A selection wholly outside the window is not drawn.
    QTest::newRow("entirely left") << 100u << 900u << false << 0 << 0;
}

void tst_WaveViewModel::selectionColumns()
{
    QFETCH(uint, selStart);
    QFETCH(uint, selStop);
    QFETCH(bool, drawn);
    QFETCH(int, x1);
    QFETCH(int, x2);
    TWaveViewModel model;
    model.ViewStart = 1000;
    model.ViewEnd = 2000;
    model.ViewLength = 1000;
    model.SelStart = selStart;
    model.SelStop = selStop;
    model.Selected = true;
    int a = 0, b = 0;
    // When the call returns false the output columns are not checked.
    QCOMPARE(model.SelectionColumns(500, a, b), drawn);
    if (drawn) {
        QCOMPARE(a, x1);
        QCOMPARE(b, x2);
    }
    // Without Selected the same range never draws, whatever SelStart and SelStop hold.
    model.Selected = false;
    QVERIFY(!model.SelectionColumns(500, a, b));
}

// Documents of many hours pass 2^32 frames (27 h at 44.1 kHz): window, zoom, scroll, columns
// and selection keep every frame.
void tst_WaveViewModel::beyond32BitFrames_data()
{
    QTest::addColumn<qint64>("samples");
    QTest::addColumn<qint64>("position");
    // 30 h * 3600 s * 48000 Hz = 5 184 000 000 frames, with the cursor well past 2^32.
    QTest::newRow("30 h at 48 kHz") << qint64(5184000000) << qint64(4500000000);
    QTest::newRow("just past 2^32") << qint64(4294967296 + 1000) << qint64(4294967296 + 10);
    // 2147483648 is 2^31, one past the largest signed 32-bit value.
    QTest::newRow("12 h at 96 kHz, cursor at 2^31") << qint64(4147200000) << qint64(2147483648);
}

void tst_WaveViewModel::beyond32BitFrames()
{
    QFETCH(qint64, samples);
    QFETCH(qint64, position);
    constexpr int width = 1920;
    TWaveViewModel model;
    model.ShowWhole(samples);
    // The whole view must keep the exact frame count, and the right-edge column must map back to
    // it.
    QCOMPARE(model.ViewEnd, samples);
    QCOMPARE(model.ColumnToFrame(width, width), samples);
    // Zoomed in around the cursor: the window lies about it, all of it past the old limit.
    model.Position = position;
    // At 1.5 per step, about 46 steps take 5 184 000 000 frames down to the floor, well under the
    // cap of 100. The loop also ends as soon as ZoomInWindow returns false.
    for (int i = 0; i < 100 && model.ZoomInWindow(samples); ++i) {
    }
    QCOMPARE(model.ViewLength, MinViewFrames);
    QVERIFY(model.ViewStart <= position && position <= model.ViewEnd);
    QCOMPARE(model.ViewEnd - model.ViewStart, model.ViewLength);
    // The column of the cursor and back.
    model.ScrollWindow(position - 25, samples);
    QCOMPARE(model.ViewStart, position - 25);
    const int64_t column = model.FrameToColumn(position, width);
    QCOMPARE(column, int64_t(width / 2));
    QCOMPARE(model.ColumnToFrame(int(column), width), position);
    // A selection around the cursor covers its columns.
    model.SelStart = position - 10;
    model.SelStop = position + 10;
    model.Selected = true;
    int x1 = 0, x2 = 0;
    // Frames 15 and 35 into the window map to columns 576 and 1344, on either side of 960.
    QVERIFY(model.SelectionColumns(width, x1, x2));
    QVERIFY(x1 < column && column < x2);
    // Zooming out about the cursor keeps it under its column.
    QVERIFY(model.ZoomAbout(position, 10, samples));
    QVERIFY(std::llabs(model.FrameToColumn(position, width) - column) <= 1);
    // Scrolling to the end shows the last window.
    model.ScrollWindow(samples, samples);
    QCOMPARE(model.ViewEnd, samples);
    // SmallStep is expected to be one fiftieth of the window length, truncated.
    QCOMPARE(model.SmallStep(), int(model.ViewLength / 50));
}

// Runs the slots without creating a QApplication, since no window is involved.
QTEST_APPLESS_MAIN(tst_WaveViewModel)
#include "tst_WaveViewModel.moc"
