// The waveform view as a widget over a real document: the picture it composes, zoom and
// scroll, the mouse and keys with the events they raise, playback and closing.
#include "DocumentFixture.h"
#include "audio/Player.h"
#include "view/Spectrogram.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "view/WaveRenderer.h"
#include "view/ViewGlobals.h"
#include "view/WaveView.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <functional>

namespace {

constexpr int ViewWidth = 700;   // wave area 670 columns
constexpr int ViewHeight = 250;

using Spy = std::unique_ptr<QSignalSpy>;

} // namespace

class tst_WaveView : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noDocumentPicture();
    void loadedDocumentPicture();
    void timeAndFrameRulers();
    void zoomAndScroll();
    void zoomIgnoredWithoutDocument();
    void selectionLeftOfWindowDrawnFromColumnZero();
    void cursorUpdateMovesMarker();
    void clickWithoutMovement();
    void dragSelects_data();
    void dragSelects();
    void dragShowsOverlay();
    void clickRightOfWaveAreaIsViewEnd();
    void keysMoveCursor_data();
    void keysMoveCursor();
    void shiftExtends_data();
    void shiftExtends();
    void dragSelectionEdge();
    void followCursorTurnsPage();
    void wholeViewFollowsLength();
    void otherKeyStillReportsCursor();
    void setSelectionLimits();
    void playAndStop();
    void clickDuringPlaybackRestarts();
    void closeDocument_data();
    void closeDocument();
    void metricsFollowDpi_data();
    void metricsFollowDpi();
    void spectrogramPicture();
    void documentBeyond32BitFrames();

private:
    // A 10 s stereo document of the documented signal, shown whole in a 700 x 250 view.
    void loadDocument(int frames = 441000, int channels = 2);
    QColor pixel(int x, int y) const { return m_view->Buffer().pixelColor(x, y); }
    bool hasWaveColour(int x, int top, int bottom) const;

    QTemporaryDir m_dir;
    std::unique_ptr<Twavefile> m_doc;
    std::unique_ptr<TWaveView> m_view;
    std::unique_ptr<QScrollBar> m_scrollBar;
};

void tst_WaveView::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

void tst_WaveView::init()
{
    m_doc = std::make_unique<Twavefile>();
    m_doc->TempFolder = m_dir.path();
    m_view = std::make_unique<TWaveView>();
    m_scrollBar = std::make_unique<QScrollBar>(Qt::Horizontal);
    m_view->ScrollBar = m_scrollBar.get();
    m_view->Document = m_doc.get();
    m_view->resize(ViewWidth, ViewHeight);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    m_view->Repaint();
}

void tst_WaveView::cleanup()
{
    m_view.reset();
    if (m_doc)
        m_doc->Close();
    m_doc.reset();
}

void tst_WaveView::loadDocument(int frames, int channels)
{
    QVERIFY(!DocumentFixture::load(*m_doc, 44100, channels, TestSignal::samples(channels, frames))
                 .isEmpty());
    m_doc->BuildIndex();
    m_view->DocumentLoaded(m_doc.get());
}

bool tst_WaveView::hasWaveColour(int x, int top, int bottom) const
{
    for (int y = top; y <= bottom; ++y)
        if (pixel(x, y) == ViewWaveColor)
            return true;
    return false;
}

void tst_WaveView::noDocumentPicture()
{
    QCOMPARE(m_view->Buffer().size(), QSize(ViewWidth, ViewHeight));
    QCOMPARE(m_view->LaneCenter()[0], 78);
    QCOMPARE(m_view->LaneCenter()[1], 192);
    QCOMPARE(pixel(5, 5), ViewScaleColor);
    // Eleven dashed lines 67 columns apart (670 div 10): nine in the wave area, the tenth on
    // the scale margin's edge, the eleventh (737) past the image.
    int dashed = 0;
    for (int x = 0; x < 670; ++x)
        dashed += pixel(x, 21) == QColor(Qt::black);
    QCOMPARE(dashed, 9);
    QCOMPARE(pixel(67, 21), QColor(Qt::black));
    QCOMPARE(pixel(670, 21), QColor(Qt::black));
    QCOMPARE(pixel(670, 24), QColor(Qt::white));
    // No cursor, no ruler text.
    for (int x = 0; x < 670; ++x)
        QVERIFY(pixel(x, 100) != ViewCursorColor);
    for (int x = 0; x < ViewWidth; ++x)
        QCOMPARE(pixel(x, 12), ViewScaleColor);
}

