#pragma once
// TPresetStore: the user's presets of one dialog, by name, kept in the settings (group
// "Presets/<dialog>/<name>"). A preset is the values of the dialog's fields, each under the
// field's object name; capture() and apply() move them between the fields and a map. GUI thread.
#include <QString>
#include <QStringList>
#include <QVariantMap>

class QWidget;

class TPresetStore {
public:
    // Dialog: the key of the dialog whose presets these are ("Equalizer", "Compressor", ...).
    explicit TPresetStore(const QString &Dialog);

    // The names saved, sorted.
    QStringList names() const;
    bool contains(const QString &Name) const { return names().contains(Name); }
    // Saves Values under Name, replacing a preset of that name.
    void save(const QString &Name, const QVariantMap &Values);
    // The values saved under Name; empty when there is none.
    QVariantMap load(const QString &Name) const;
    void remove(const QString &Name);

    // The values of Fields' children that have an object name: spin boxes, combo boxes (the
    // index), check boxes and line edits.
    static QVariantMap capture(const QWidget *Fields);
    // Sets the children of Fields named in Values; other fields and unknown names are left.
    static void apply(QWidget *Fields, const QVariantMap &Values);

private:
    QString group(const QString &Name) const;
    QString m_dialog;
};
