/*
 * Keeps each dialog's presets in QSettings, one group per preset under Presets/<dialog>. Each
 * group is named by the hex of the preset name's UTF-8 bytes. capture walks every descendant of
 * the fields widget and records its value as text under its object name. save writes that map
 * after clearing the group, and load reads it back. apply then writes the values into the matching
 * descendants in two passes.
 */
#include "app/PresetStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace {

// Preset names may hold any character; the settings' keys may not.
QString keyOf(const QString &Name)
{
    // For example, the name "ab" (bytes 0x61 0x62) becomes the key "6162", and nameOf reverses it.
    return QString::fromLatin1(Name.toUtf8().toHex());
}

QString nameOf(const QString &Key)
{
    return QString::fromUtf8(QByteArray::fromHex(Key.toLatin1()));
}

// A field of the dialog's own, not one inside Qt's widgets (a spin box's line edit).
bool named(const QString &Name)
{
    return !Name.isEmpty() && !Name.startsWith(QLatin1String("qt_"));
}

} // namespace

TPresetStore::TPresetStore(const QString &Dialog) : m_dialog(Dialog) {}

QString TPresetStore::group(const QString &Name) const
{
    return QStringLiteral("Presets/%1/%2").arg(m_dialog, keyOf(Name));
}

QStringList TPresetStore::names() const
{
    QSettings store;
    store.beginGroup(QStringLiteral("Presets/%1").arg(m_dialog));
    QStringList out;
    for (const QString &key : store.childGroups())
        out << nameOf(key);
    // The sort ignores case, so "bass" comes before "Treble"; this is the order of the bar's
    // entries.
    out.sort(Qt::CaseInsensitive);
    return out;
}

void TPresetStore::save(const QString &Name, const QVariantMap &Values)
{
    QSettings store;
    // The old group is removed first, so fields missing from Values do not keep stale values from
    // the preset being replaced.
    store.remove(group(Name));
    store.beginGroup(group(Name));
    // Kept as text: a fresh process reads every value back as text anyway.
    for (auto it = Values.begin(); it != Values.end(); ++it)
        store.setValue(it.key(), it.value().toString());
}

QVariantMap TPresetStore::load(const QString &Name) const
{
    QSettings store;
    store.beginGroup(group(Name));
    QVariantMap out;
    // Each value comes back in whatever form QSettings stored it; apply reads every one through
    // toString.
    for (const QString &key : store.childKeys())
        out.insert(key, store.value(key));
    return out;
}

void TPresetStore::remove(const QString &Name)
{
    QSettings().remove(group(Name));
}

QVariantMap TPresetStore::capture(const QWidget *Fields)
{
    QVariantMap out;
    for (const QObject *child : Fields->findChildren<QObject *>()) {
        const QString name = child->objectName();
        if (!named(name))
            continue;
        // QDoubleSpinBox and QSpinBox are separate QAbstractSpinBox subclasses. Doubles are
        // written with 17 significant digits, so the text reads back as the same double.
        if (auto *d = qobject_cast<const QDoubleSpinBox *>(child))
            out.insert(name, QString::number(d->value(), 'g', 17));
        else if (auto *i = qobject_cast<const QSpinBox *>(child))
            out.insert(name, QString::number(i->value()));
        else if (auto *c = qobject_cast<const QComboBox *>(child))
            out.insert(name, QString::number(c->currentIndex()));
        else if (auto *b = qobject_cast<const QCheckBox *>(child))
            out.insert(name, b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        else if (auto *e = qobject_cast<const QLineEdit *>(child))
            out.insert(name, e->text());
    }
    return out;
}

void TPresetStore::apply(QWidget *Fields, const QVariantMap &Values)
{
    // Counts first: the equalizer's band count enables the band fields set after it.
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 sets only integer spin boxes and pass 1 sets every other kind. A spin box matches
        // the first branch in both passes, so pass 1 leaves it alone.
        for (QObject *child : Fields->findChildren<QObject *>()) {
            const auto found = Values.find(child->objectName());
            if (!named(child->objectName()) || found == Values.end())
                continue;
            const QString text = found.value().toString();
            bool ok = false;
            if (auto *i = qobject_cast<QSpinBox *>(child)) {
                const int value = text.toInt(&ok);
                // Text that does not parse as a number leaves the field unchanged.
                if (pass == 0 && ok)
                    i->setValue(value);
            } else if (pass == 1) {
                if (auto *d = qobject_cast<QDoubleSpinBox *>(child)) {
                    const double v = text.toDouble(&ok);
                    if (ok)
                        d->setValue(v);
                } else if (auto *c = qobject_cast<QComboBox *>(child)) {
                    const int index = text.toInt(&ok);
                    // An index outside the combo box's current items is ignored.
                    if (ok && index >= 0 && index < c->count())
                        c->setCurrentIndex(index);
                } else if (auto *b = qobject_cast<QCheckBox *>(child)) {
                    // Any text other than "1" unchecks the box.
                    b->setChecked(text == QLatin1String("1"));
                } else if (auto *e = qobject_cast<QLineEdit *>(child)) {
                    e->setText(text);
                }
            }
        }
    }
}
