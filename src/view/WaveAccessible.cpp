/*
 * Builds what assistive technology sees of the waveform view. The factory gives Qt one instance
 * per TWaveView. text builds the name, description and value words from the view's document,
 * cursor and selection. The value interface reads and sets the cursor in seconds. SendValueChange
 * raises both the numeric value event and a description change, because the words travel in the
 * description.
 */
#include "view/WaveAccessible.h"

#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <cmath>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("waveview", Text);
}

// Numbers in the interface language (it sets the default locale): German reads "2,5".
QLocale interfaceLocale()
{
    return QLocale();
}

} // namespace

TWaveAccessible::TWaveAccessible(TWaveView *View) : QAccessibleWidget(View, QAccessible::Slider)
{
}

QAccessibleInterface *TWaveAccessible::Factory(const QString &ClassName, QObject *Object)
{
    if (ClassName == QLatin1String("TWaveView") && Object && Object->isWidgetType())
        return new TWaveAccessible(static_cast<TWaveView *>(Object));
    return nullptr;
}

void TWaveAccessible::Install()
{
    // A function-local static initialised by a comma expression runs installFactory just once,
    // however many views call Install.
    static const bool installed = (QAccessible::installFactory(&TWaveAccessible::Factory), true);
    Q_UNUSED(installed);
}

QString TWaveAccessible::TimeText(uint32_t Ms)
{
    const QLocale locale = interfaceLocale();
    // Times are rounded to tenths first: 62449 ms gives 624 tenths, that is 0 h, 1 min and 24
    // tenths, read "1 min 02.4 s". 62450 ms gives 625 tenths, read "02.5".
    const uint64_t tenths = (uint64_t(Ms) + 50) / 100;
    const uint64_t hours = tenths / 36000;
    const uint64_t minutes = tenths / 600 % 60;
    const uint64_t secondTenths = tenths % 600;
    QString seconds = locale.toString(qulonglong(secondTenths / 10));
    // Seconds are padded to two digits with the locale's zero digit only after a minute or hour
    // part.
    if (hours > 0 || minutes > 0)
        seconds = seconds.rightJustified(2, locale.zeroDigit().at(0));
    if (secondTenths % 10 != 0)
        seconds += locale.decimalPoint() + locale.toString(qulonglong(secondTenths % 10));
    QStringList parts;
    if (hours > 0)
        parts << tx("%1 h").arg(locale.toString(qulonglong(hours)));
    if (hours > 0 || minutes > 0) {
        QString m = locale.toString(qulonglong(minutes));
        // Minutes are padded only after an hour part: 3605000 ms gives "1 h 00 min 05 s".
        parts << tx("%1 min").arg(hours > 0 ? m.rightJustified(2, locale.zeroDigit().at(0)) : m);
    }
    parts << tx("%1 s").arg(seconds);
    return parts.join(QLatin1Char(' '));
}

QString TWaveAccessible::ValueText(uint32_t CursorMs, bool Selected, uint32_t StartMs,
                                   uint32_t StopMs)
{
    const QString cursor = tx("Cursor %1").arg(TimeText(CursorMs));
    if (!Selected)
        return tx("%1; no selection").arg(cursor);
    // The duration words come from the two ends' millisecond values, each rounded to tenths
    // separately by TimeText.
    return tx("%1; selection %2 to %3, %4")
        .arg(cursor, TimeText(StartMs), TimeText(StopMs), TimeText(StopMs - StartMs));
}

TWaveView *TWaveAccessible::view() const
{
    return static_cast<TWaveView *>(widget());
}

QAccessible::Role TWaveAccessible::role() const
{
    return QAccessible::Slider;
}

QString TWaveAccessible::text(QAccessible::Text Type) const
{
    const TWaveView *v = view();
    // Without a document, or before it is ready, the name says no file is open and the value is
    // empty.
    const bool ready = v->Document && v->Document->Ready;
    switch (Type) {
    case QAccessible::Name:
        if (ready)
            return tx("Waveform of %1").arg(QFileInfo(v->Document->SourceName).fileName());
        return tx("Waveform, no file open");
    case QAccessible::Description: {
        // The words of the value lead: AT-SPI carries only the number of a value, so a screen
        // reader on Linux reads them here.
        const QString hint = tx("Left and Right move the cursor, Home and End go to the ends, "
                                "Shift with them selects, Space plays and stops.");
        const QString value = text(QAccessible::Value);
        // With no file open the value is empty and only the hint is given.
        return value.isEmpty() ? hint : value + QStringLiteral(". ") + hint;
    }
    case QAccessible::Value:
        if (!ready)
            return QString();
        return ValueText(v->PositionMs, v->Selected, v->SamplesToMs(v->SelStart),
                         v->SamplesToMs(v->SelStop));
    default:
        return QAccessibleWidget::text(Type);
    }
}

void *TWaveAccessible::interface_cast(QAccessible::InterfaceType Type)
{
    if (Type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(Type);
}

QVariant TWaveAccessible::currentValue() const
{
    return view()->PositionMs / 1000.0;
}

void TWaveAccessible::setCurrentValue(const QVariant &Value)
{
    TWaveView *v = view();
    if (!v->Document || !v->Document->Ready)
        return;
    // The value is clamped to 0 .. the duration, turned from seconds into milliseconds rounded to
    // nearest, then turned into samples for the cursor.
    const double seconds = std::clamp(Value.toDouble(), 0.0, maximumValue().toDouble());
    v->SetCursorPosition(v->MsToSamples(uint32_t(std::lround(seconds * 1000))));
}

QVariant TWaveAccessible::maximumValue() const
{
    const TWaveView *v = view();
    // The document's duration in seconds from its sample count, or 0 while no document is ready.
    return v->Document && v->Document->Ready ? v->SamplesToMs(v->Document->Samples) / 1000.0 : 0.0;
}

QVariant TWaveAccessible::minimumValue() const
{
    return 0.0;
}

QVariant TWaveAccessible::minimumStepSize() const
{
    return 0.0;
}

void TWaveAccessible::SendValueChange(QObject *View, uint32_t CursorMs)
{
    // The numeric event carries seconds, as currentValue does.
    QAccessibleValueChangeEvent event(View, CursorMs / 1000.0);
    QAccessible::updateAccessibility(&event);
    // The words of the value travel in the description.
    QAccessibleEvent words(View, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&words);
}
