#include "view/WaveView.h"

#include "view/DecodedColumns.h"
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "audio/OpeningPeaks.h"
#include "view/OpeningSampleSource.h"
#include "audio/Player.h"
#include "view/Ruler.h"
#include "view/Spectrogram.h"
#include "view/StoreSampleSource.h"
#include "view/ValueAnnouncer.h"
#include "view/WaveAccessible.h"
#include "view/ViewMath.h"
#include "document/WaveFile.h"
#include "view/WaveRenderer.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWindow>
#include <algorithm>
#include <cstring>
#include <climits>

namespace {

// Columns on either side of a marker or region edge that grab it, and within which a dragged
// edge snaps to the cursor or another edge.
constexpr int MarkerGrip = 4;

// A column as an int; far-away frames give columns well outside any image.
int clampColumn(int64_t X)
{
    return static_cast<int>(std::clamp<int64_t>(X, -1000000, 1000000));
}

} // namespace

TWaveView::TWaveView(QWidget *Parent) : QWidget(Parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    // Moves without a button change the pointer over selection edges.
    setMouseTracking(true);
    TWaveAccessible::Install();
    m_dpi = logicalDpiY();
    ScaleViewMetrics(m_dpi, 96);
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
    connect(m_spectrogram.get(), &TSpectrogram::Updated, this, [this] {
        if (!m_spectrumTimer.isActive())
            m_spectrumTimer.start();
    });
    // Playback moves the cursor 25 times a second: a screen reader hears it once a second, and
    // where it stopped.
    m_announcer = new TValueAnnouncer([this] { sendValueChange(); }, this);
    const auto changed = [this] { m_announcer->Changed(Player && Player->Playing()); };
    connect(this, &TWaveView::OnCursor, this, changed);
    connect(this, &TWaveView::OnSelect, this, changed);
    connect(this, &TWaveView::OnPlayStatus, this, [this](bool Playing) {
        if (!Playing)
            m_announcer->Flush();
    });
    resize(698, 250);
    m_buffer = QImage(size(), QImage::Format_ARGB32_Premultiplied);
    m_buffer.fill(Qt::black);
    m_cleanCopy = m_buffer;
    emit OnSelect(0, 0, 0, 0, false);
    m_paintWidth = width();
    m_paintHeight = height();
}

TWaveView::~TWaveView()
{
    if (m_player)
        disconnect(m_player.get(), nullptr, this, nullptr);
}

bool TWaveView::documentReady() const
{
    return Document && Document->Ready;
}

const TOpeningPeaks *TWaveView::opening() const
{
    if (!Document || documentReady() || !Document->Opening || !Document->Opening->Started())
        return nullptr;
    return Document->Opening.get();
}

bool TWaveView::documentShown() const
{
    return documentReady() || opening();
}

uint32_t TWaveView::shownRate() const
{
    if (!Document)
        return 0;
    // While opening, the document's own fields belong to the worker.
    if (Document->Opening)
        return opening() ? opening()->SampleRate() : 0;
    return Document->SampleRate;
}

int64_t TWaveView::ShownSamples() const
{
    if (!Document)
        return 0;
    if (Document->Opening)
        return opening() ? opening()->Frames() : 0;
    return Document->Samples;
}

int64_t TWaveView::documentSamples() const
{
    return ShownSamples();
}

// ---- Document and window ----

void TWaveView::OpeningStarted(Twavefile *Doc)
{
    Document = Doc;
    m_followsOpen = true;
    m_openingVersion = 0;
    Selected = false;
    ViewStart = ViewEnd = ViewLength = m_shownSamples = 0;
    SelStart = SelStop = Position = PositionMs = 0;
    m_cursorX = 0;
    updateScrollBar();
    emit OnCursor(0, 0);
    emit OnSelect(0, 0, 0, 0, false);
    Repaint();
}

bool TWaveView::OpeningProgress()
{
    const TOpeningPeaks *peaks = opening();
    if (!peaks || peaks->Version() == m_openingVersion)
        return false;
    // Repaint keeps a view of the whole length showing all of it as the length grows.
    Repaint();
    updateScrollBar();
    return true;
}

void TWaveView::OpeningFailed()
{
    m_followsOpen = false;
    TIndexData().swap(m_openingIndex);
    Selected = false;
    ViewStart = ViewEnd = ViewLength = m_shownSamples = 0;
    SelStart = SelStop = Position = PositionMs = 0;
    updateScrollBar();
    emit OnCursor(0, 0);
    emit OnSelect(0, 0, 0, 0, false);
    Repaint();
}

