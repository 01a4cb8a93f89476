#pragma once
// TMeterAccessible: the level meter as assistive technology sees it: a progress bar whose value,
// read when asked (never announced, it changes 25 times a second), is the level of each
// channel in decibels: "Left -6 dB, right -12 dB", as its value and its description (AT-SPI
// passes no value text). GUI thread only.
#include <QAccessibleWidget>

class TVUMeter;

class TMeterAccessible : public QAccessibleWidget {
public:
    explicit TMeterAccessible(TVUMeter *Meter);

    // Qt's factory: a TMeterAccessible for a TVUMeter, else null.
    static QAccessibleInterface *Factory(const QString &ClassName, QObject *Object);
    // Registers Factory once.
    static void Install();

    // The words for Count levels 0..128 (about -90..0 dB).
    static QString LevelText(const int16_t *Levels, int Count);

    QString text(QAccessible::Text Type) const override;
};
