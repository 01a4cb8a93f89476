#pragma once
// TPresetBar: the row of an effect dialog through which the user keeps settings by name: a list
// of the presets saved (choosing one loads it into the dialog's fields), "Save..." (asks for a
// name; an existing one is replaced after asking) and "Delete". The fields are the dialog's
// children with an object name (TPresetStore). GUI thread.
#include "app/PresetStore.h"

#include <QWidget>
#include <functional>

class QComboBox;
class QPushButton;

class TPresetBar : public QWidget {
    Q_OBJECT
public:
    // Dialog: the key of the presets in the settings; Fields: the widget whose named children
    // are saved and loaded (this bar's own are left out).
    TPresetBar(const QString &Dialog, QWidget *Fields, QWidget *Parent);

    // Asks for a preset's name; '' when cancelled. Tests replace it.
    std::function<QString(const QString &Proposed)> AskName;
    // Asks whether a preset may be replaced or deleted. Tests replace it.
    std::function<bool(const QString &Question)> Confirm;

    void saveAs(const QString &Name);
    void load(const QString &Name);
    void remove(const QString &Name);

    QComboBox *NameBox = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *DeleteButton = nullptr;

signals:
    // A preset was loaded into the fields.
    void loaded();

private:
    void refill(const QString &Current);

    TPresetStore m_store;
    QWidget *m_fields;
};
