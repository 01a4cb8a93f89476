/*
 * A widget that shows a document's waveform, or the peaks of a document or take still opening, or
 * a spectrogram, and handles the cursor, selection, marker drags, zoom, scrolling and playback.
 * Repaint renders the full picture into m_picture's buffer through TWaveRenderer and keeps a clean
 * copy before the selection and cursor are drawn. cursorUpdate, overlayUpdate and removeOverlay
 * then restore small patches from that copy and redraw only the cursor and the dragged selection,
 * while paintEvent just copies the buffer to the screen. The mouse handlers share Position,
 * SelStart/SelStop, Selected and m_gesture, and the signals OnCursor and OnSelect report each
 * change.
 */
#include "view/WaveView.h"

#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "audio/OpeningPeaks.h"
#include "audio/Player.h"
#include "view/Ruler.h"
#include "view/ScreenDpiWatcher.h"
#include "view/Spectrogram.h"
#include "view/SpectrogramLanes.h"
#include "view/StoreSampleSource.h"
#include "view/ValueAnnouncer.h"
#include "view/ViewPicture.h"
#include "view/WaveAccessible.h"
#include "view/ViewMath.h"
#include "document/WaveFile.h"
#include "view/WaveRenderer.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>
#include <climits>

namespace {

// Columns on either side of a marker or region edge that grab it, and within which a dragged
// edge snaps to the cursor or another edge.
constexpr int MarkerGrip = 4;

// A column as an int; far-away frames give columns well outside any image.
int clampColumn(int64_t X)
{
    // The clamp keeps the cast from overflowing: a frame a billion columns to the right becomes
    // 1000000, still outside any image.
    return static_cast<int>(std::clamp<int64_t>(X, -1000000, 1000000));
}

} // namespace

TWaveView::TWaveView(QWidget *Parent) : QWidget(Parent)
{
    // paintEvent covers the whole widget with the buffer, which Repaint fits to the widget's size,
    // so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a button change the pointer over selection edges.
    setMouseTracking(true);
    TWaveAccessible::Install();
    // Only ScaleViewMetrics runs here: ScaleMetrics also calls Repaint, which needs m_picture, and
    // that is created further down.
    m_dpiWatcher = new TScreenDpiWatcher(this, [this](int Dpi) { ScaleMetrics(Dpi, 96); });
    ScaleViewMetrics(m_dpiWatcher->Dpi(), 96);
    CloseAfterSave = false;
    // Cheap: the sound output is opened by the first play, where a failure is shown.
    m_player = std::make_unique<TPlayer>(-1);
    Player = m_player.get();
    connect(Player, &TPlayer::OnStatus, this, &TWaveView::OnPlayStatus);
    m_spectrogram = std::make_unique<TSpectrogram>();
    // Arrivals are gathered into one render per timer period.
    constexpr int SpectrumRepaintMs = 40;
    m_spectrumTimer.setSingleShot(true);
    m_spectrumTimer.setInterval(SpectrumRepaintMs);
    connect(&m_spectrumTimer, &QTimer::timeout, this, &TWaveView::spectrumArrived);
    // The timer is started only when idle, so a burst of updates yields one spectrumArrived 40 ms
    // after the first, rather than being pushed back by each arrival.
    connect(m_spectrogram.get(), &TSpectrogram::Updated, this, [this] {
        if (!m_spectrumTimer.isActive())
            m_spectrumTimer.start();
    });
    // Playback moves the cursor 25 times a second: a screen reader hears it once a second, and
    // where it stopped.
    m_announcer = new TValueAnnouncer(
        [this] { TWaveAccessible::SendValueChange(this, PositionMs); }, this);
    // The announcer is told whether playback runs, so it can hold back the cursor's many changes
    // during play.
    const auto changed = [this] { m_announcer->Changed(Player && Player->Playing()); };
    connect(this, &TWaveView::OnCursor, this, changed);
    connect(this, &TWaveView::OnSelect, this, changed);
    connect(this, &TWaveView::OnPlayStatus, this, [this](bool Playing) {
        if (!Playing)
            m_announcer->Flush();
    });
    resize(698, 250);
    // Created after resize so the first picture has the widget's size.
    m_picture = std::make_unique<TViewPicture>(size());
    emit OnSelect(0, 0, 0, 0, false);
    m_paintWidth = width();
    m_paintHeight = height();
}

