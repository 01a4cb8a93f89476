/*
 * Plots one function of X as a line over a fixed grid. The axes are fixed at construction, and
 * setCurve swaps the function and repaints. paintEvent draws the grid, frame and labels, then
 * samples the curve once per pixel column through xAt, clamping each value into the Y range.
 */
#include "app/EffectCurve.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

TEffectCurve::TEffectCurve(double XMin, double XMax, bool LogX, double YMin, double YMax,
                           QWidget *Parent)
    : QWidget(Parent), m_xMin(XMin), m_xMax(XMax), m_logX(LogX), m_yMin(YMin), m_yMax(YMax)
{
    setMinimumSize(240, 120);
}

void TEffectCurve::setCurve(std::function<double(double X)> Curve)
{
    m_curve = std::move(Curve);
    update();
}

double TEffectCurve::xAt(int Pixel, int Width) const
{
    // Pixel 0 maps to XMin and pixel Width-1 to XMax. On a log axis from 20 to 20000 Hz over 301
    // pixels, pixel 150 has t = 0.5 and lands at 20 times the square root of 1000, about 632 Hz. A
    // width of 0 or 1 gives XMin.
    const double t = Width > 1 ? double(Pixel) / double(Width - 1) : 0.0;
    if (m_logX)
        return m_xMin * std::pow(m_xMax / m_xMin, t);
    return m_xMin + (m_xMax - m_xMin) * t;
}

void TEffectCurve::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // One pixel in from the right and bottom, so the frame drawn later stays inside the widget.
    const QRect area = rect().adjusted(0, 0, -1, -1);
    painter.fillRect(area, palette().base());
    const auto yPixel = [&](double Db) {
        // Values outside the range are pinned to the frame's edge; with Y from -30 to 30, 0 dB
        // lands halfway up.
        const double t = (std::clamp(Db, m_yMin, m_yMax) - m_yMin) / (m_yMax - m_yMin);
        return area.bottom() - t * area.height();
    };
    // Grid: every 10 dB, and each decade on a log axis (every 10 dB on a linear one).
    painter.setPen(QPen(palette().mid().color(), 0, Qt::DotLine));
    for (double db = std::ceil(m_yMin / 10.0) * 10.0; db <= m_yMax; db += 10.0)
        painter.drawLine(QPointF(area.left(), yPixel(db)), QPointF(area.right(), yPixel(db)));
    const auto xPixel = [&](double X) {
        const double t = m_logX ? std::log(X / m_xMin) / std::log(m_xMax / m_xMin)
                                : (X - m_xMin) / (m_xMax - m_xMin);
        return area.left() + t * area.width();
    };
    if (m_logX) {
        // Starts at the first power of ten at or above XMin: 20 Hz gives 100, then 1000 and 10000
        // while they stay below XMax.
        for (double decade = std::pow(10.0, std::ceil(std::log10(m_xMin))); decade < m_xMax;
             decade *= 10.0)
            painter.drawLine(QPointF(xPixel(decade), area.top()),
                             QPointF(xPixel(decade), area.bottom()));
    } else {
        for (double x = std::ceil(m_xMin / 10.0) * 10.0; x <= m_xMax; x += 10.0)
            painter.drawLine(QPointF(xPixel(x), area.top()), QPointF(xPixel(x), area.bottom()));
    }
    painter.setPen(palette().text().color());
    painter.drawRect(area);
    // Labels of the grid lines: dB at the left, the decades (or every 20 dB) at the bottom.
    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.8));
    painter.setFont(small);
    // The bottom line (db equal to YMin) and the top are left unlabelled, so no label sits on the
    // frame.
    for (double db = std::ceil(m_yMin / 10.0) * 10.0; db < m_yMax; db += 10.0) {
        if (db > m_yMin)
            painter.drawText(QPointF(area.left() + 3, yPixel(db) - 2),
                             QString::number(db, 'f', 0) + QStringLiteral(" dB"));
    }
    const auto xLabel = [&](double X, const QString &Text) {
        painter.drawText(QPointF(xPixel(X) + 3, area.bottom() - 3), Text);
    };
    if (m_logX) {
        for (double decade = std::pow(10.0, std::ceil(std::log10(m_xMin))); decade < m_xMax;
             decade *= 10.0)
            xLabel(decade, decade >= 1000.0
                               ? QString::number(decade / 1000.0) + QStringLiteral(" kHz")
                               : QString::number(decade) + QStringLiteral(" Hz"));
    } else {
        for (double x = std::ceil(m_xMin / 20.0) * 20.0; x < m_xMax; x += 20.0)
            if (x > m_xMin)
                xLabel(x, QString::number(x, 'f', 0) + QStringLiteral(" dB"));
    }
    if (!m_curve)
        return;
    QPainterPath path;
    // One point per pixel column, joined into a single path.
    for (int px = 0; px < area.width(); ++px) {
        const QPointF point(area.left() + px, yPixel(m_curve(xAt(px, area.width()))));
        if (px == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().highlight().color(), 2));
    painter.drawPath(path);
}
