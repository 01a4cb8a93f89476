#pragma once
// TEffectCurve: draws an effect's curve, a function of one value in dB, in a small frame: the
// equalizer's response over a log-frequency axis, or a compressor's output level over its input
// level. GUI thread.
#include <QWidget>

#include <functional>

class TEffectCurve : public QWidget {
    Q_OBJECT
public:
    // X from XMin to XMax (a log axis when LogX), Y in dB from YMin to YMax.
    TEffectCurve(double XMin, double XMax, bool LogX, double YMin, double YMax, QWidget *Parent);

    // The curve drawn from now on (redrawn at once).
    void setCurve(std::function<double(double X)> Curve);
    // The curve's value at X ('0' without a curve).
    double valueAt(double X) const { return m_curve ? m_curve(X) : 0.0; }
    QSize sizeHint() const override { return {360, 160}; }

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    double xAt(int Pixel, int Width) const;

    double m_xMin, m_xMax;
    bool m_logX;
    double m_yMin, m_yMax;
    std::function<double(double)> m_curve;
};
