#pragma once
// TsettingsForm: the settings dialog (language, temporary folder, start-up update check, FLAC
// compression level, the three waveform colours, the spectrogram's window, axis, range and gain, dither of saves that reduce the depth). Every change enters the settings record at once; OK and Cancel only
// close it. Creating it discovers the translation files and applies the interface language
// (ApplyLanguage, which the main window also calls at start-up without making the dialog).
// Shown without blocking the main window. GUI thread only.
#include "app/Config.h"

#include <QDialog>
#include <QLocale>
#include <QStringList>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class TColorBox;
class TRecordingSettingsPage;

class TsettingsForm : public QDialog {
    Q_OBJECT
public:
    // Settings: the program's record, which must outlive the form. Folders and SystemLocale are
    // where translations are looked for and the locale name used when `language` is "unknown".
    explicit TsettingsForm(config &Settings, QWidget *parent = nullptr,
                           const QStringList &Folders = DefaultFolders(),
                           const QString &SystemLocale = QLocale::system().name());

    static QStringList DefaultFolders();
    // What creating the dialog does to the program: chooses the interface language for
    // Settings.language (ChooseLanguage; the record takes the choice), applies it and the
    // reading direction. Nothing when no translation is installed. True when one was found.
    static bool ApplyLanguage(config &Settings, const QStringList &Folders,
                              const QString &SystemLocale);
    // Sets the view's colour globals from the record (the view shows them at its next render):
    // derived from the application's palette while `followsystem`, else the three chosen.
    static void ApplyColors(const config &Settings);

    // The code of LangBox's selected entry, or empty when none is selected or no translation is
    // installed (the list then offers English alone); the main window stores it as `language`
    // at exit (keeping the loaded value when empty).
    QString SelectedLanguage() const;

    void LangBoxChange();
    void browseSpeedButtonClick();

    // Asks for a folder (caption, start folder); empty = cancelled. Replaceable for tests.
    std::function<QString(const QString &Caption, const QString &Start)> ChooseFolder;

    QTabWidget *PageControl = nullptr;
    QComboBox *LangBox = nullptr;
    QGroupBox *TempBox = nullptr;
    QLineEdit *tmpedit1 = nullptr;
    QToolButton *browseSpeedButton = nullptr;
    QCheckBox *CheckBoxUpdates = nullptr;
    QCheckBox *CheckBoxFollow = nullptr;  // the view follows the playing cursor page by page
    QCheckBox *CheckBoxDither = nullptr;  // saves that reduce the bit depth add dither
    QLabel *FlacLevelLabel = nullptr;
    QSpinBox *FlacLevelBox = nullptr;  // 0..8, the saves' FLAC compression level
    QCheckBox *CheckBoxSystemColors = nullptr;  // follow the system's colours
    QLabel *backLabel = nullptr;
    QLabel *scaleLabel = nullptr;
    QLabel *waveLabel = nullptr;
    TColorBox *backColor = nullptr;
    TColorBox *scaleColor = nullptr;
    TColorBox *waveColor = nullptr;
    QLabel *SpectrumWindowLabel = nullptr;
    QComboBox *SpectrumWindowBox = nullptr;  // frames per transform, 256 .. 8192
    QCheckBox *SpectrumLogBox = nullptr;     // logarithmic frequency axis
    QLabel *SpectrumRangeLabel = nullptr;
    QSpinBox *SpectrumRangeBox = nullptr;    // dB, 20 .. 200
    QLabel *SpectrumGainLabel = nullptr;
    QSpinBox *SpectrumGainBox = nullptr;     // dB, -100 .. 100
    TRecordingSettingsPage *RecordingPage = nullptr;  // the Recording page
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

signals:
    // A colour changed in the record and the view's colour globals; repaint to show it.
    void ColorsChanged();
    // A spectrogram setting changed in the record; apply it to the view and repaint.
    void SpectrumChanged();
    // The person chose another language; the interface is already translated to it.
    void LanguageChanged(const QString &Code);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate(const QString &SystemLocale);
    void retranslate();
    // The colour boxes take part only while the system's colours are not followed.
    void enableColorBoxes();

    config &m_settings;
    QStringList m_folders;
    bool m_translationsFound = false;  // a translation file was found at creation
};
