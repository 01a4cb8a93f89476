/*
 * Draws per-channel bars into an offscreen bitmap that paintEvent copies to the widget. Each
 * ProcessBuffer call measures a block's peaks, raises each bar at once or lowers it by BarFall,
 * and with PeakHold moves marks that wait out HoldTime calls before falling by PeakFall. SetLevels
 * packs ready levels into such a block. Reset and resizing clear the bitmap and the bar state.
 */
#include "view/VUMeter.h"

#include "view/MeterAccessible.h"

#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace {

// Largest |sample div 256| per channel of a block of interleaved 16-bit samples; 0..128.
// Every result is 0 for an empty or malformed block. The block is read as 16-bit samples
// whatever Bits says, but never past Length bytes.
std::array<int16_t, 256> measurePeaks(const void *Buffer, int Length, int Channels, int Bits)
{
    std::array<int16_t, 256> result{};
    if (!Buffer || Length <= 0 || Channels <= 0 || Bits <= 0 || Bits / 8 == 0)
        return result;
    int64_t frames = (Length / (Bits / 8)) / Channels;
    // Limiting frames by Length / 2 keeps the 16-bit reads inside Length bytes; Length 16 with 8
    // channels gives 1 frame.
    frames = std::min<int64_t>(frames, (Length / 2) / Channels);
    const auto *samples = static_cast<const int16_t *>(Buffer);
    const int measured = std::min(Channels, 256);
    for (int c = 0; c < measured; ++c) {
        int peak = 0;
        for (int64_t f = 0; f < frames; ++f)
            peak = std::max(peak, std::abs(samples[Channels * f + c] / 256));
        result[c] = static_cast<int16_t>(peak);
    }
    return result;
}

} // namespace

TVUMeter::TVUMeter(QWidget *Parent) : QWidget(Parent)
{
    TMeterAccessible::Install();
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    resize(127, 38);
    m_bitmap = QImage(size(), QImage::Format_RGB32);
    ClearBackground();
}

TVUMeter::~TVUMeter() = default;

void TVUMeter::setShowLabels(bool Value)
{
    m_showLabels = Value;
    update();
}

void TVUMeter::setBackColor(const QColor &Value)
{
    m_backColor = Value;
    update();
}

void TVUMeter::setForeColor(const QColor &Value)
{
    m_foreColor = Value;
    update();
}

void TVUMeter::SetLevels(const int16_t *Levels, int Count)
{
    // The wave view hands over at most 8 channels; 128 becomes the pattern of -32768,
    // which measures as 128 again.
    std::array<int16_t, 8> block{};
    const int taken = std::clamp(Count, 0, 8);
    for (int i = 0; i < taken; ++i)
        block[i] = static_cast<int16_t>(static_cast<uint16_t>(Levels[i] * 256));
    // Length is 2 bytes per level taken; a Count of 0 gives Length 0, which ProcessBuffer ignores.
    ProcessBuffer(block.data(), taken * 2, Count, 16);
}

void TVUMeter::ProcessBuffer(const void *Buffer, int Length, int Channels, int Bits)
{
    if (!isVisible() || !Buffer || Length <= 0 || m_bitmap.isNull())
        return;
    QPainter painter(&m_bitmap);
    painter.fillRect(QRect(QPoint(0, 0), m_bitmap.deviceIndependentSize().toSize()), m_backColor);

    m_levels = measurePeaks(Buffer, Length, Channels, Bits);
    // Bar state exists for 128 channels.
    m_channelCount = std::clamp(Channels, 1, 128);
    // Each channel gets an equal band; 38 rows and 2 channels give bands of 18.
    const int h = (height() - 1) / m_channelCount;
    const int limit = width() - 2;
    // Scales a peak of 0 .. 128 to the width, capped at width - 2; at width 127 a peak of 64 gives
    // 63, and 128 gives 125.
    auto target = [&](int i) { return std::min(m_levels[i] * width() / 128, limit); };

    for (int i = 0; i < m_channelCount; ++i) {
        const int v = target(i);
        if (m_bars[i] < v)
            m_bars[i] = v;
        else if (m_bars[i] >= BarFall)
            m_bars[i] -= BarFall;
        else
            m_bars[i] = 0;
        if (m_bars[i] > 0)
            painter.fillRect(QRect(QPoint(1, i * h + 1), QPoint(m_bars[i] - 1, i * h + h - 1)),
                             m_foreColor);
    }
    if (PeakHold) {
        for (int i = 0; i < m_channelCount; ++i) {
            const int v = target(i);
            if (m_peakMarks[i] <= v) {
                m_peakMarks[i] = v;
                m_holdCounts[i] = 0;
            } else if (m_holdCounts[i] > HoldTime) {
                m_peakMarks[i] -= PeakFall;
            }
            if (m_peakMarks[i] > 0)
                painter.fillRect(QRect(QPoint(m_peakMarks[i] - 2, i * h + 1),
                                       QPoint(m_peakMarks[i] - 1, i * h + h - 1)),
                                 m_foreColor);
            ++m_holdCounts[i];
        }
    }
    update();
}

void TVUMeter::Reset()
{
    ClearBackground();
    m_bars.fill(0);
    resetLevels();
    update();
}

void TVUMeter::resetLevels()
{
    m_levels.fill(0);
    m_peakMarks.fill(0);
    m_holdCounts.fill(0);
}

void TVUMeter::ClearBackground()
{
    if (!m_bitmap.isNull())
        m_bitmap.fill(m_backColor);
}

void TVUMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(QPoint(0, 0), m_bitmap);
}

void TVUMeter::resizeEvent(QResizeEvent *Event)
{
    QWidget::resizeEvent(Event);
    if (m_bitmap.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    // The bitmap is sized in device pixels and tagged with the ratio. The bars and marks are
    // cleared because their positions belong to the old width.
    m_bitmap = QImage(size() * ratio, QImage::Format_RGB32);
    m_bitmap.setDevicePixelRatio(ratio);
    ClearBackground();
    m_bars.fill(0);
    m_peakMarks.fill(0);
    m_holdCounts.fill(0);
}
