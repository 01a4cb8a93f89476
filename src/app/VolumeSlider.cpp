/*
 * Paints a slider by letting the style draw only the groove and handle, then drawing its own tick
 * lines in TickColor at each tickInterval step from minimum to maximum.
 */
#include "app/VolumeSlider.h"

#include <QPainter>
#include <QStyleOptionSlider>
#include <QStylePainter>

TVolumeSlider::TVolumeSlider(Qt::Orientation Orientation, QWidget *Parent)
    : QSlider(Orientation, Parent)
{
}

QColor TVolumeSlider::TickColor() const
{
    QColor color = palette().color(QPalette::WindowText);
    color.setAlphaF(0.75);
    return color;
}

void TVolumeSlider::paintEvent(QPaintEvent *)
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style draws groove and handle, leaving room for the ticks; the ticks are ours.
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    QStylePainter painter(this);
    painter.drawComplexControl(QStyle::CC_Slider, option);
    // With no ticks requested, or with an interval that would never advance the loop, only the
    // style's drawing remains.
    if (tickPosition() == NoTicks || tickInterval() <= 0)
        return;
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    const bool vertical = orientation() == Qt::Vertical;
    const int handleLength = vertical ? handle.height() : handle.width();
    // Ticks line up with the handle's centre: positions span the widget's length minus one handle
    // and are offset by half a handle. For example, width 100, handle 10, range 0..100 and value
    // 50 give 45 + 5 = 50.
    const int span = (vertical ? height() : width()) - handleLength;
    const int across = vertical ? width() : height();
    constexpr int TickLength = 4;
    painter.setPen(QPen(TickColor(), 1));
    // Ticks start at minimum; the last one is the last step not past maximum, so maximum gets a
    // tick only when the range is a multiple of the interval.
    for (int value = minimum(); value <= maximum(); value += tickInterval()) {
        const int along = QStyle::sliderPositionFromValue(minimum(), maximum(), value, span,
                                                          option.upsideDown)
                          + handleLength / 2;
        if (tickPosition() & TicksAbove) {  // left of a vertical slider
            if (vertical)
                painter.drawLine(0, along, TickLength - 1, along);
            else
                painter.drawLine(along, 0, along, TickLength - 1);
        }
        if (tickPosition() & TicksBelow) {
            if (vertical)
                painter.drawLine(across - TickLength, along, across - 1, along);
            else
                painter.drawLine(along, across - TickLength, along, across - 1);
        }
    }
}