void TWaveView::DocumentLoaded(Twavefile *Doc)
{
    if (Doc)
        connect(Doc, &Twavefile::OnMarkers, this, &TWaveView::Repaint, Qt::UniqueConnection);
    TIndexData().swap(m_openingIndex);
    if (std::exchange(m_followsOpen, false) && Doc == Document) {
        // The picture was on show while it opened: only the length may differ from the
        // estimate. Cursor and selection stay on their frames; a view of the whole length
        // shows the whole again (Repaint), any other keeps its window within the document.
        const int64_t samples = documentSamples();
        const bool moved = Position > samples || SelStop > samples;
        Position = std::min(Position, samples);
        PositionMs = SamplesToMs(Position);
        SelStart = std::min(SelStart, samples);
        SelStop = std::min(SelStop, samples);
        Selected = Selected && SelStart != SelStop;
        Repaint();
        updateScrollBar();
        if (moved) {
            emit OnCursor(Position, PositionMs);
            emit OnSelect(Selected ? SelStart : 0, Selected ? SelStop : 0,
                          Selected ? SamplesToMs(SelStart) : 0, Selected ? SamplesToMs(SelStop) : 0,
                          Selected);
        }
        return;
    }
    Document = Doc;
    Selected = false;
    ViewStart = 0;
    ViewEnd = ViewLength = m_shownSamples = documentSamples();
    updateScrollBar();
    SelStart = SelStop = Position = PositionMs = 0;
    m_cursorX = 0;
    emit OnCursor(0, 0);
    emit OnSelect(0, 0, 0, 0, false);
    Repaint();
    clearOverlay();
}

void TWaveView::ZoomIn()
{
    if (documentShown() && ZoomInWindow(documentSamples())) {
        updateScrollBar();
        Repaint();
    }
}

void TWaveView::ZoomOut()
{
    if (documentShown() && ZoomOutWindow(documentSamples())) {
        updateScrollBar();
        Repaint();
    }
}

bool TWaveView::ZoomAt(int X, bool In)
{
    if (!documentShown() || WaveWidth() <= 0)
        return false;
    const int64_t frame = frameAtColumn(std::clamp(X, 0, WaveWidth()));
    if (!ZoomAbout(frame, In ? 1 / 1.5 : 1.5, documentSamples()))
        return false;
    updateScrollBar();
    Repaint();
    return true;
}

void TWaveView::sendValueChange()
{
    QAccessibleValueChangeEvent event(this, PositionMs / 1000.0);
    QAccessible::updateAccessibility(&event);
    // The words of the value travel in the description.
    QAccessibleEvent words(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&words);
}

void TWaveView::ZoomFull()
{
    if (!documentShown())
        return;
    ShowWhole(documentSamples());
    updateScrollBar();
    Repaint();
}

void TWaveView::ScrollChanged()
{
    if (!documentShown() || !ScrollBar)
        return;
    ScrollWindow(std::max(ScrollBar->value(), 0) * ScrollUnit(), documentSamples());
    Repaint();
}

void TWaveView::updateScrollBar()
{
    UpdateScrollBar();
}

int64_t TWaveView::ScrollUnit() const
{
    return std::max<int64_t>(1, (documentSamples() + INT_MAX - 1) / INT_MAX);
}

bool TWaveView::CanScroll() const
{
    return documentSamples() - 100 >= ViewLength;
}

void TWaveView::UpdateScrollBar()
{
    if (!ScrollBar)
        return;
    // Qt's maximum is the last position, so the bar ends where the window reaches the
    // document's end; one page step moves by one visible window.
    const QSignalBlocker blocker(ScrollBar);
    const int64_t unit = ScrollUnit();
    const auto toInt = [unit](int64_t v) { return int(std::clamp<int64_t>(v / unit, 0, INT_MAX)); };
    ScrollBar->setRange(0, toInt(documentSamples() - ViewLength));
    ScrollBar->setPageStep(toInt(ViewLength));
    ScrollBar->setSingleStep(std::max(toInt(SmallStep()), 1));
    ScrollBar->setValue(toInt(ViewStart));
}

int64_t TWaveView::MsToSamples(uint32_t Ms) const
{
    return MsToFrames(Ms, shownRate());
}

