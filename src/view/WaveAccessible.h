#pragma once
// TWaveAccessible: what assistive technology (a screen reader through AT-SPI) learns of the
// waveform view. Role slider, as the arrow keys move the cursor through the document; name the
// document's file; value the cursor and the selection as words ("Cursor 1 min 02.5 s;
// selection 1 min 00 s to 1 min 10 s, 10 s") and, as a number, the cursor in seconds. The
// description repeats the words before the keys' hint, since AT-SPI passes only the number.
// Made by Qt's accessibility factory (installed with the first view); GUI thread only.
#include <QAccessibleWidget>
#include <cstdint>

class TWaveView;

class TWaveAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit TWaveAccessible(TWaveView *View);

    // Qt's factory: a TWaveAccessible for a TWaveView, else null.
    static QAccessibleInterface *Factory(const QString &ClassName, QObject *Object);
    // Registers Factory once.
    static void Install();

    // "1 min 02.5 s", "10 s", "1 h 00 min 05 s": whole minutes and hours, seconds with tenths
    // where they are not zero, in the interface language's numbers.
    static QString TimeText(uint32_t Ms);
    // The value as words; times in milliseconds.
    static QString ValueText(uint32_t CursorMs, bool Selected, uint32_t StartMs, uint32_t StopMs);
    // Tells assistive technology that View's value changed: the cursor at CursorMs as the
    // number, the words in the description.
    static void SendValueChange(QObject *View, uint32_t CursorMs);

    QAccessible::Role role() const override;
    QString text(QAccessible::Text Type) const override;
    void *interface_cast(QAccessible::InterfaceType Type) override;

    // The cursor in seconds, 0 .. the document's duration; setting it moves the cursor.
    QVariant currentValue() const override;
    void setCurrentValue(const QVariant &Value) override;
    QVariant maximumValue() const override;
    QVariant minimumValue() const override;
    QVariant minimumStepSize() const override;

private:
    TWaveView *view() const;
};
