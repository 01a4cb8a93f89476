#pragma once
// TExportRegionsForm: the small modal dialog of File > Export Regions: the target folder, the
// file name pattern ({n}, {name}, {source}) and the format, with a line saying what will be
// written. Made at each use; GUI thread only.
#include "document/ExportOperation.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TExportRegionsForm : public QDialog {
    Q_OBJECT
public:
    // Folder: proposed target folder; Regions: regions to write (0: Spans spans between
    // markers are written instead).
    TExportRegionsForm(const QString &Folder, int Regions, int Spans, QWidget *Parent);

    // What the export is to write, as chosen.
    TExportSettings settings() const;
    // Shows the choices of an earlier export: its folder, name pattern and format.
    void restore(const TExportSettings &Last);

    QLineEdit *FolderEdit = nullptr;
    QPushButton *BrowseButton = nullptr;
    QLineEdit *PatternEdit = nullptr;
    QComboBox *FormatBox = nullptr;
    QLabel *NoteLabel = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
};