void tst_WaveView::loadedDocumentPicture()
{
    QSignalSpy cursor(m_view.get(), &TWaveView::OnCursor);
    loadDocument();
    QCOMPARE(cursor.count(), 1);
    QCOMPARE(cursor.at(0).at(0).toUInt(), 0u);
    QCOMPARE(m_view->ViewStart, 0u);
    QCOMPARE(m_view->ViewEnd, 441000u);
    QCOMPARE(m_view->ViewLength, 441000u);
    // Lanes, boundary and the "0db" rows of two lanes 250 pixels high.
    QCOMPARE(m_view->LaneCenter()[0], 78);
    QCOMPARE(m_view->LaneCenter()[1], 192);
    QCOMPARE(pixel(450, 135), QColor(Qt::white));
    for (int row : {40, 116, 154, 230})
        QCOMPARE(pixel(650, row), ViewFullScaleColor);
    // Channel 0 is a sine at 10000 (about 12 pixels from the centre): every column strokes
    // through it. Channel 1 holds pulses of 1000 (one pixel).
    for (int x : {1, 250, 669}) {
        QVERIFY(hasWaveColour(x, 78 - 12, 78 - 11));
        QVERIFY(hasWaveColour(x, 78 + 11, 78 + 12));
        QVERIFY(!hasWaveColour(x, 40, 78 - 13));
        QVERIFY(hasWaveColour(x, 191, 192));
    }
    // The cursor marker at column 0, over the clean picture kept in CleanCopy.
    QCOMPARE(pixel(0, 100), ViewCursorColor);
    QCOMPARE(m_view->LastCursorX(), 0);
    QVERIFY(m_view->CleanCopy().pixelColor(0, 100) != ViewCursorColor);
    // The scroll bar covers the document in steps of a fiftieth of the window.
    QCOMPARE(m_scrollBar->value(), 0);
    QCOMPARE(m_scrollBar->maximum(), 0);
    QCOMPARE(m_scrollBar->pageStep(), 441000);
    QCOMPARE(m_scrollBar->singleStep(), 441000 / 50);
}

void tst_WaveView::timeAndFrameRulers()
{
    loadDocument();
    // 10 s over 670 columns: labelled ticks every 100 columns from column 0.
    for (int x : {0, 100, 600})
        QCOMPARE(pixel(x, 3), QColor(Qt::black));
    QCOMPARE(pixel(10, 1), QColor(Qt::black));   // minor tick
    QVERIFY(pixel(50, 5) != QColor(Qt::black));
    QCOMPARE(pixel(100, 21), QColor(Qt::black));   // grid line over the waveform
    // Frames: 441000 visible, step 85000 frames = 129 columns.
    m_view->TimeFormatMs = false;
    m_view->Repaint();
    QCOMPARE(pixel(129, 3), QColor(Qt::black));
    QVERIFY(pixel(100, 3) != QColor(Qt::black));
}

void tst_WaveView::zoomAndScroll()
{
    loadDocument();
    m_view->SetCursorPosition(441000);
    m_view->ZoomIn();
    QCOMPARE(m_view->ViewLength, 294000u);
    QCOMPARE(m_view->ViewEnd, 441000u);
    QCOMPARE(m_scrollBar->value(), int(m_view->ViewStart));
    QCOMPARE(m_scrollBar->pageStep(), 294000);
    QCOMPARE(m_scrollBar->maximum(), 441000 - 294000);
    QCOMPARE(m_scrollBar->singleStep(), 294000 / 50);
    m_view->ZoomOut();
    QCOMPARE(m_view->ViewLength, 441000u);
    m_view->ZoomOut();
    QCOMPARE(m_view->ViewLength, 441000u);
    for (int i = 0; i < 30; ++i)
        m_view->ZoomIn();
    QCOMPARE(m_view->ViewLength, 50u);
    QCOMPARE(m_view->ViewEnd, 441000u);
    // Scrolling moves the window only.
    m_scrollBar->setValue(1000);
    m_view->ScrollChanged();
    QCOMPARE(m_view->ViewStart, 1000u);
    QCOMPARE(m_view->ViewEnd, 1050u);
    QCOMPARE(m_view->Position, 441000u);
    m_view->ZoomFull();
    QCOMPARE(m_view->ViewStart, 0u);
    QCOMPARE(m_view->ViewLength, 441000u);
    QCOMPARE(m_scrollBar->value(), 0);
}