uint32_t TWaveView::SamplesToMs(int64_t Frames) const
{
    return FramesToMs(Frames, shownRate());
}

// ---- Drawing ----

int TWaveView::WaveWidth() const
{
    return m_paintWidth - ScaleWidth;
}

void TWaveView::Repaint()
{
    const bool ready = documentReady();
    const TOpeningPeaks *peaks = opening();
    if (ready || peaks) {
        // A view that showed the whole document keeps showing all of it when an edit, undo or
        // redo changes the length; any other view is only held inside the document.
        const int64_t samples = documentSamples();
        if (samples != m_shownSamples && ViewStart == 0 && ViewEnd == m_shownSamples) {
            ShowWhole(samples);
            updateScrollBar();
        }
        NormalizeView(samples);
        m_shownSamples = samples;
    }
    // A closed document's files are deleted: the spectrogram lets go of their descriptors.
    if (!ready && (!Document || (!Document->Busy && !Document->Store)))
        m_spectrogram->SetStore(nullptr, 0, 0, 0);
    m_paintWidth = width();
    m_paintHeight = height();
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = size() * ratio;
    if (m_buffer.size() != pixels || m_buffer.devicePixelRatio() != ratio) {
        m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_buffer.setDevicePixelRatio(ratio);
    }
    {
        QPainter painter(&m_buffer);
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        renderer.DrawBackground();
        const bool spectrogram = ready && ShowSpectrogram;
        const TLaneLayout layout = spectrogram ? drawSpectrogram(painter)
                                               : renderer.DrawLevelScale(ready   ? Document->Channels
                                                                         : peaks ? peaks->Channels()
                                                                                 : 2);
        m_laneCenter = layout.Centers();
        m_scaleLabels = spectrogram ? std::vector<QRect>() : renderer.ScaleLabels();
        m_decodedColumns = 0;
        if (!ready && !peaks) {
            renderer.DrawEmptyGrid();
        } else {
            if (peaks) {
                drawOpening(renderer, layout, *peaks);
            } else if (!spectrogram) {
                m_decodedColumns = std::max(WaveWidth(), 0);
                std::optional<TStoreFrames> frames;
                if (Document->Store)
                    frames.emplace(*Document->Store, int(Document->Channels));
                TStoreSampleSource source(frames);
                const TWaveData data{&Document->Index, &source, Document->Samples,
                                     int(Document->Channels)};
                renderer.DrawWaveform(*this, layout, data);
            }
            if (ShowTimeRuler && TimeFormatMs)
                renderer.DrawRuler(
                    TRuler::TimeMarks(ViewStart, ViewEnd, shownRate(), WaveWidth()));
            if (ShowSampleRuler && !TimeFormatMs)
                renderer.DrawRuler(TRuler::FrameMarks(ViewStart, ViewLength, WaveWidth()));
            m_markerLayout = TMarkerLayout(shownMarkers(), *this, WaveWidth(), RulerHeight + 1,
                                           MarkerFont());
            renderer.DrawMarkers(m_markerLayout, MarkerFont());
        }
    }
    if (!ready)
        m_markerLayout = TMarkerLayout();
    // Also without a document, so that a later cursor update restores this picture and not
    // the last document's.
    // Copied into the same memory each time: a fresh image of this size would be paged in anew.
    if (m_cleanCopy.size() == m_buffer.size() && m_cleanCopy.format() == m_buffer.format()
        && m_cleanCopy.bytesPerLine() == m_buffer.bytesPerLine()) {
        std::memcpy(m_cleanCopy.bits(), m_buffer.constBits(), size_t(m_buffer.sizeInBytes()));
        m_cleanCopy.setDevicePixelRatio(m_buffer.devicePixelRatio());
    } else {
        m_cleanCopy = m_buffer.copy();
    }
    {
        QPainter painter(&m_buffer);
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        int x1 = 0, x2 = 0;
        if (SelectionColumns(WaveWidth(), x1, x2))
            renderer.FillSelection(QRect(x1, RulerHeight, x2 - x1, m_paintHeight - RulerHeight));
        m_cursorX = clampColumn(FrameToColumn(Position, WaveWidth()));
        drawCursorMarker(renderer, m_cursorX);
    }
    clearOverlay();
    update();
}

QFont TWaveView::MarkerFont() const
{
    QFont tags = font();
    tags.setPixelSize(std::max(LabelFontHeight + 1, 7));
    return tags;
}

