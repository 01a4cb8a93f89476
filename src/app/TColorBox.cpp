/*
 * Shows a combo box of colour entries whose item data is the 0x00BBGGRR value, with m_selected as
 * the only source of the selection. rebuild recreates all entries from m_default, the fixed table
 * and m_selected, and runs on every selection change and language change. onActivated turns a
 * pick, or the colour chooser's answer, into a new selection and emits ColorChanged only when the
 * value differs.
 */
#include "app/TColorBox.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

namespace {

QString tx(const char *text)
{
    return QCoreApplication::translate("settform", text);
}

struct NamedColor {
    const char *name;
    // Red sits in the low byte: 0x000080 puts 128 into red, and 0x800000 puts 128 into blue.
    int32_t color;  // 0x00BBGGRR
};

// The sixteen standard colours and the four extended ones.
constexpr NamedColor Colors[] = {
    {QT_TRANSLATE_NOOP("settform", "Black"), 0x000000},
    {QT_TRANSLATE_NOOP("settform", "Maroon"), 0x000080},
    {QT_TRANSLATE_NOOP("settform", "Green"), 0x008000},
    {QT_TRANSLATE_NOOP("settform", "Olive"), 0x008080},
    {QT_TRANSLATE_NOOP("settform", "Navy"), 0x800000},
    {QT_TRANSLATE_NOOP("settform", "Purple"), 0x800080},
    {QT_TRANSLATE_NOOP("settform", "Teal"), 0x808000},
    {QT_TRANSLATE_NOOP("settform", "Gray"), 0x808080},
    {QT_TRANSLATE_NOOP("settform", "Silver"), 0xC0C0C0},
    {QT_TRANSLATE_NOOP("settform", "Red"), 0x0000FF},
    {QT_TRANSLATE_NOOP("settform", "Lime"), 0x00FF00},
    {QT_TRANSLATE_NOOP("settform", "Yellow"), 0x00FFFF},
    {QT_TRANSLATE_NOOP("settform", "Blue"), 0xFF0000},
    {QT_TRANSLATE_NOOP("settform", "Fuchsia"), 0xFF00FF},
    {QT_TRANSLATE_NOOP("settform", "Aqua"), 0xFFFF00},
    {QT_TRANSLATE_NOOP("settform", "White"), 0xFFFFFF},
    {QT_TRANSLATE_NOOP("settform", "Money Green"), 0xC0DCC0},
    {QT_TRANSLATE_NOOP("settform", "Sky Blue"), 0xF0CAA6},
    {QT_TRANSLATE_NOOP("settform", "Cream"), 0xF0FBFF},
    {QT_TRANSLATE_NOOP("settform", "Medium Gray"), 0xA4A0A0},
};

// Item data: the colour, or CustomEntry for the entry that opens the chooser.
constexpr qint64 CustomEntry = -1;

} // namespace

TColorBox::TColorBox(int32_t DefaultColor, QWidget *parent)
    : QComboBox(parent), m_default(DefaultColor), m_selected(DefaultColor)
{
    rebuild();
    connect(this, &QComboBox::activated, this, &TColorBox::onActivated);
}

QColor TColorBox::ToQColor(int32_t Color)
{
    // Unpacks the low byte as red: 0x0000FF gives QColor(255, 0, 0), and 0xFF0000 gives QColor(0,
    // 0, 255).
    return QColor(Color & 0xFF, (Color >> 8) & 0xFF, (Color >> 16) & 0xFF);
}

int32_t TColorBox::FromQColor(const QColor &Color)
{
    // This is the inverse of ToQColor; any alpha value is dropped.
    return int32_t(Color.red() | (Color.green() << 8) | (Color.blue() << 16));
}

QIcon TColorBox::swatch(int32_t color) const
{
    QPixmap pixmap(16, 12);
    pixmap.fill(ToQColor(color));
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    // The 15×11 rectangle drawn with a one-pixel pen outlines the whole 16×12 swatch.
    painter.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

void TColorBox::rebuild()
{
    // Blocks the box's own signals while entries are cleared and re-added, so the index changes of
    // the rebuild reach no slot.
    const QSignalBlocker block(this);
    clear();
    addItem(swatch(m_default), tx("Default"), qint64(m_default));
    for (const NamedColor &named : Colors)
        addItem(swatch(named.color), tx(named.name), qint64(named.color));
    // A colour found in no entry, such as one from the chooser, gets an entry named by its hex
    // code: 0x563412 shows as "#123456".
    if (indexOf(m_selected) < 0) {
        addItem(swatch(m_selected),
                QStringLiteral("#%1").arg(ToQColor(m_selected).name().mid(1).toUpper()),
                qint64(m_selected));
    }
    addItem(tx("Custom..."), CustomEntry);
    // Once that entry exists, indexOf always finds m_selected here.
    setCurrentIndex(indexOf(m_selected));
}

int TColorBox::indexOf(int32_t color) const
{
    // The "Default" entry wins only when nothing else names the colour.
    for (int i = 1; i < count(); ++i) {
        if (itemData(i).toLongLong() == qint64(color))
            return i;
    }
    return itemData(0).toLongLong() == qint64(color) ? 0 : -1;
}

void TColorBox::SetSelected(int32_t Color)
{
    m_selected = Color;
    rebuild();
}

void TColorBox::onActivated(int index)
{
    const int32_t previous = m_selected;
    int32_t color = previous;
    // The chooser opens with the current colour. Cancelling gives an invalid colour, and previous
    // is kept.
    if (itemData(index).toLongLong() == CustomEntry) {
        const QColor chosen = QColorDialog::getColor(ToQColor(m_selected), this);
        if (chosen.isValid())
            color = FromQColor(chosen);
    } else {
        color = int32_t(itemData(index).toLongLong());
    }
    // The box is rebuilt even when nothing changed, which moves the current entry back off
    // "Custom..." after a cancelled chooser.
    SetSelected(color);
    if (color != previous)
        emit ColorChanged(color);
}

void TColorBox::changeEvent(QEvent *event)
{
    // Entry names are translated texts, so a language change rebuilds the entries.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QComboBox::changeEvent(event);
}