void tst_WaveView::zoomIgnoredWithoutDocument()
{
    m_view->ViewLength = m_view->ViewEnd = 100;
    m_view->ZoomIn();
    m_view->ZoomFull();
    QCOMPARE(m_view->ViewLength, 100u);
}

void tst_WaveView::selectionLeftOfWindowDrawnFromColumnZero()
{
    loadDocument();
    m_view->SetCursorPosition(220500);
    m_view->ZoomIn();   // window 73500 .. 367500
    m_view->SetSelection(1000, 100000, true);
    const QColor clean = m_view->CleanCopy().pixelColor(0, 100);
    QVERIFY(pixel(0, 100) != clean);
    // Up to col(100000) = rnd(26500 * 670 / 294000) = 60, right edge excluded.
    QVERIFY(pixel(59, 100) != m_view->CleanCopy().pixelColor(59, 100));
    QCOMPARE(pixel(60, 100), m_view->CleanCopy().pixelColor(60, 100));
}

void tst_WaveView::cursorUpdateMovesMarker()
{
    loadDocument();
    QSignalSpy cursor(m_view.get(), &TWaveView::OnCursor);
    m_view->SetCursorPosition(44100);   // 1 s: column 67
    QCOMPARE(cursor.count(), 1);
    QCOMPARE(cursor.at(0).at(1).toUInt(), 1000u);
    QCOMPARE(m_view->LastCursorX(), 67);
    QCOMPARE(pixel(67, 100), ViewCursorColor);
    QCOMPARE(pixel(0, 100), m_view->CleanCopy().pixelColor(0, 100));
    // Out of the window: the old marker is erased and no new one drawn.
    m_view->SetCursorPosition(441000);
    m_view->ZoomIn();   // 147000 .. 441000
    m_view->SetCursorPosition(300000);
    QCOMPARE(pixel(349, 100), ViewCursorColor);
    m_view->SetCursorPosition(0);
    QCOMPARE(m_view->ViewStart, 147000u);
    const QImage &buffer = m_view->Buffer();
    for (int x = 0; x < 670; ++x)
        QVERIFY(buffer.pixelColor(x, 100) != ViewCursorColor);
}

void tst_WaveView::clickWithoutMovement()
{
    loadDocument();
    m_view->SetSelection(1000, 2000, true);
    QSignalSpy select(m_view.get(), &TWaveView::OnSelect);
    QSignalSpy cursor(m_view.get(), &TWaveView::OnCursor);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(100, 120));
    QCOMPARE(select.count(), 2);
    for (const auto &args : select) {
        QCOMPARE(args.at(0).toUInt(), 0u);
        QCOMPARE(args.at(4).toBool(), false);
    }
    QCOMPARE(cursor.count(), 1);
    const uint frame = uint(std::nearbyint(100 * 441000.0 / 670));
    QCOMPARE(cursor.at(0).at(0).toUInt(), frame);
    QCOMPARE(m_view->Position, frame);
    QVERIFY(!m_view->Selected);
    QVERIFY(m_view->hasFocus());
}

void tst_WaveView::dragSelects_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("moves");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<int>("stopColumn");
    QTest::newRow("left to right") << 100 << QList<int>{150, 200} << true << 100 << 200;
    QTest::newRow("right to left") << 300 << QList<int>{250, 120} << true << 120 << 300;
    QTest::newRow("back to the start") << 100 << QList<int>{300, 100} << false << 0 << 0;
    QTest::newRow("held inside the wave area") << 600 << QList<int>{690} << true << 600 << 670;
    QTest::newRow("held at column 0") << 50 << QList<int>{-40} << true << 0 << 50;
}