const TMarkerList &TWaveView::shownMarkers() const
{
    return m_markerDrag.Active() ? m_markerDrag.Markers() : Document->Markers;
}

void TWaveView::drawOpening(TWaveRenderer &Renderer, const TLaneLayout &Layout,
                            const TOpeningPeaks &Peaks)
{
    // The version first: anything published after it is drawn at the next progress tick.
    m_openingVersion = Peaks.Version();
    const int width = WaveWidth();
    if (ViewLength == 0 || width <= 0)
        return;
    const auto stretches = Peaks.Stretches();
    const int channels = Peaks.Channels();
    const int64_t blocks = (Peaks.Frames() + IndexBlockFrames - 1) / IndexBlockFrames;
    // Only the blocks of the visible window are read; the rest of the index is never looked at.
    m_openingIndex.resize(size_t(blocks) * size_t(channels));
    const int64_t first = std::min<int64_t>(ViewStart / IndexBlockFrames, blocks);
    const int64_t last = std::min<int64_t>(int64_t(ViewEnd) / IndexBlockFrames + 2, blocks);
    Peaks.Read(stretches, first, last - first, m_openingIndex.data() + first * channels);
    const double perColumn = FramesPerColumn(width);
    std::unique_ptr<TOpeningSampleSource> samples;
    if (perColumn < TColumnPeaks::IndexThreshold)
        samples =
            std::make_unique<TOpeningSampleSource>(Peaks.StoreName(), Peaks.Kind(), channels);
    const TWaveData data{&m_openingIndex, samples.get(), documentSamples(), channels};
    Renderer.DrawWaveform(*this, Layout, data);
    std::vector<std::pair<int64_t, int64_t>> frames;
    for (const auto &[from, to] : stretches)
        frames.emplace_back(from * IndexBlockFrames, to * IndexBlockFrames);
    const std::vector<bool> decoded =
        TDecodedColumns::Of(*this, width, frames, TColumnPeaks::IndexThreshold);
    m_decodedColumns = int(std::count(decoded.begin(), decoded.end(), true));
    for (const auto &[x1, x2] : TDecodedColumns::Gaps(decoded))
        Renderer.HatchColumns(x1, x2);
}

TLaneLayout TWaveView::drawSpectrogram(QPainter &Painter)
{
    const TLaneLayout layout(m_paintHeight, RulerHeight, int(Document->Channels));
    m_spectrogram->SetStore(Document->Store.get(), int(Document->Channels), Document->Samples,
                            int(Document->SampleRate));
    std::vector<QRect> lanes;
    const int count = std::min(layout.Lanes(), MaxLanes);
    for (int i = 0; i < count; ++i) {
        const int top = i == 0 ? RulerHeight + 1 : layout.Boundary(i - 1) + 1;
        const int bottom = i == layout.Lanes() - 1 ? m_paintHeight - 1 : layout.Boundary(i) - 1;
        lanes.emplace_back(0, top, WaveWidth(), std::max(bottom - top + 1, 0));
    }
    if (lanes.empty() || WaveWidth() <= 0)
        return layout;
    const QImage picture = m_spectrogram->Picture(*this, WaveWidth(), lanes, SpectrumSettings,
                                                  m_buffer.devicePixelRatio());
    const int top = lanes.front().top();
    const int height = lanes.back().bottom() + 1 - top;
    const qreal ratio = picture.devicePixelRatio();
    Painter.drawImage(QRectF(0, top, WaveWidth(), height), picture,
                      QRectF(0, top * ratio, WaveWidth() * ratio, height * ratio));
    m_spectrogram->DrawLegend(Painter, lanes, WaveWidth(), m_paintWidth, LabelFontHeight,
                              SpectrumSettings);
    return layout;
}

void TWaveView::spectrumArrived()
{
    if (!ShowSpectrogram || !documentReady() || Document->Busy)
        return;
    if (m_buttonDown) {
        m_spectrumTimer.start();
        return;
    }
    Repaint();
}

void TWaveView::drawCursorMarker(TWaveRenderer &Renderer, int X)
{
    if (!documentShown() || ViewLength == 0 || Position < ViewStart || Position > ViewEnd)
        return;
    m_cursorX = m_lastCursorX = X;
    Renderer.DrawCursorMarker(X);
}

