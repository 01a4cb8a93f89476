#include "WaveView.h"

#include "EngineError.h"
#include "Player.h"
#include "ViewMath.h"
#include "WaveFile.h"

#include <QPainter>
#include <QScrollBar>

TWaveView::TWaveView(QWidget *Parent) : QWidget(Parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    resize(698, 250);
    try {
        m_player = std::make_unique<TPlayer>(-1);
        Player = m_player.get();
        connect(Player, &TPlayer::OnStatus, this, &TWaveView::OnPlayStatus);
    } catch (const EngineError &error) {
        PlayerError = error.message();
    }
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

uint32_t TWaveView::documentSamples() const
{
    return documentReady() ? Document->Samples : 0;
}

void TWaveView::DocumentLoaded(Twavefile *Doc)
{
    Document = Doc;
}

void TWaveView::ZoomIn() {}
void TWaveView::ZoomOut() {}
void TWaveView::ZoomFull() {}
void TWaveView::ScrollChanged() {}

uint32_t TWaveView::MsToSamples(uint32_t Ms) const
{
    return Document ? MsToFrames(Ms, Document->SampleRate) : 0;
}

uint32_t TWaveView::SamplesToMs(uint32_t Frames) const
{
    return Document ? FramesToMs(Frames, Document->SampleRate) : 0;
}

void TWaveView::Repaint() { update(); }
int TWaveView::WaveWidth() const { return m_paintWidth - ScaleWidth; }
void TWaveView::SetCursorPosition(uint32_t Frame) { Position = Frame; }
void TWaveView::SetSelection(uint32_t Start, uint32_t Stop, bool IsSelected)
{
    SelStart = Start;
    SelStop = Stop;
    Selected = IsSelected;
}
void TWaveView::SetSelectionMs(uint32_t StartMs, uint32_t StopMs, bool IsSelected)
{
    SetSelection(MsToSamples(StartMs), MsToSamples(StopMs), IsSelected);
}
void TWaveView::Play() {}
void TWaveView::Stop() { PlayStart = 0; }
void TWaveView::GetLevels(std::array<int16_t, 8> &) {}
bool TWaveView::CloseDocument() { return true; }
void TWaveView::ScaleMetrics(int M, int D) { ScaleViewMetrics(M, D); }

void TWaveView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_buffer);
}

void TWaveView::resizeEvent(QResizeEvent *Event) { QWidget::resizeEvent(Event); }
void TWaveView::mousePressEvent(QMouseEvent *Event) { QWidget::mousePressEvent(Event); }
void TWaveView::mouseMoveEvent(QMouseEvent *Event) { QWidget::mouseMoveEvent(Event); }
void TWaveView::mouseReleaseEvent(QMouseEvent *Event) { QWidget::mouseReleaseEvent(Event); }
void TWaveView::keyPressEvent(QKeyEvent *Event) { QWidget::keyPressEvent(Event); }