void tst_WaveView::dragSelects()
{
    QFETCH(int, from);
    QFETCH(QList<int>, moves);
    QFETCH(bool, selected);
    QFETCH(int, startColumn);
    QFETCH(int, stopColumn);
    loadDocument();
    const auto frame = [](int x) { return uint(std::nearbyint(x * 441000.0 / 670)); };
    QSignalSpy select(m_view.get(), &TWaveView::OnSelect);
    QSignalSpy cursor(m_view.get(), &TWaveView::OnCursor);
    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(from, 100));
    for (int x : moves)
        QTest::mouseMove(m_view.get(), QPoint(x, 100));
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(moves.last(), 100));
    // Down: cleared selection, then the cursor; one cursor event per move; up: the result.
    QCOMPARE(select.count(), 2);
    QCOMPARE(cursor.count(), 1 + int(moves.size()));
    QCOMPARE(m_view->Selected, selected);
    const QList<QVariant> last = select.last();
    QCOMPARE(last.at(4).toBool(), selected);
    QCOMPARE(last.at(0).toUInt(), selected ? frame(startColumn) : 0u);
    QCOMPARE(last.at(1).toUInt(), selected ? frame(stopColumn) : 0u);
    if (selected) {
        QCOMPARE(m_view->SelStart, frame(startColumn));
        QCOMPARE(m_view->SelStop, frame(stopColumn));
        QCOMPARE(last.at(2).toUInt(), m_view->SamplesToMs(frame(startColumn)));
    }
}

void tst_WaveView::dragShowsOverlay()
{
    loadDocument();
    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(m_view.get(), QPoint(300, 100));
    const QImage &clean = m_view->CleanCopy();
    QVERIFY(pixel(200, 60) != clean.pixelColor(200, 60));
    QCOMPARE(pixel(400, 60), clean.pixelColor(400, 60));
    QCOMPARE(pixel(300, 100), ViewCursorColor);
    // Shrinking the drag restores the columns it left.
    QTest::mouseMove(m_view.get(), QPoint(150, 100));
    QCOMPARE(pixel(200, 60), clean.pixelColor(200, 60));
    QCOMPARE(pixel(150, 100), ViewCursorColor);
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(150, 100));
    QVERIFY(m_view->Selected);
}

void tst_WaveView::clickRightOfWaveAreaIsViewEnd()
{
    loadDocument();
    m_view->SetCursorPosition(100000);
    m_view->ZoomIn();
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(690, 100));
    QCOMPARE(m_view->Position, m_view->ViewEnd);
    QTest::mouseClick(m_view.get(), Qt::LeftButton, {}, QPoint(0, 100));
    QCOMPARE(m_view->Position, m_view->ViewStart);
}

void tst_WaveView::keysMoveCursor_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<uint>("from");
    QTest::addColumn<uint>("to");
    // 10 000 frames over 670 columns: one column is 14 frames.
    QTest::newRow("right") << int(Qt::Key_Right) << 5000u << 5014u;
    QTest::newRow("left") << int(Qt::Key_Left) << 5000u << 4986u;
    QTest::newRow("left at 0") << int(Qt::Key_Left) << 5u << 0u;
    QTest::newRow("right at the end") << int(Qt::Key_Right) << 9995u << 10000u;
    QTest::newRow("home") << int(Qt::Key_Home) << 5000u << 0u;
    QTest::newRow("end") << int(Qt::Key_End) << 5000u << 10000u;
}

void tst_WaveView::keysMoveCursor()
{
    QFETCH(int, key);
    QFETCH(uint, from);
    QFETCH(uint, to);
    loadDocument(10000);
    m_view->SetSelection(100, 200, true);
    m_view->SetCursorPosition(from);
    QSignalSpy select(m_view.get(), &TWaveView::OnSelect);
    QSignalSpy cursor(m_view.get(), &TWaveView::OnCursor);
    QTest::keyClick(m_view.get(), Qt::Key(key));
    QCOMPARE(m_view->Position, to);
    QCOMPARE(cursor.count(), 1);
    QCOMPARE(cursor.at(0).at(0).toUInt(), to);
    QCOMPARE(cursor.at(0).at(1).toUInt(), m_view->SamplesToMs(to));
    // The dropped selection is reported at once.
    QVERIFY(!m_view->Selected);
    QCOMPARE(select.count(), 1);
    QVERIFY(!select.last().at(4).toBool());
    QCOMPARE(m_view->ViewStart, 0u);   // keys never scroll
}