void TWaveView::restoreClean(QPainter &Painter, const QRect &Rect)
{
    const qreal ratio = m_buffer.devicePixelRatio();
    const QRectF source(QPointF(Rect.topLeft()) * ratio, QSizeF(Rect.size()) * ratio);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(QRectF(Rect), m_cleanCopy, source);
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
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
    const int x = clampColumn(FrameToColumn(Position, WaveWidth()));
    if (x == m_lastCursorX)
        return;
    const int r = RulerHeight, h = m_paintHeight;
    const QRect area = QRect(m_lastCursorX - 2, r, 5, h - r)
                           .united(QRect(x - 2, r, 5, h - r))
                           .intersected(QRect(0, r, m_paintWidth, h - r));
    if (!area.isEmpty()) {
        QPainter painter(&m_buffer);
        restoreClean(painter, area);
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        if (Selected)
            renderer.FillSelection(area.intersected(selectionRect()));
        drawCursorMarker(renderer, x);
        update(area);
    }
    m_lastCursorX = x;
}

void TWaveView::overlayUpdate(const QRect &Rect)
{
    const QRect limit(0, RulerHeight, WaveWidth(), m_paintHeight - RulerHeight);
    const QRect area = (m_overlayValid ? m_overlayRect.united(Rect) : Rect).intersected(limit);
    if (!area.isEmpty()) {
        QPainter painter(&m_buffer);
        if (m_overlayValid)
            restoreClean(painter, m_overlayRect);
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        renderer.FillSelection(Rect);
        // The restore may have taken part of the cursor marker with it.
        drawCursorMarker(renderer, m_cursorX);
        update(area);
    }
    m_overlayRect = Rect;
    m_overlayValid = true;
}

void TWaveView::removeOverlay()
{
    if (m_overlayValid) {
        QPainter painter(&m_buffer);
        restoreClean(painter, m_overlayRect);
        TWaveRenderer renderer(painter, m_paintWidth, m_paintHeight);
        drawCursorMarker(renderer, m_cursorX);
        update(m_overlayRect);
    }
    clearOverlay();
}

void TWaveView::clearOverlay()
{
    m_overlayValid = false;
    m_overlayRect = QRect();
}

void TWaveView::ScaleMetrics(int M, int D)
{
    ScaleViewMetrics(M, D);
    Repaint();
}

void TWaveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_buffer);
    if (hasFocus()) {
        // The keyboard's focus, visible on the picture but never part of it.
        QPen pen(palette().color(QPalette::Highlight), 2);
        pen.setJoinStyle(Qt::MiterJoin);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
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
    if (Document && (width() != m_paintWidth || height() != m_paintHeight))
        Repaint();
}

void TWaveView::showEvent(QShowEvent *Event)
{
    QWidget::showEvent(Event);
    QWindow *window = windowHandle() ? windowHandle() : this->window()->windowHandle();
    if (!window || m_watchedWindow == window)
        return;
    m_watchedWindow = window;
    connect(window, &QWindow::screenChanged, this, &TWaveView::watchScreen);
    watchScreen(window->screen());
}

void TWaveView::watchScreen(QScreen *Screen)
{
    if (!Screen)
        return;
    disconnect(m_dpiConnection);
    m_dpiConnection = connect(Screen, &QScreen::logicalDotsPerInchChanged, this,
                              [this](qreal Dpi) {
                                  m_dpi = qRound(Dpi);
                                  ScaleMetrics(m_dpi, 96);
                              });
    const int dpi = qRound(Screen->logicalDotsPerInchY());
    if (dpi != m_dpi) {
        m_dpi = dpi;
        ScaleMetrics(dpi, 96);
    }
}

// ---- Cursor, selection, playback ----

void TWaveView::SetCursorPosition(int64_t Frame)
{
    Position = Frame;
    PositionMs = SamplesToMs(Position);
    emit OnCursor(Position, PositionMs);
    cursorUpdate();
}