TWaveView::~TWaveView()
{
    // m_player is destroyed after this body; disconnecting first keeps a status signal sent during
    // its teardown from reaching a view that is half destroyed.
    if (m_player)
        disconnect(m_player.get(), nullptr, this, nullptr);
}

const QImage &TWaveView::Buffer() const
{
    return m_picture->Buffer();
}

const QImage &TWaveView::CleanCopy() const
{
    return m_picture->CleanCopy();
}

// ---- Document and window ----

void TWaveView::OpeningStarted(Twavefile *Doc)
{
    Document = Doc;
    m_opening.Started();
    showFromStart(0);
}

void TWaveView::TakeStarted(const TOpeningPeaks *Take)
{
    m_take = Take;
    m_opening.Started();
    showFromStart(0);
}

void TWaveView::TakeEnded()
{
    m_take = nullptr;
    m_opening.Failed();
    showFromStart(0);
}

const TOpeningPeaks *TWaveView::opening() const
{
    // A take wins over the document; one that has not started yet counts as nothing opening.
    if (m_take)
        return m_take->Started() ? m_take : nullptr;
    return TOpeningFollow::Running(Document);
}

int64_t TWaveView::ShownSamples() const
{
    return m_take ? m_take->Frames() : TOpeningFollow::ShownFrames(Document);
}

uint32_t TWaveView::shownRate() const
{
    return m_take ? m_take->SampleRate() : TOpeningFollow::ShownRate(Document);
}

// Resets window, cursor and selection to frame 0 and shows all Frames. Setting m_shownSamples to
// Frames makes Repaint treat the view as showing the whole length, so it keeps doing so as the
// length grows.
void TWaveView::showFromStart(int64_t Frames)
{
    Selected = false;
    ViewStart = 0;
    ViewEnd = ViewLength = m_shownSamples = Frames;
    SelStart = SelStop = Position = PositionMs = 0;
    m_cursorX = 0;
    UpdateScrollBar();
    emit OnCursor(0, 0);
    emit OnSelect(0, 0, 0, 0, false);
    Repaint();
}

bool TWaveView::OpeningProgress()
{
    const TOpeningPeaks *peaks = opening();
    // Returns false without drawing when nothing is opening or the peaks hold nothing new since
    // they were last drawn.
    if (!peaks || !m_opening.HasNews(*peaks))
        return false;
    // Repaint keeps a view of the whole length showing all of it as the length grows.
    Repaint();
    UpdateScrollBar();
    return true;
}

void TWaveView::OpeningFailed()
{
    m_opening.Failed();
    showFromStart(0);
}

void TWaveView::DocumentLoaded(Twavefile *Doc)
{
    if (Doc)
        connect(Doc, &Twavefile::OnMarkers, this, &TWaveView::Repaint, Qt::UniqueConnection);
    if (m_opening.Loaded() && Doc == Document) {
        // The picture was on show while it opened: only the length may differ from the
        // estimate. Cursor and selection stay on their frames; a view of the whole length
        // shows the whole again (Repaint), any other keeps its window within the document.
        const bool moved = KeepWithin(ShownSamples());
        // Recomputed whether or not KeepWithin moved anything; the signals go out only when it
        // did.
        PositionMs = SamplesToMs(Position);
        Repaint();
        UpdateScrollBar();
        if (moved) {
            emit OnCursor(Position, PositionMs);
            emit OnSelect(Selected ? SelStart : 0, Selected ? SelStop : 0,
                          Selected ? SamplesToMs(SelStart) : 0, Selected ? SamplesToMs(SelStop) : 0,
                          Selected);
        }
        return;
    }
    Document = Doc;
    // Any other document starts at frame 0 with its whole length shown.
    showFromStart(ShownSamples());
    clearOverlay();
}

void TWaveView::ZoomIn()
{
    if (documentShown() && ZoomInWindow(ShownSamples())) {
        UpdateScrollBar();
        Repaint();
    }
}

void TWaveView::ZoomOut()
{
    if (documentShown() && ZoomOutWindow(ShownSamples())) {
        UpdateScrollBar();
        Repaint();
    }
}