// Shift with a click or an arrow key extends the selection from its far edge, or from the
// cursor when nothing is selected. A 10000-frame document over 670 columns.
void tst_WaveView::shiftExtends_data()
{
    QTest::addColumn<bool>("selectedBefore");  // 3000..5000 selected, cursor at 5000
    QTest::addColumn<QString>("input");        // "click N" (column) or a key name
    QTest::addColumn<uint>("start");
    QTest::addColumn<uint>("stop");
    const auto frame = [](int x) { return uint(std::nearbyint(x * 10000.0 / 670)); };
    QTest::newRow("click right of a selection") << true << "click 500" << 3000u << frame(500);
    QTest::newRow("click left of a selection") << true << "click 10" << frame(10) << 5000u;
    QTest::newRow("click from the cursor") << false << "click 500" << 5000u << frame(500);
    QTest::newRow("right from the cursor") << false << "Right" << 5000u << 5014u;
    QTest::newRow("right moves the cursor's edge") << true << "Right" << 3000u << 5014u;
    QTest::newRow("home") << true << "Home" << 0u << 3000u;
    QTest::newRow("end from the cursor") << false << "End" << 5000u << 10000u;
}

void tst_WaveView::shiftExtends()
{
    QFETCH(bool, selectedBefore);
    QFETCH(QString, input);
    QFETCH(uint, start);
    QFETCH(uint, stop);
    loadDocument(10000);
    if (selectedBefore)
        m_view->SetSelection(3000, 5000, true);
    m_view->SetCursorPosition(5000);
    QSignalSpy select(m_view.get(), &TWaveView::OnSelect);
    if (input.startsWith("click ")) {
        const QPoint at(input.mid(6).toInt(), 100);
        QTest::mousePress(m_view.get(), Qt::LeftButton, Qt::ShiftModifier, at);
        QTest::mouseRelease(m_view.get(), Qt::LeftButton, Qt::ShiftModifier, at);
    } else {
        const Qt::Key key = input == "Right" ? Qt::Key_Right : input == "Home" ? Qt::Key_Home : Qt::Key_End;
        QTest::keyClick(m_view.get(), key, Qt::ShiftModifier);
    }
    QVERIFY(m_view->Selected);
    QCOMPARE(m_view->SelStart, start);
    QCOMPARE(m_view->SelStop, stop);
    QVERIFY(!select.isEmpty());
    QCOMPARE(select.last().at(0).toUInt(), start);
    QCOMPARE(select.last().at(1).toUInt(), stop);
    QVERIFY(select.last().at(4).toBool());
}

// Grabbing an edge of the selection moves that edge; the other stays.
void tst_WaveView::dragSelectionEdge()
{
    loadDocument(10000);
    m_view->SetSelection(2010, 6030, true);  // columns 135 and 404
    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(406, 100));
    QTest::mouseMove(m_view.get(), QPoint(500, 100));
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(500, 100));
    QVERIFY(m_view->Selected);
    QCOMPARE(m_view->SelStart, 2010u);
    QCOMPARE(m_view->SelStop, uint(std::nearbyint(500 * 10000.0 / 670)));
    // Away from the edges a press starts a new selection.
    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(300, 100));
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(300, 100));
    QVERIFY(!m_view->Selected);
}

void tst_WaveView::followCursorTurnsPage()
{
    loadDocument(100000);
    m_view->ZoomIn();
    m_view->ZoomIn();
    const uint32_t length = m_view->ViewLength;
    m_view->ScrollWindow(0, 100000);
    m_view->Repaint();
    m_view->SetCursorPosition(length / 2);
    m_view->FollowCursor();
    QCOMPARE(m_view->ViewStart, 0u);  // still on the page
    m_view->SetCursorPosition(length + 10);
    m_view->FollowCursor();
    QCOMPARE(m_view->ViewStart, length + 10);  // the next page starts at the cursor
    QCOMPARE(m_view->ViewLength, length);
    QCOMPARE(m_scrollBar->value(), int(length + 10));
}