void TWaveView::SetSelection(int64_t Start, int64_t Stop, bool IsSelected)
{
    SelStart = std::min(Start, documentSamples());
    SelStop = std::min(Stop, documentSamples());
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
    if (!documentShown() || (Position >= ViewStart && Position < ViewEnd))
        return;
    ScrollWindow(Position, documentSamples());
    updateScrollBar();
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
    int64_t length = 0;
    if (Selected) {
        PlayStart = SelStart;
        length = SelStop - SelStart;
    } else {
        PlayStart = Position;
        // A cursor set beyond the end plays nothing rather than a wrapped-around length.
        length = Position < Document->Samples ? Document->Samples - Position : 0;
    }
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
    if (Player)
        Player->Release();
    bool result = true;
    if (Document->Modified) {
        const QString text =
            QCoreApplication::translate("waveview", "Would you like to save changes?");
        const TSaveAnswer answer = AskSaveChanges ? AskSaveChanges(text) : TSaveAnswer::Cancel;
        if (answer == TSaveAnswer::Yes) {
            Document->Save();
            CloseAfterSave = true;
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
    return std::min(std::max(X, 0), width() - ScaleWidth);
}

int64_t TWaveView::frameAtColumn(int X) const
{
    return std::max<int64_t>(ColumnToFrame(X, WaveWidth()), 0);
}

void TWaveView::mousePressEvent(QMouseEvent *Event)
{
    QWidget::mousePressEvent(Event);
    setFocus(Qt::MouseFocusReason);
    if (Event->button() != Qt::LeftButton)
        return;
    const int x = limitColumn(Event->position().toPoint().x());
    m_buttonDown = true;
    if (!documentShown())
        return;
    const TMarkerLayout::THit hit = Event->modifiers().testFlag(Qt::ShiftModifier)
                                        ? TMarkerLayout::THit()
                                        : markerEdgeAt(x, Event->position().toPoint().y());
    if (hit.Index >= 0) {
        m_markerDrag.Begin(Document->Markers, hit.Index, hit.Edge, x, Position);
        setCursor(Qt::SizeHorCursor);
    } else if (Event->modifiers().testFlag(Qt::ShiftModifier))
        extensionStart(extensionAnchor(frameAtColumn(x)), x);
    else if (const int edge = edgeAt(x))
        extensionStart(edge == 1 ? SelStop : SelStart, x);
    else
        selectionStart(x);
}

int64_t TWaveView::extensionAnchor(int64_t Frame) const
{
    if (!Selected)
        return Position;
    // The edge farther from the new end stays.
    const auto distance = [Frame](int64_t edge) { return Frame > edge ? Frame - edge : edge - Frame; };
    return distance(SelStart) > distance(SelStop) ? SelStart : SelStop;
}

int TWaveView::edgeAt(int X) const
{
    // Columns on either side of an edge that grab it.
    constexpr int EdgeGrip = 3;
    int x1 = 0, x2 = 0;
    if (!SelectionColumns(WaveWidth(), x1, x2))
        return 0;
    if (std::abs(X - x1) <= EdgeGrip)
        return 1;
    if (std::abs(X - x2) <= EdgeGrip)
        return 2;
    return 0;
}

void TWaveView::extensionStart(int64_t Anchor, int X)
{
    // The drag draws the selection as an overlay over the clean picture, as a new one.
    Deselect();
    m_anchor = std::min(Anchor, documentSamples());
    m_mouseDownX = INT_MIN;  // a release anywhere ends with the extended selection
    m_selecting = true;
    clearOverlay();
    selectionExtension(X);
}

void TWaveView::selectionStart(int X)
{
    if (!documentShown())
        return;
    Selected = false;
    emit OnSelect(0, 0, 0, 0, false);
    m_anchor = frameAtColumn(X);
    m_mouseDownX = X;
    Position = m_anchor;
    PositionMs = SamplesToMs(Position);
    emit OnCursor(Position, PositionMs);
    if (Player && Player->Playing()) {
        Play();
        m_restartPlay = true;
    }
    SelStart = SelStop = m_anchor;
    m_selecting = true;
    clearOverlay();
    Repaint();
}

TMarkerLayout::THit TWaveView::markerEdgeAt(int X, int Y) const
{
    const TMarkerLayout::THit hit = m_markerLayout.EdgeAt(X, MarkerGrip);
    if (hit.Index < 0 || X >= WaveWidth())
        return {};
    const bool nearTags = Y < RulerHeight + 1 + m_markerLayout.TagHeight();
    return nearTags || edgeAt(X) == 0 ? hit : TMarkerLayout::THit();
}

void TWaveView::markerDragMove(int X)
{
    const int64_t frame = ColumnToFrame(X, WaveWidth());
    if (m_markerDrag.MoveTo(frame, FramesPerColumn(WaveWidth()), MarkerGrip, documentSamples()))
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
    selectionStart(X);
    selectionEnd(X);
}

void TWaveView::mouseDoubleClickEvent(QMouseEvent *Event)
{
    QWidget::mouseDoubleClickEvent(Event);
    if (Event->button() != Qt::LeftButton || !documentReady())
        return;
    const qsizetype region = m_markerLayout.RegionAt(Event->position().toPoint().x());
    if (region < 0 || region >= Document->Markers.Count())
        return;
    const TMarker &item = Document->Markers.At(region);
    // The press before has started a plain selection drag: it ends here.
    m_selecting = false;
    m_buttonDown = false;
    removeOverlay();
    Position = item.Start;
    PositionMs = SamplesToMs(Position);
    emit OnCursor(Position, PositionMs);
    SetSelection(item.Start, item.End, true);
}

void TWaveView::updatePointer(int X)
{
    if (documentShown() && !m_buttonDown
        && (edgeAt(X) != 0 || m_markerLayout.EdgeAt(X, MarkerGrip).Index >= 0))
        setCursor(Qt::SizeHorCursor);
    else if (!m_buttonDown || !m_selecting)
        unsetCursor();
}

void TWaveView::mouseMoveEvent(QMouseEvent *Event)
{
    QWidget::mouseMoveEvent(Event);
    if (!m_buttonDown) {
        const int x = Event->position().toPoint().x();
        updatePointer(x < WaveWidth() ? x : INT_MIN / 2);
        return;
    }
    if (m_markerDrag.Active()) {
        markerDragMove(limitColumn(Event->position().toPoint().x()));
        return;
    }
    selectionExtension(limitColumn(Event->position().toPoint().x()));
    if (m_restartPlay)
        Stop();
}

void TWaveView::selectionExtension(int X)
{
    if (!documentShown())
        return;
    if (m_selecting) {
        const int64_t p = frameAtColumn(X);
        Position = std::min(p, documentSamples());
        PositionMs = SamplesToMs(Position);
        emit OnCursor(Position, PositionMs);
        m_cursorX = clampColumn(FrameToColumn(Position, WaveWidth()));
        if (p < m_anchor) {
            SelStart = p;
            SelStop = m_anchor;
        } else {
            SelStart = m_anchor;
            SelStop = p;
        }
        cursorUpdate();
        int x1 = 0, x2 = 0;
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
    if (Event->button() != Qt::LeftButton || !m_buttonDown)
        return;
    if (m_markerDrag.Active()) {
        m_buttonDown = false;
        markerDragEnd(limitColumn(Event->position().toPoint().x()));
    } else {
        selectionEnd(limitColumn(Event->position().toPoint().x()));
    }
    m_buttonDown = false;
    updatePointer(Event->position().toPoint().x());
    if (m_restartPlay) {
        Play();
        m_restartPlay = false;
    }
    clearOverlay();
}

void TWaveView::selectionEnd(int X)
{
    if (!documentShown())
        return;
    m_selecting = false;
    // Erased here too, as the branch without a selection may not render again.
    removeOverlay();
    if (X != m_mouseDownX && SelStart != SelStop) {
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
    const int64_t samples = documentSamples();
    // One pixel column, with the width of the last render.
    const int64_t step = WaveWidth() > 0 ? std::max<int64_t>(ViewLength / WaveWidth(), 1) : 1;
    const int64_t before = Position;
    const bool extend = Event->modifiers().testFlag(Qt::ShiftModifier);
    const int64_t anchor = Selected && before == SelStart ? SelStop
                            : Selected                     ? SelStart
                                                           : before;
    bool moved = true;
    const auto consume = [Event] { Event->accept(); };
    switch (Event->key()) {
    case Qt::Key_End:
        consume();
        Position = samples;
        break;
    case Qt::Key_Home:
        consume();
        Position = 0;
        break;
    case Qt::Key_Left:
        consume();
        Position = Position >= step ? Position - step : 0;
        break;
    case Qt::Key_Right:
        consume();
        Position = std::min(Position + step, samples);
        break;
    default:
        moved = false;
        break;
    }
    if (moved) {
        // Shift extends the selection from its other edge (or from the cursor); a plain move
        // drops it.
        if (extend)
            SetSelection(std::min(anchor, Position), std::max(anchor, Position), Position != anchor);
        else if (Selected)
            Deselect();
        else
            Repaint();
    }
    PositionMs = SamplesToMs(Position);
    emit OnCursor(Position, PositionMs);
    cursorUpdate();
}
