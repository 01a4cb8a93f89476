/*
 * Draws a per-channel input meter from peak magnitudes. Reset sizes the bars and clears the state.
 * Show converts each peak to dB, updates the peak hold and the clip latch, and schedules a
 * repaint. paintEvent draws each bar as green, yellow and red segments with a white hold mark,
 * next to a clip light.
 */
#include "app/RecordingMeter.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

constexpr float FloorDb = -60.0f;
constexpr qint64 HoldMs = 1500;
constexpr int LightWidth = 14;

float toDb(float Peak)
{
    // Example: peak 0.5 gives about -6.02 dB, and 0.0005 gives -66, which is clamped to -60. A
    // peak of zero or below gives the floor directly, avoiding log10(0).
    return Peak > 0.0f ? std::max(FloorDb, 20.0f * std::log10(Peak)) : FloorDb;
}

} // namespace

TRecordingMeter::TRecordingMeter(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RecordingMeter"));
    setMinimumWidth(120);
    Reset(2);
}

void TRecordingMeter::Reset(int Channels)
{
    // At least one bar is kept even for Channels of 0 or less, which keeps the division in
    // paintEvent valid.
    m_bars.assign(size_t(std::max(Channels, 1)), TBar{FloorDb, FloorDb, 0});
    m_clipped = false;
    update();
}

void TRecordingMeter::Show(const std::vector<float> &Peaks, qint64 Milliseconds)
{
    for (size_t c = 0; c < m_bars.size() && c < Peaks.size(); ++c) {
        TBar &bar = m_bars[c];
        bar.level = toDb(Peaks[c]);
        // The clip flag only latches on; only Reset clears it.
        if (Peaks[c] >= 1.0f)
            m_clipped = true;
        // The hold rises at once, or drops to the current level once it is older than HoldMs.
        // Example: hold -6 set at 1000 ms, level -20 at 2600 ms: 1600 > 1500, so the hold becomes
        // -20.
        if (bar.level >= bar.hold || Milliseconds - bar.heldAt > HoldMs) {
            bar.hold = bar.level;
            bar.heldAt = Milliseconds;
        }
    }
    update();
}

void TRecordingMeter::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The right edge leaves room for the clip light plus a 3-pixel gap.
    const QRect all = rect().adjusted(0, 1, -(LightWidth + 3), -1);
    painter.fillRect(all, QColor(0x20, 0x20, 0x20));
    const int count = int(m_bars.size());
    // Bars split the height with 1-pixel gaps: a height of 16 with 2 bars gives (16 - 1) / 2 = 7
    // pixels each.
    const int height = std::max(1, (all.height() - (count - 1)) / count);
    // -60 dB maps to the left edge and 0 dB to the right edge; -12 dB lands at 48/60 = 0.8 of the
    // width.
    const auto xOf = [&](float Db) { return all.left() + int((Db - FloorDb) / -FloorDb * all.width()); };
    for (int c = 0; c < count; ++c) {
        const TBar &bar = m_bars[size_t(c)];
        const int top = all.top() + c * (height + 1);
        // Green up to -12 dBFS, yellow to -3, red above.
        const int level = xOf(bar.level);
        const int yellow = xOf(-12.0f);
        const int red = xOf(-3.0f);
        painter.fillRect(QRect(all.left(), top, std::min(level, yellow) - all.left(), height), QColor(0x3C, 0xB0, 0x4A));
        if (level > yellow)
            painter.fillRect(QRect(yellow, top, std::min(level, red) - yellow, height), QColor(0xE0, 0xC0, 0x30));
        if (level > red)
            painter.fillRect(QRect(red, top, level - red, height), QColor(0xD9, 0x53, 0x4F));
        painter.fillRect(QRect(xOf(bar.hold) - 1, top, 2, height), Qt::white);
    }
    const QRect light(width() - LightWidth - 1, all.top(), LightWidth, all.height());
    painter.fillRect(light, m_clipped ? QColor(0xFF, 0x20, 0x20) : QColor(0x50, 0x18, 0x18));
}