// A view of the whole document stays whole when an edit or an undo changes the length.
void tst_WaveView::wholeViewFollowsLength()
{
    loadDocument(10000);
    const auto runAndRepaint = [this](const std::function<void()> &start) {
        QSignalSpy ready(m_doc.get(), &Twavefile::OnReady);
        start();
        QVERIFY(ready.wait(20000));
        m_view->Repaint();
    };
    runAndRepaint([this] { m_doc->Delete(0, 2000); });
    QCOMPARE(m_view->ViewEnd, 8000u);
    runAndRepaint([this] { m_doc->Undo(); });
    QCOMPARE(m_doc->Samples, 10000u);
    QCOMPARE(m_view->ViewStart, 0u);
    QCOMPARE(m_view->ViewEnd, 10000u);
    // A zoomed view keeps its window.
    m_view->ZoomIn();
    const uint32_t end = m_view->ViewEnd;
    runAndRepaint([this] { m_doc->Redo(); });
    QCOMPARE(m_view->ViewEnd, std::min(end, 8000u));
}

void tst_WaveView::otherKeyStillReportsCursor()
{
    loadDocument(10000);
    m_view->SetSelection(100, 200, true);
    m_view->SetCursorPosition(777);
    QSignalSpy cursor(m_view.get(), &TWaveView::OnCursor);
    QTest::keyClick(m_view.get(), Qt::Key_A);
    QCOMPARE(cursor.count(), 1);
    QCOMPARE(cursor.at(0).at(0).toUInt(), 777u);
    QVERIFY(m_view->Selected);
}

void tst_WaveView::setSelectionLimits()
{
    loadDocument(10000);
    QSignalSpy select(m_view.get(), &TWaveView::OnSelect);
    m_view->SetSelection(20000, 30000, true);
    QCOMPARE(m_view->SelStart, 10000u);
    QCOMPARE(m_view->SelStop, 10000u);
    m_view->SetSelection(900, 300, true);
    QCOMPARE(m_view->SelStart, 300u);
    QCOMPARE(m_view->SelStop, 900u);
    m_view->SetSelectionMs(10, 20, false);
    QCOMPARE(m_view->SelStart, 441u);
    QCOMPARE(m_view->SelStop, 882u);
    QVERIFY(!m_view->Selected);
    QCOMPARE(select.count(), 3);
    QCOMPARE(select.at(1).at(2).toUInt(), m_view->SamplesToMs(300));
    QCOMPARE(select.at(2).at(4).toBool(), false);
}

void tst_WaveView::playAndStop()
{
    loadDocument(10000);
    QSignalSpy status(m_view.get(), &TWaveView::OnPlayStatus);
    m_view->SetSelection(1000, 3000, true);
    m_view->Play();
    QCOMPARE(m_view->PlayStart, 1000u);
    m_view->Selected = false;
    m_view->SetCursorPosition(2500);
    m_view->Play();
    QCOMPARE(m_view->PlayStart, 2500u);
    m_view->Stop();
    QCOMPARE(m_view->PlayStart, 0u);
    if (m_view->Player) {
        QVERIFY(!status.isEmpty());
        QCOMPARE(status.last().at(0).toBool(), false);
        QVERIFY(!m_view->Player->Playing());
    }
    // A cursor beyond the end plays nothing rather than a wrapped-around range.
    m_view->SetCursorPosition(20000);
    m_view->Play();
    QCOMPARE(m_view->PlayStart, 20000u);
    m_view->Stop();
    // Busy: nothing starts.
    m_doc->Busy = true;
    m_view->SetCursorPosition(100);
    m_view->Play();
    QCOMPARE(m_view->PlayStart, 0u);
    m_doc->Busy = false;
}

void tst_WaveView::clickDuringPlaybackRestarts()
{
    loadDocument();
    if (!m_view->Player)
        QSKIP("no audio output here");
    m_view->Play();
    if (!m_view->Player->Playing())
        QSKIP("the player cannot play here");
    const auto frame = [](int x) { return uint(std::nearbyint(x * 441000.0 / 670)); };
    // A click restarts playback at the clicked frame; the first move stops it; the release
    // plays the new selection.
    QTest::mousePress(m_view.get(), Qt::LeftButton, {}, QPoint(100, 100));
    QVERIFY(m_view->Player->Playing());
    QCOMPARE(m_view->PlayStart, frame(100));
    QTest::mouseMove(m_view.get(), QPoint(200, 100));
    QVERIFY(!m_view->Player->Playing());
    QTest::mouseRelease(m_view.get(), Qt::LeftButton, {}, QPoint(200, 100));
    QVERIFY(m_view->Player->Playing());
    QCOMPARE(m_view->PlayStart, frame(100));
    QVERIFY(m_view->Selected);
    m_view->Stop();
    QVERIFY(!m_view->Player->Playing());
}

