#pragma once
// TPropertiesForm: a window listing nine facts about the open document (format, rate, channels,
// source bits, duration, frames, file size, decoded size, peak level) and its tags with the
// cover picture. Shown without blocking the main window; each Properties command refills it from
// the document. Tag edits are offered through TagsEdited; the window changes no document itself.
// GUI thread only.
#include "audio/AudioTags.h"

#include <QDialog>
#include <QList>
#include <QLocale>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class Twavefile;

class TPropertiesForm : public QDialog {
    Q_OBJECT
public:
    explicit TPropertiesForm(QWidget *parent = nullptr);

    // Fills the values from the document (read only while it is Ready).
    void setfilename(const Twavefile &Document);
    void fillinfo(const Twavefile &Document);

    // The value texts, as the list shows them.
    // "h:nn:ss.zzz" of a time of day: whole days are dropped (25 h shows 1:00:00.000).
    static QString FormatDuration(double Seconds);
    // A whole number with the locale's thousands separators and no decimals.
    static QString FormatCount(double Value, const QLocale &Locale = QLocale());
    // A whole dB value as a general number of up to 3 digits followed by " dB" ("-90 dB").
    static QString FormatLevel(int Decibels);
    // The format's name for the file's extension ("Ogg Vorbis" for .oga, "AIFF" for .aif); for an
    // extension no format has, the extension without its dot in capitals; empty without one.
    static QString FormatName(const QString &FileName);

    QTreeWidget *LV = nullptr;  // nine rows: caption in column 0, value in column 1
    QGroupBox *TagBox = nullptr;
    QList<QLabel *> TagLabels;    // one per TAudioTags::keys(), in that order
    QList<QLineEdit *> TagEdits;  // one per TAudioTags::keys(), in that order
    QLabel *CoverLabel = nullptr;  // the cover picture, or a text saying there is none
    QPushButton *okButton = nullptr;

signals:
    // A finished edit changed a tag: the document's tags with the typed values (cover kept).
    void TagsEdited(const TAudioTags &Tags);

protected:
    void changeEvent(QEvent *event) override;

private:
    void FormCreate();  // sets the row captions in the current language
    void tagEditFinished();
    void showCover();

    TAudioTags m_tags;  // the tags last shown or offered
};
