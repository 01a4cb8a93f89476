/*
 * Shows the level meter to assistive technology as a progress bar whose value and description put
 * the channel levels into words. Install registers Factory once, Qt asks it for an interface per
 * TVUMeter, and text reads the meter's levels and formats them through LevelText.
 */
#include "view/MeterAccessible.h"

#include "view/VUMeter.h"

#include <QCoreApplication>
#include <QLocale>
#include <array>
#include <cmath>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("waveview", Text);
}

QString decibels(int Level)
{
    // Zero or below reads as "silent" rather than as a decibel figure.
    if (Level <= 0)
        return tx("silent");
    // Levels above 128 count as 128, and the scale maps 128 to 0 dB: 64 gives lround(45 - 90) =
    // -45, and 1 gives about -89.
    const int db = int(std::lround(std::min(Level, 128) * 90.0 / 128.0 - 90.0));
    return tx("%1 dB").arg(QLocale().toString(db));
}

} // namespace

TMeterAccessible::TMeterAccessible(TVUMeter *Meter)
    // Qt's AT-SPI bridge passes an indicator on as "unknown"; screen readers know a level
    // meter as a progress bar.
    : QAccessibleWidget(Meter, QAccessible::ProgressBar)
{
}

QAccessibleInterface *TMeterAccessible::Factory(const QString &ClassName, QObject *Object)
{
    if (ClassName == QLatin1String("TVUMeter") && Object && Object->isWidgetType())
        return new TMeterAccessible(static_cast<TVUMeter *>(Object));
    return nullptr;
}

void TMeterAccessible::Install()
{
    // A function-local static is initialised only once, even across threads, so repeated Install
    // calls register the factory once.
    static const bool installed = (QAccessible::installFactory(&TMeterAccessible::Factory), true);
    Q_UNUSED(installed);
}

QString TMeterAccessible::LevelText(const int16_t *Levels, int Count)
{
    if (Count == 1)
        return tx("Level %1").arg(decibels(Levels[0]));
    if (Count == 2)
        return tx("Left %1, right %2").arg(decibels(Levels[0]), decibels(Levels[1]));
    QStringList parts;
    for (int c = 0; c < Count; ++c)
        parts << tx("channel %1 %2").arg(c + 1).arg(decibels(Levels[c]));
    return parts.join(QStringLiteral(", "));
}

QString TMeterAccessible::text(QAccessible::Text Type) const
{
    // AT-SPI passes no value text: the description, read on request, says the levels too.
    if (Type != QAccessible::Value && Type != QAccessible::Description)
        return QAccessibleWidget::text(Type);
    const auto *meter = static_cast<const TVUMeter *>(widget());
    // There are nine slots and the count is clamped to 1..9, so a meter reporting no channels
    // still reads one level.
    std::array<int16_t, 9> levels{};
    const int count = std::clamp(meter->ChannelCount(), 1, int(levels.size()));
    for (int c = 0; c < count; ++c)
        levels[c] = int16_t(meter->Level(c));
    return LevelText(levels.data(), count);
}