bool TWaveView::ZoomAt(int X, bool In)
{
    if (!documentShown() || WaveWidth() <= 0)
        return false;
    // X may equal WaveWidth, the column just past the last one, so zooming at the right edge
    // anchors on the window's end frame.
    const int64_t frame = frameAtColumn(std::clamp(X, 0, WaveWidth()));
    if (!ZoomAbout(frame, In ? 1 / 1.5 : 1.5, ShownSamples()))
        return false;
    UpdateScrollBar();
    Repaint();
    return true;
}

void TWaveView::ZoomFull()
{
    if (!documentShown())
        return;
    ShowWhole(ShownSamples());
    UpdateScrollBar();
    Repaint();
}

void TWaveView::ScrollChanged()
{
    if (!documentShown() || !ScrollBar)
        return;
    // Bar positions are in ScrollUnit frames; a negative value is read as 0.
    ScrollWindow(std::max(ScrollBar->value(), 0) * ScrollUnit(), ShownSamples());
    Repaint();
}

void TWaveView::UpdateScrollBar()
{
    if (!ScrollBar)
        return;
    // Qt's maximum is the last position, so the bar ends where the window reaches the
    // document's end; one page step moves by one visible window.
    const QSignalBlocker blocker(ScrollBar);
    const int64_t unit = ScrollUnit();
    // Frames become bar units clamped into int. Example: unit 1000, 5,000,000 frames shown,
    // 1,000,000 in the window: range 0..4000, page step 1000.
    const auto toInt = [unit](int64_t v) { return int(std::clamp<int64_t>(v / unit, 0, INT_MAX)); };
    ScrollBar->setRange(0, toInt(ShownSamples() - ViewLength));
    ScrollBar->setPageStep(toInt(ViewLength));
    ScrollBar->setSingleStep(std::max(toInt(SmallStep()), 1));
    ScrollBar->setValue(toInt(ViewStart));
}

// ---- Drawing ----

