/*
 * Builds the preset row and connects its actions. Save asks for a name through AskName and, for a
 * name already stored, confirms through Confirm before it calls saveAs. Delete confirms and then
 * calls remove, and choosing a list entry calls load. Each of these ends in refill, which rebuilds
 * the list from the store with entry 0 as "(none)".
 */
#include "app/PresetBar.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <algorithm>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("PresetBar", Text);
}

} // namespace

TPresetBar::TPresetBar(const QString &Dialog, QWidget *Fields, QWidget *Parent)
    : QWidget(Parent), m_store(Dialog), m_fields(Fields)
{
    NameBox = new QComboBox(this);
    NameBox->setMinimumContentsLength(16);
    NameBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto *label = new QLabel(tx("&Your presets:"), this);
    label->setBuddy(NameBox);
    NameBox->setAccessibleName(tx("Your presets"));
    SaveButton = new QPushButton(tx("Save settin&gs as..."), this);
    DeleteButton = new QPushButton(tx("Delete"), this);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(label);
    row->addWidget(NameBox, 1);
    row->addWidget(SaveButton);
    row->addWidget(DeleteButton);

    AskName = [this](const QString &Proposed) {
        bool ok = false;
        const QString name = QInputDialog::getText(this, tx("Save Preset"), tx("Preset name:"),
                                                   QLineEdit::Normal, Proposed, &ok);
        // A name made only of whitespace trims to empty, which the Save handler treats as a
        // cancel.
        return ok ? name.trimmed() : QString();
    };
    Confirm = [this](const QString &Question) {
        return QMessageBox::question(this, tx("Presets"), Question) == QMessageBox::Yes;
    };
    connect(SaveButton, &QPushButton::clicked, this, [this] {
        // Entry 0 is "(none)", so a name is proposed only when a preset is selected.
        const QString name = AskName(NameBox->currentIndex() > 0 ? NameBox->currentText()
                                                                 : QString());
        if (name.isEmpty())
            return;
        if (m_store.contains(name) &&
            !Confirm(tx("Replace the preset \"%1\"?").arg(name)))
            return;
        saveAs(name);
    });
    connect(DeleteButton, &QPushButton::clicked, this, [this] {
        const QString name = NameBox->currentText();
        if (NameBox->currentIndex() > 0 && Confirm(tx("Delete the preset \"%1\"?").arg(name)))
            remove(name);
    });
    // Loading needs a real preset; entry 0 only disables Delete and leaves the fields as they are.
    connect(NameBox, &QComboBox::currentIndexChanged, this, [this](int Index) {
        DeleteButton->setEnabled(Index > 0);
        if (Index > 0)
            load(NameBox->itemText(Index));
    });
    refill({});
}

void TPresetBar::refill(const QString &Current)
{
    // Blocked so that clearing and refilling the list does not fire currentIndexChanged, which
    // would load a preset back into the fields.
    const QSignalBlocker quiet(NameBox);
    NameBox->clear();
    NameBox->addItem(tx("(none)"));
    NameBox->addItems(m_store.names());
    const int index = Current.isEmpty() ? 0 : NameBox->findText(Current);
    // findText gives -1 for a name not in the list, and that falls back to entry 0.
    NameBox->setCurrentIndex(std::max(index, 0));
    DeleteButton->setEnabled(NameBox->currentIndex() > 0);
}

void TPresetBar::saveAs(const QString &Name)
{
    m_store.save(Name, TPresetStore::capture(m_fields));
    refill(Name);
}

void TPresetBar::load(const QString &Name)
{
    TPresetStore::apply(m_fields, m_store.load(Name));
    // Reselects Name with signals blocked, so the handler that called load is not entered again.
    refill(Name);
    emit loaded();
}

void TPresetBar::remove(const QString &Name)
{
    m_store.remove(Name);
    refill({});
}
