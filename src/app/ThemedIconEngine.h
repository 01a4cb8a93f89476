#pragma once
// TThemedIconEngine: one of the program's SVG icons, drawn at the exact size asked for (crisp at
// any device-pixel ratio) in colours that suit the application palette at the time it is drawn:
// on a dark palette the dark outline turns light and the light fill dark, so the icon keeps its
// contrast against the tool bar and follows a theme change without being set again.
// GUI thread only.
#include <QByteArray>
#include <QIconEngine>

class TThemedIconEngine : public QIconEngine {
public:
    explicit TThemedIconEngine(const QByteArray &Svg);

    void paint(QPainter *Painter, const QRect &Rect, QIcon::Mode Mode, QIcon::State State) override;
    QPixmap pixmap(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override;
    QSize actualSize(const QSize &Size, QIcon::Mode Mode, QIcon::State State) override;
    QIconEngine *clone() const override;
    QString key() const override;
    bool isNull() override;

    // Whether the application palette is a dark one (light text on a dark window).
    static bool paletteIsDark();
    // The SVG text as drawn on a dark palette.
    static QByteArray darkVariant(const QByteArray &Svg);

private:
    QByteArray m_light;
    QByteArray m_dark;
};