void TWaveView::Repaint()
{
    // Renders the whole picture in two passes: the document content, then KeepClean, then
    // selection and cursor. The clean copy is what the cheaper partial updates restore from.
    const bool ready = documentReady();
    const TOpeningPeaks *peaks = opening();
    if (ready || peaks) {
        // A view that showed the whole document keeps showing all of it when an edit, undo or
        // redo changes the length; any other view is only held inside the document.
        const int64_t samples = ShownSamples();
        // Example: the view showed 0..1000 of 1000 frames and an undo makes 1200; it now shows
        // 0..1200. A view of 200..600 keeps its window and is only normalized.
        if (samples != m_shownSamples && ViewStart == 0 && ViewEnd == m_shownSamples) {
            ShowWhole(samples);
            UpdateScrollBar();
        }
        NormalizeView(samples);
        m_shownSamples = samples;
    }
    // A closed document's files are deleted: the spectrogram lets go of their descriptors.
    if (!ready && (!Document || (!Document->Busy && !Document->Store)))
        m_spectrogram->SetStore(nullptr, 0, 0, 0);
    m_paintWidth = width();
    m_paintHeight = height();
    // Refits the buffer to the widget's size and device-pixel ratio before drawing into it.
    m_picture->Fit(size(), devicePixelRatioF());
    {
        QPainter painter(&m_picture->Buffer());
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        renderer.DrawBackground();
        const bool spectrogram = ready && ShowSpectrogram;
        // The spectrogram draws its own lanes; otherwise the level scale uses the document's
        // channels, the opening peaks' channels, or 2 for the empty view.
        const TLaneLayout layout =
            spectrogram ? TSpectrogramLanes::Draw(painter, *m_spectrogram, *Document, *this,
                                                  SpectrumSettings, WaveWidth(), m_paintWidth,
                                                  m_paintHeight, m_picture->Buffer().devicePixelRatio())
                        : renderer.DrawLevelScale(ready ? Document->Channels
                                                  : peaks ? peaks->Channels()
                                                          : 2);
        m_laneCenter = layout.Centers();
        m_scaleLabels = spectrogram ? std::vector<QRect>() : renderer.ScaleLabels();
        // Counts the columns with real content: all of them for a loaded document, as many as the
        // opening has reached, or 0 for the spectrogram and the empty view.
        m_decodedColumns = 0;
        if (!ready && !peaks) {
            renderer.DrawEmptyGrid();
        } else {
            if (peaks) {
                m_decodedColumns = m_opening.Draw(renderer, layout, *peaks, *this, WaveWidth(),
                                                  ShownSamples());
            } else if (!spectrogram) {
                m_decodedColumns = std::max(WaveWidth(), 0);
                std::optional<TStoreFrames> frames;
                if (Document->Store)
                    frames.emplace(*Document->Store, int(Document->Channels));
                // The source reads through frames, which stays empty when the document has no
                // Store.
                TStoreSampleSource source(frames);
                const TWaveData data{&Document->Index, &source, Document->Samples,
                                     int(Document->Channels)};
                renderer.DrawWaveform(*this, layout, data);
            }
            // At most one ruler is drawn: time marks when TimeFormatMs is set, frame marks
            // otherwise, each only if its Show flag is on.
            if (ShowTimeRuler && TimeFormatMs)
                renderer.DrawRuler(
                    TRuler::TimeMarks(ViewStart, ViewEnd, shownRate(), WaveWidth()));
            if (ShowSampleRuler && !TimeFormatMs)
                renderer.DrawRuler(TRuler::FrameMarks(ViewStart, ViewLength, WaveWidth()));
            // The layout is kept for hit tests (markerEdgeAt, RegionAt, updatePointer); its tags
            // start one row below the ruler.
            m_markerLayout = TMarkerLayout(shownMarkers(), *this, WaveWidth(), RulerHeight + 1,
                                           MarkerFont());
            renderer.DrawMarkers(m_markerLayout, MarkerFont());
        }
    }
    // While a document is only opening, its markers may be drawn but the cleared layout makes them
    // unclickable.
    if (!ready)
        m_markerLayout = TMarkerLayout();
    // Also without a document, so that a later cursor update restores this picture and not
    // the last document's.
    m_picture->KeepClean();
    {
        QPainter painter(&m_picture->Buffer());
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        int x1 = 0, x2 = 0;
        // Drawn after KeepClean, so the clean copy never holds the selection or cursor.
        if (SelectionColumns(WaveWidth(), x1, x2))
            renderer.FillSelection(QRect(x1, RulerHeight, x2 - x1, m_paintHeight - RulerHeight));
        m_cursorX = clampColumn(FrameToColumn(Position, WaveWidth()));
        drawCursorMarker(renderer, m_cursorX);
    }
    // The fresh picture carries no drag overlay, so any recorded one is forgotten.
    clearOverlay();
    update();
}

QFont TWaveView::MarkerFont() const
{
    QFont tags = font();
    // The tag font is one pixel taller than the scale labels, but never below 7 pixels.
    tags.setPixelSize(std::max(LabelFontHeight + 1, 7));
    return tags;
}

void TWaveView::spectrumArrived()
{
    if (!ShowSpectrogram || !documentReady() || Document->Busy)
        return;
    // While a button is held the render waits another period: Repaint forgets the drag overlay and
    // would redraw only the committed selection.
    if (m_gesture.ButtonDown()) {
        m_spectrumTimer.start();
        return;
    }
    Repaint();
}

void TWaveView::drawCursorMarker(TWaveRenderer &Renderer, int X)
{
    // Nothing is drawn when the cursor lies outside the window; a cursor exactly at ViewEnd is
    // still drawn.
    if (!documentShown() || ViewLength == 0 || Position < ViewStart || Position > ViewEnd)
        return;
    // Both fields learn the column, so cursorUpdate knows which strip holds the marker.
    m_cursorX = m_lastCursorX = X;
    Renderer.DrawCursorMarker(X);
}

QRect TWaveView::selectionRect() const
{
    int x1 = 0, x2 = 0;
    if (!SelectionColumns(WaveWidth(), x1, x2))
        return {};
    return QRect(x1, RulerHeight, x2 - x1, m_paintHeight - RulerHeight);
}