void tst_WaveView::closeDocument_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("stillReady");
    QTest::addColumn<bool>("closeAfterSave");
    using A = TWaveView::TSaveAnswer;
    QTest::newRow("unmodified: no question") << false << int(A::Cancel) << true << false << false << false;
    QTest::newRow("modified, No") << true << int(A::No) << true << true << false << false;
    QTest::newRow("modified, Cancel") << true << int(A::Cancel) << false << true << true << false;
    QTest::newRow("modified, Yes") << true << int(A::Yes) << false << true << true << true;
}

void tst_WaveView::closeDocument()
{
    QFETCH(bool, modified);
    QFETCH(int, answer);
    QFETCH(bool, result);
    QFETCH(bool, asked);
    QFETCH(bool, stillReady);
    QFETCH(bool, closeAfterSave);
    loadDocument(10000);
    m_view->SetSelection(100, 200, true);
    m_doc->Modified = modified;
    QString question;
    m_view->AskSaveChanges = [&](const QString &text) {
        question = text;
        return TWaveView::TSaveAnswer(answer);
    };
    // The save started by Yes must not run here: a busy document refuses it.
    if (answer == int(TWaveView::TSaveAnswer::Yes))
        m_doc->Busy = true;
    QCOMPARE(m_view->CloseDocument(), result);
    m_doc->Busy = false;
    QCOMPARE(question, asked ? QStringLiteral("Would you like to save changes?") : QString());
    QCOMPARE(bool(m_doc->Ready), stillReady);
    QCOMPARE(m_view->CloseAfterSave, closeAfterSave);
    if (!stillReady) {
        QVERIFY(!m_view->Selected);
        QCOMPARE(pixel(67, 21), QColor(Qt::black));   // the picture without a document
        QVERIFY(m_view->CloseDocument());             // nothing left to close
    }
}

void tst_WaveView::metricsFollowDpi_data()
{
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("ruler");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("font");
    QTest::newRow("96") << 96 << 20 << 30 << 10;
    QTest::newRow("120") << 120 << 25 << 38 << 13;
    QTest::newRow("144") << 144 << 30 << 45 << 15;
}

void tst_WaveView::metricsFollowDpi()
{
    QFETCH(int, dpi);
    QFETCH(int, ruler);
    QFETCH(int, scale);
    QFETCH(int, font);
    m_view->ScaleMetrics(dpi, 96);
    QCOMPARE(RulerHeight, ruler);
    QCOMPARE(ScaleWidth, scale);
    QCOMPARE(LabelFontHeight, font);
    // The separator below the ruler moves with it.
    QCOMPARE(pixel(5, ruler), ViewSeparatorColor);
    QCOMPARE(pixel(ViewWidth - scale - 1, ruler + 5), ViewBackColor);
    QCOMPARE(pixel(ViewWidth - scale + 1, ruler + 5), ViewScaleColor);
    m_view->ScaleMetrics(96, 96);
}

