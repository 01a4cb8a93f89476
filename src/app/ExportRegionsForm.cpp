/*
 * Builds the Export Regions dialog and reads it back: the folder, the name pattern, and a format
 * whose item data is the extension without a dot, with a note counting what will be written.
 * settings gathers the three choices for the export, and restore puts an earlier export's choices
 * back so the form reopens as it was left.
 */
#include "app/ExportRegionsForm.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Texts are translated in the ExportRegionsForm context.
QString tx(const char *Text)
{
    return QCoreApplication::translate("ExportRegionsForm", Text);
}

// Caption of a field: its text without the access letter's '&' and the colon.
QString fieldName(const QString &Caption)
{
    // Example: "File &names:" becomes "File names"; the last character is dropped as the colon.
    return QString(Caption).remove(QLatin1Char('&')).chopped(1);
}

} // namespace

TExportRegionsForm::TExportRegionsForm(const QString &Folder, int Regions, int Spans,
                                       QWidget *Parent)
    : QDialog(Parent)
{
    setModal(true);
    setWindowTitle(tx("Export Regions"));
    FolderEdit = new QLineEdit(Folder, this);
    BrowseButton = new QPushButton(tx("&Browse..."), this);
    PatternEdit = new QLineEdit(QStringLiteral("{n} {name}"), this);
    FormatBox = new QComboBox(this);
    FormatBox->addItem(tx("WAV"), QStringLiteral("wav"));
    FormatBox->addItem(tx("MP3"), QStringLiteral("mp3"));
    FormatBox->addItem(tx("AIFF"), QStringLiteral("aiff"));
    FormatBox->addItem(tx("FLAC"), QStringLiteral("flac"));
    FormatBox->addItem(tx("Opus"), QStringLiteral("opus"));
    FormatBox->addItem(tx("Ogg Vorbis"), QStringLiteral("ogg"));

    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(FolderEdit, 1);
    folderRow->addWidget(BrowseButton);
    auto *form = new QFormLayout;
    // Each label is its field's buddy, so its access letter moves focus there, and the field takes
    // the caption as accessible name; the folder row passes its layout so Browse sits beside the
    // edit.
    const auto addRow = [&](const QString &caption, QWidget *field, QLayout *layout) {
        auto *label = new QLabel(caption, this);
        label->setBuddy(field);
        field->setAccessibleName(fieldName(caption));
        if (layout)
            form->addRow(label, layout);
        else
            form->addRow(label, field);
    };
    addRow(tx("&Folder:"), FolderEdit, folderRow);
    addRow(tx("File &names:"), PatternEdit, nullptr);
    addRow(tx("F&ormat:"), FormatBox, nullptr);
    auto *patternHelp = new QLabel(
        tx("{n} is the number, {name} the region's name, {source} the name of the open file."), this);
    patternHelp->setWordWrap(true);
    NoteLabel = new QLabel(this);
    NoteLabel->setWordWrap(true);
    // With regions the note counts them; with none it counts the marker-to-marker spans the caller
    // gives.
    NoteLabel->setText(Regions > 0
                           ? tx("%1 regions are written, each as a file of its own.").arg(Regions)
                           : tx("There are no regions: the %1 spans from one marker to the next "
                                "are written, each as a file of its own.")
                                 .arg(Spans));

    OkButton = new QPushButton(tx("&Export"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(tx("Ca&ncel"), this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(BrowseButton, &QPushButton::clicked, this, [this] {
        // The chooser opens at the current text; cancelling it returns an empty string and leaves
        // the edit as it was.
        const QString chosen = QFileDialog::getExistingDirectory(this, tx("Export Regions"),
                                                                 FolderEdit->text());
        if (!chosen.isEmpty())
            FolderEdit->setText(chosen);
    });
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(patternHelp);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);
}

TExportSettings TExportRegionsForm::settings() const
{
    TExportSettings settings;
    // The folder is trimmed of surrounding spaces; the pattern is kept as typed.
    settings.Folder = FolderEdit->text().trimmed();
    settings.Pattern = PatternEdit->text();
    settings.Extension = FormatBox->currentData().toString();
    return settings;
}

void TExportRegionsForm::restore(const TExportSettings &Last)
{
    FolderEdit->setText(Last.Folder);
    PatternEdit->setText(Last.Pattern);
    // An extension that no item carries leaves the current format, which starts as WAV.
    const int format = FormatBox->findData(Last.Extension);
    if (format >= 0)
        FormatBox->setCurrentIndex(format);
}