void TWaveView::cursorUpdate()
{
    m_paintWidth = width();
    m_paintHeight = height();
    // Only the strips around the old and new cursor are restored and redrawn, not the whole
    // picture. Example: old column 100, new 103: columns 98..105 are redone.
    const int x = clampColumn(FrameToColumn(Position, WaveWidth()));
    if (x == m_lastCursorX)
        return;
    const int r = RulerHeight, h = m_paintHeight;
    const QRect area = QRect(m_lastCursorX - 2, r, 5, h - r)
                           .united(QRect(x - 2, r, 5, h - r))
                           .intersected(QRect(0, r, m_paintWidth, h - r));
    if (!area.isEmpty()) {
        QPainter painter(&m_picture->Buffer());
        m_picture->RestoreClean(painter, area);
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        if (Selected)
            renderer.FillSelection(area.intersected(selectionRect()));
        drawCursorMarker(renderer, x);
        update(area);
    }
    // Recorded even when drawCursorMarker skipped drawing because the cursor left the window.
    m_lastCursorX = x;
}

void TWaveView::overlayUpdate(const QRect &Rect)
{
    // The drag overlay is limited to the wave area below the ruler.
    const QRect limit(0, RulerHeight, WaveWidth(), m_paintHeight - RulerHeight);
    const QRect area =
        (m_picture->HasOverlay() ? m_picture->Overlay().united(Rect) : Rect).intersected(limit);
    if (!area.isEmpty()) {
        QPainter painter(&m_picture->Buffer());
        if (m_picture->HasOverlay())
            m_picture->RestoreClean(painter, m_picture->Overlay());
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        renderer.FillSelection(Rect);
        // The restore may have taken part of the cursor marker with it.
        drawCursorMarker(renderer, m_cursorX);
        update(area);
    }
    // Recorded even when nothing was drawn, so the next update or removeOverlay knows its extent.
    m_picture->SetOverlay(Rect);
}

void TWaveView::removeOverlay()
{
    if (m_picture->HasOverlay()) {
        QPainter painter(&m_picture->Buffer());
        m_picture->RestoreClean(painter, m_picture->Overlay());
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        drawCursorMarker(renderer, m_cursorX);
        // Repaints the erased overlay's area on screen before its record is dropped.
        update(m_picture->Overlay());
    }
    clearOverlay();
}

void TWaveView::clearOverlay()
{
    m_picture->ForgetOverlay();
}

void TWaveView::ScaleMetrics(int M, int D)
{
    ScaleViewMetrics(M, D);
    Repaint();
}

void TWaveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_picture->Buffer());
    if (hasFocus()) {
        // The keyboard's focus, visible on the picture but never part of it.
        QPen pen(palette().color(QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel pen on a rectangle inset by one pixel stays inside the widget.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

void TWaveView::focusInEvent(QFocusEvent *Event)
{
    QWidget::focusInEvent(Event);
    update();
}

void TWaveView::focusOutEvent(QFocusEvent *Event)
{
    QWidget::focusOutEvent(Event);
    update();
}

void TWaveView::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    // Renders again only with a Document and only when the size differs from the last render.
    if (Document && (width() != m_paintWidth || height() != m_paintHeight))
        Repaint();
}

void TWaveView::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    m_dpiWatcher->Follow();
}

// ---- Cursor, selection, playback ----

void TWaveView::SetCursorPosition(int64_t Frame)
{
    Position = Frame;
    PositionMs = SamplesToMs(Position);
    emit OnCursor(Position, PositionMs);
    // Only the cursor strips are redrawn; Position is not checked against the document length
    // here.
    cursorUpdate();
}

void TWaveView::SetSelection(int64_t Start, int64_t Stop, bool IsSelected)
{
    // Both ends are clamped to the length and ordered. Example: (900, 300) with 500 frames gives
    // 300..500.
    SelStart = std::min(Start, ShownSamples());
    SelStop = std::min(Stop, ShownSamples());
    if (SelStart > SelStop)
        std::swap(SelStart, SelStop);
    Selected = IsSelected;
    Repaint();
    emit OnSelect(SelStart, SelStop, SamplesToMs(SelStart), SamplesToMs(SelStop), IsSelected);
}

void TWaveView::SetSelectionMs(uint32_t StartMs, uint32_t StopMs, bool IsSelected)
{
    SetSelection(MsToSamples(StartMs), MsToSamples(StopMs), IsSelected);
}

void TWaveView::FollowCursor()
{
    // Scrolls only when the cursor has left [ViewStart, ViewEnd).
    if (!documentShown() || (Position >= ViewStart && Position < ViewEnd))
        return;
    ScrollWindow(Position, ShownSamples());
    UpdateScrollBar();
    Repaint();
}

void TWaveView::Deselect()
{
    const bool drawn = Selected;
    Selected = false;
    // While an operation runs the worker may replace the store: the picture waits for its end.
    if (drawn && ((documentReady() && !Document->Busy) || opening()))
        Repaint();
    emit OnSelect(0, 0, 0, 0, false);
}

void TWaveView::Play()
{
    if (!documentReady() || Document->Busy)
        return;
    const uint32_t channels = Document->Channels;
    const WAVEFORMATEX format = MakeWaveFormat(Document->SampleRate, Document->Channels, 16);
    // The range is in frames; the player is given interleaved sample counts. Example: stereo range
    // 1000..3000 gives length 4000 and start 2000.
    const TWorkRange range = PlayRange(Document->Samples);
    PlayStart = range.Start;
    const int64_t length = range.Stop - range.Start;
    if (!Player)
        return;
    try {
        Player->Prepare(&Document->Store, Document->PlayGate.get(), format, false,
                        int64_t(channels) * length, int64_t(channels) * PlayStart);
    } catch (const EngineError &error) {
        if (ShowMessage)
            ShowMessage(error.message());
    } catch (const std::exception &error) {
        // Anything else (no memory for the stream) ends here too, never in the event loop.
        if (ShowMessage)
            ShowMessage(QString::fromLocal8Bit(error.what()));
    }
    Player->Start();
}

void TWaveView::Stop()
{
    if (!Player)
        return;
    Player->Stop();
    PlayStart = 0;
}

void TWaveView::GetLevels(std::array<int16_t, 8> &Levels)
{
    if (Player)
        Player->GetLevels(Levels);
}

bool TWaveView::CloseDocument()
{
    CloseAfterSave = false;
    if (!documentReady())
        return true;
    // The output is released before asking, so it is given up even if the user cancels.
    if (Player)
        Player->Release();
    bool result = true;
    if (Document->Modified) {
        const QString text =
            QCoreApplication::translate("waveview", "Would you like to save changes?");
        // Without an AskSaveChanges callback the answer is Cancel, so a modified document stays
        // open.
        const TSaveAnswer answer = AskSaveChanges ? AskSaveChanges(text) : TSaveAnswer::Cancel;
        if (answer == TSaveAnswer::Yes) {
            Document->Save();
            CloseAfterSave = true;
            // Yes starts a save and reports false; CloseAfterSave records that a close is still
            // wanted.
            result = false;
        } else {
            result = answer == TSaveAnswer::No;
        }
    }
    if (result) {
        Selected = false;
        Document->Close();
        Repaint();
        emit OnSelect(0, 0, 0, 0, false);
    }
    return result;
}

// ---- Mouse and keys ----

int TWaveView::limitColumn(int X) const
{
    // Clamps to 0..width-ScaleWidth, using the current width rather than the last render's.
    return std::min(std::max(X, 0), width() - ScaleWidth);
}

int64_t TWaveView::frameAtColumn(int X) const
{
    // Columns left of the wave area never give a frame below 0.
    return std::max<int64_t>(ColumnToFrame(X, WaveWidth()), 0);
}

void TWaveView::mousePressEvent(QMouseEvent *Event)
{
    QWidget::mousePressEvent(Event);
    setFocus(Qt::MouseFocusReason);
    if (Event->button() != Qt::LeftButton)
        return;
    const int x = limitColumn(Event->position().toPoint().x());
    // The press is recorded before the document check, so ButtonDown is true even over an empty
    // view.
    m_gesture.Press();
    if (!documentShown())
        return;
    const bool shift = Event->modifiers().testFlag(Qt::ShiftModifier);
    const TMarkerLayout::THit hit =
        shift ? TMarkerLayout::THit() : markerEdgeAt(x, Event->position().toPoint().y());
    if (hit.Index >= 0) {
        m_markerDrag.Begin(Document->Markers, hit.Index, hit.Edge, x, Position);
        setCursor(Qt::SizeHorCursor);
    } else if (shift) {
        extensionStart(TSelectionGesture::ExtensionAnchor(Selected, {SelStart, SelStop}, Position,
                                                          frameAtColumn(x)),
                       x);
    } else if (const int edge = edgeAt(x)) {
        // Grabbing one selection edge anchors the drag at the other: edge 1 drags the start
        // against SelStop.
        extensionStart(edge == 1 ? SelStop : SelStart, x);
    } else {
        selectionStart(x);
    }
}

int TWaveView::edgeAt(int X) const
{
    int x1 = 0, x2 = 0;
    return SelectionColumns(WaveWidth(), x1, x2) ? TSelectionGesture::EdgeAt(X, x1, x2) : 0;
}

void TWaveView::extensionStart(int64_t Anchor, int X)
{
    // The drag draws the selection as an overlay over the clean picture, as a new one.
    Deselect();
    m_gesture.BeginExtension(std::min(Anchor, ShownSamples()));
    clearOverlay();
    selectionExtension(X);
}

void TWaveView::selectionStart(int X)
{
    if (!documentShown())
        return;
    Selected = false;
    emit OnSelect(0, 0, 0, 0, false);
    m_gesture.Begin(frameAtColumn(X), X);
    Position = m_gesture.Anchor();
    PositionMs = SamplesToMs(Position);
    emit OnCursor(Position, PositionMs);
    // Playing restarts from the new cursor; RestartPlay makes the drag stop playback on its first
    // move and play again on release.
    if (Player && Player->Playing()) {
        Play();
        m_gesture.SetRestartPlay(true);
    }
    SelStart = SelStop = m_gesture.Anchor();
    clearOverlay();
    Repaint();
}

TMarkerLayout::THit TWaveView::markerEdgeAt(int X, int Y) const
{
    const TMarkerLayout::THit hit = m_markerLayout.EdgeAt(X, MarkerGrip);
    // Only marker edges inside the wave area count.
    if (hit.Index < 0 || X >= WaveWidth())
        return {};
    const bool nearTags = Y < RulerHeight + 1 + m_markerLayout.TagHeight();
    // In the tag rows a marker edge always wins; below them it wins only where no selection edge
    // lies.
    return nearTags || edgeAt(X) == 0 ? hit : TMarkerLayout::THit();
}

void TWaveView::markerDragMove(int X)
{
    const int64_t frame = ColumnToFrame(X, WaveWidth());
    // Frames per column and MarkerGrip let the drag snap within four columns of the cursor or
    // another edge.
    if (m_markerDrag.MoveTo(frame, FramesPerColumn(WaveWidth()), MarkerGrip, ShownSamples()))
        Repaint();
}

void TWaveView::markerDragEnd(int X)
{
    m_markerDrag.End();
    if (m_markerDrag.Moved()) {
        // A refused change (an operation started meanwhile) shows the document's list again.
        if (!Document->SetMarkers(m_markerDrag.Markers()))
            Repaint();
        return;
    }
    // A marker edge pressed and released without moving acts as a plain click at X.
    selectionStart(X);
    selectionEnd(X);
}

void TWaveView::mouseDoubleClickEvent(QMouseEvent *Event)
{
    QWidget::mouseDoubleClickEvent(Event);
    if (Event->button() != Qt::LeftButton || !documentReady())
        return;
    const qsizetype region = m_markerLayout.RegionAt(Event->position().toPoint().x());
    // The index is checked against the list, since the layout is from the last render.
    if (region < 0 || region >= Document->Markers.Count())
        return;
    const TMarker &item = Document->Markers.At(region);
    // The press before has started a plain selection drag: it ends here.
    m_gesture.Abandon();
    removeOverlay();
    Position = item.Start;
    PositionMs = SamplesToMs(Position);
    emit OnCursor(Position, PositionMs);
    SetSelection(item.Start, item.End, true);
}

void TWaveView::updatePointer(int X)
{
    if (documentShown() && !m_gesture.ButtonDown()
        && (edgeAt(X) != 0 || m_markerLayout.EdgeAt(X, MarkerGrip).Index >= 0))
        setCursor(Qt::SizeHorCursor);
    else if (!m_gesture.ButtonDown() || !m_gesture.Selecting())
        unsetCursor();
}

void TWaveView::mouseMoveEvent(QMouseEvent *Event)
{
    QWidget::mouseMoveEvent(Event);
    if (!m_gesture.ButtonDown()) {
        const int x = Event->position().toPoint().x();
        // Columns in the scale margin are sent far left so no selection or marker edge matches
        // them.
        updatePointer(x < WaveWidth() ? x : INT_MIN / 2);
        return;
    }
    if (m_markerDrag.Active()) {
        markerDragMove(limitColumn(Event->position().toPoint().x()));
        return;
    }
    selectionExtension(limitColumn(Event->position().toPoint().x()));
    // Stop is called on each move, so playback begun from this press stays stopped until release.
    if (m_gesture.RestartPlay())
        Stop();
}

void TWaveView::selectionExtension(int X)
{
    if (!documentShown())
        return;
    if (m_gesture.Selecting()) {
        const int64_t p = frameAtColumn(X);
        // The cursor is held inside the length, while Follow gets the unclamped frame.
        Position = std::min(p, ShownSamples());
        PositionMs = SamplesToMs(Position);
        emit OnCursor(Position, PositionMs);
        m_cursorX = clampColumn(FrameToColumn(Position, WaveWidth()));
        const TSelectionGesture::TSpan span = m_gesture.Follow(p);
        SelStart = span.Start;
        SelStop = span.Stop;
        cursorUpdate();
        int x1 = 0, x2 = 0;
        // Without drag columns to show, the overlay is erased.
        if (DragColumns(WaveWidth(), x1, x2))
            overlayUpdate(QRect(x1, RulerHeight, x2 - x1, m_paintHeight - RulerHeight));
        else
            removeOverlay();
    }
    update();
}

void TWaveView::mouseReleaseEvent(QMouseEvent *Event)
{
    QWidget::mouseReleaseEvent(Event);
    if (Event->button() != Qt::LeftButton || !m_gesture.ButtonDown())
        return;
    if (m_markerDrag.Active()) {
        m_gesture.Release();
        markerDragEnd(limitColumn(Event->position().toPoint().x()));
    } else {
        selectionEnd(limitColumn(Event->position().toPoint().x()));
    }
    m_gesture.Release();
    updatePointer(Event->position().toPoint().x());
    if (m_gesture.RestartPlay()) {
        Play();
        m_gesture.SetRestartPlay(false);
    }
    clearOverlay();
}

void TWaveView::selectionEnd(int X)
{
    if (!documentShown())
        return;
    // m_gesture decides whether the press and release make a selection.
    const bool selects = m_gesture.End(X, {SelStart, SelStop});
    // Erased here too, as the branch without a selection may not render again.
    removeOverlay();
    if (selects) {
        Selected = true;
        Repaint();
        emit OnSelect(SelStart, SelStop, SamplesToMs(SelStart), SamplesToMs(SelStop), true);
        return;
    }
    if (Selected) {
        Selected = false;
        Repaint();
    }
    emit OnSelect(0, 0, 0, 0, false);
}

void TWaveView::keyPressEvent(QKeyEvent *Event)
{
    QWidget::keyPressEvent(Event);
    if (!documentShown())
        return;
    // One pixel column, with the width of the last render.
    const int64_t step = WaveWidth() > 0 ? std::max<int64_t>(ViewLength / WaveWidth(), 1) : 1;
    const TSelectionGesture::TKeyMove move = TSelectionGesture::Key(
        Event->key(), Event->modifiers().testFlag(Qt::ShiftModifier), Position, ShownSamples(),
        step, Selected, {SelStart, SelStop});
    if (move.Moved) {
        Event->accept();
        Position = move.Position;
        // Shift extends the selection from its other edge (or from the cursor); a plain move
        // drops it.
        if (move.Extend)
            SetSelection(move.Span.Start, move.Span.Stop, move.Span.Start != move.Span.Stop);
        else if (Selected)
            Deselect();
        else
            Repaint();
    }
    // Sent and redrawn even when the key did not move the cursor.
    PositionMs = SamplesToMs(Position);
    emit OnCursor(Position, PositionMs);
    cursorUpdate();
}