void tst_WaveView::spectrogramPicture()
{
    loadDocument();
    m_view->ShowSpectrogram = true;
    m_view->Repaint();
    // Computed off the GUI thread: the view draws again as the blocks arrive.
    QTRY_COMPARE_WITH_TIMEOUT(m_view->Spectrogram().Pending(), 0, 20000);
    QTest::qWait(100);
    m_view->Repaint();
    // No level-scale labels; the legend's level key in the first lane's top-right corner, its
    // bar from the floor colour to the top colour.
    QVERIFY(m_view->ScaleLabels().empty());
    const TSpectrogramRenderer renderer(m_view->SpectrumSettings, 44100);
    const int waveWidth = m_view->WaveWidth();
    const QRect bar = renderer.Legend({QRect(0, 21, waveWidth, 135 - 21)}, waveWidth, ViewWidth,
                                      LabelFontHeight).Bar;
    QVERIFY(bar.right() < waveWidth && bar.top() > 21);
    QCOMPARE(pixel(bar.left(), bar.center().y()).rgb(), TSpectrogramRenderer::MapColour(0));
    QCOMPARE(pixel(bar.right(), bar.center().y()).rgb(), TSpectrogramRenderer::MapColour(1));
    // Channel 0 (441 Hz, lane rows 21 .. 134) is bright at its row and dark (the map's floor
    // colours, 16-bit rounding lies near -120 dB) near its top; channel 1's pulses light its whole lane.
    const int sineRow = 21 + renderer.FrequencyRow(441, 135 - 21);
    for (int x : {40, 250, 610}) {  // off the ruler's dashed lines
        // Green rises steadily along the map: above 150 lies the upper half of the range.
        QVERIFY2(qGreen(pixel(x, sineRow).rgb()) > 150, qPrintable(QStringLiteral("%1 %2").arg(x).arg(sineRow)));
        QVERIFY(pixel(x, 45).lightness() < 70);   // below the level key
        QVERIFY(pixel(x, 170).rgb() != TSpectrogramRenderer::MapColour(0));
        QVERIFY(!hasWaveColour(x, 21, 249));
    }
    // Selection and cursor are drawn over the spectrogram as over the waveform.
    m_view->SetSelection(100000, 200000, true);
    int x1 = 0, x2 = 0;
    QVERIFY(m_view->SelectionColumns(m_view->WaveWidth(), x1, x2));
    QVERIFY(pixel(x1 + 5, 30) != m_view->CleanCopy().pixelColor(x1 + 5, 30));
    QVERIFY(m_view->CleanCopy().pixelColor(x1 + 5, 30).lightness() < 70);
    m_view->SetCursorPosition(300000);
    QCOMPARE(pixel(m_view->CursorX(), 100), ViewCursorColor);
    // Back to the waveform.
    m_view->ShowSpectrogram = false;
    m_view->Repaint();
    QVERIFY(hasWaveColour(460, 78 - 12, 78 - 11));
}

// A document of many hours (past 2^32 frames): shown whole, scrolled with a bar that counts in
// steps of several frames, selected and reported to the frame. No store is needed: the fields
// say how long it is.
void tst_WaveView::documentBeyond32BitFrames()
{
    constexpr int64_t samples = 5184000000;  // 30 hours at 48 kHz
    m_doc->Channels = 1;
    m_doc->SampleRate = 48000;
    m_doc->Samples = samples;
    m_doc->Ready = true;
    m_view->DocumentLoaded(m_doc.get());
    QCOMPARE(m_view->ViewEnd, samples);
    QCOMPARE(m_view->ShownSamples(), samples);
    const int64_t unit = m_view->ScrollUnit();
    QVERIFY(unit >= 3 && samples / unit <= INT_MAX);

    // Zoomed in at 25 hours; the bar's position is the window's start in its steps.
    const int64_t position = 4320000000;
    m_view->SetCursorPosition(position);
    for (int i = 0; i < 20; ++i)
        m_view->ZoomIn();
    QVERIFY(m_view->ViewStart > UINT32_MAX);
    QVERIFY(m_view->ViewStart <= position && position <= m_view->ViewEnd);
    QCOMPARE(int64_t(m_scrollBar->value()), m_view->ViewStart / unit);
    QCOMPARE(int64_t(m_scrollBar->maximum()), (samples - m_view->ViewLength) / unit);
    m_scrollBar->setValue(m_scrollBar->maximum());
    m_view->ScrollChanged();
    QVERIFY(m_view->ViewEnd > samples - unit && m_view->ViewEnd <= samples);

    // A selection past 2^32 frames, reported to the frame; one beyond the end is held in it.
    QSignalSpy select(m_view.get(), &TWaveView::OnSelect);
    m_view->SetSelection(4400000000, 4600000000, true);
    QCOMPARE(m_view->SelStart, int64_t(4400000000));
    QCOMPARE(select.last().at(0).toLongLong(), qint64(4400000000));
    QCOMPARE(select.last().at(1).toLongLong(), qint64(4600000000));
    QCOMPARE(select.last().at(3).toUInt(), 4600000000u / 48);
    m_view->SetSelection(6000000000, 7000000000, true);
    QCOMPARE(m_view->SelStop, samples);
    // The frame ruler labels frames past 2^32.
    const TRulerMarks marks = TRuler::FrameMarks(m_view->ViewStart, m_view->ViewLength, 1920);
    QVERIFY(!marks.Ticks.empty());
    QVERIFY(marks.Ticks.back().Label.toLongLong() > UINT32_MAX);
}

QTEST_MAIN(tst_WaveView)
#include "tst_WaveView.moc"
