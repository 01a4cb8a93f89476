// The settings dialog: language discovery and choice at creation, switching languages, and
// every change entering the settings record at once.
#include "translation/InterfaceLanguage.h"
#include "app/TColorBox.h"
#include "app/TsettingsForm.h"
#include "view/ViewGlobals.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Returns false when the target already exists, as QFile::copy does not overwrite it.
bool copyGerman(const QString &from, const QString &to)
{
    return QFile::copy(from, to);
}

} // namespace

class tst_TsettingsForm : public QObject {
    Q_OBJECT
private:
    // Language folder for the tests: the German translation copied from the sources and a Russian
    // file with a single entry.
    QTemporaryDir m_languages;
    QString m_german;

private slots:
    void initTestCase()
    {
        // QFINDTESTDATA gives an empty string when the file is not found, which the next check
        // turns into a failure.
        m_german = QFINDTESTDATA("../../languages/editor.de.po");
        QVERIFY(!m_german.isEmpty());
        QVERIFY(copyGerman(m_german, m_languages.filePath("editor.de.po")));
        QFile ru(m_languages.filePath("editor.ru.po"));
        QVERIFY(ru.open(QIODevice::WriteOnly));
        // The Russian file translates only "Language" in the settform context, so the first tab
        // changes and the other texts stay English.
        ru.write("msgctxt \"settform\"\nmsgid \"Language\"\nmsgstr \"Язык\"\n");
    }
    // The form changes the application-wide language and layout direction, so each test resets
    // both to keep its choice from reaching the next test.
    void cleanup()
    {
        InterfaceLanguage::SetLanguage(QStringLiteral("en"), {});
        QApplication::setLayoutDirection(Qt::LeftToRight);
    }

    void germanSystemChoosesGerman()
    {
        config settings;
        settings.language = QStringLiteral("unknown");
        // The stored "unknown" is not among the languages found, so the system locale de_DE
        // decides, and the form writes "de" back into the record at once.
        TsettingsForm form(settings, nullptr, {m_languages.path()}, QStringLiteral("de_DE"));
        // German, English and Russian: English is built in, and the other two come from the
        // folder.
        QCOMPARE(form.LangBox->count(), 3);
        QCOMPARE(form.LangBox->currentText(), QStringLiteral("Deutsch"));
        QCOMPARE(settings.language, QStringLiteral("de"));
        QCOMPARE(form.SelectedLanguage(), QStringLiteral("de"));
        // Title, tab and button texts already show the German translation when construction ends.
        QCOMPARE(form.windowTitle(), QStringLiteral("Einstellungen"));
        QCOMPARE(form.PageControl->tabText(0), QStringLiteral("Sprache"));
        QCOMPARE(form.cancelButton->text(), QStringLiteral("&Abbrechen"));
        // German keeps the layout left to right.
        QCOMPARE(QApplication::layoutDirection(), Qt::LeftToRight);
    }

    // English and every shipped translation, each under its own name, in name order; choosing
    // English brings the built-in texts back.
    void listOffersEveryLanguageUnderItsOwnName()
    {
        config settings;
        settings.language = QStringLiteral("de");
        TsettingsForm form(settings, nullptr, {m_languages.path()}, QStringLiteral("de_DE"));
        QStringList names;
        QStringList codes;
        for (int i = 0; i < form.LangBox->count(); ++i) {
            names << form.LangBox->itemText(i);
            codes << form.LangBox->itemData(i).toString();
        }
        // Items are shown under each language's own name and sorted by it, while the item data
        // hold the codes.
        QCOMPARE(names, (QStringList{"Deutsch", "English", "Русский"}));
        QCOMPARE(codes, (QStringList{"de", "en", "ru"}));
        QCOMPARE(form.windowTitle(), QStringLiteral("Einstellungen"));
        form.LangBox->setCurrentIndex(form.LangBox->findData(QStringLiteral("en")));
        form.LangBoxChange();
        // QTRY_COMPARE lets the event loop run until the retranslated title appears.
        QTRY_COMPARE(form.windowTitle(), QStringLiteral("Settings"));
        QCOMPARE(form.SelectedLanguage(), QStringLiteral("en"));
    }

    void frenchSystemWithoutFrenchGetsEnglish()
    {
        config settings;
        // The record's default language, "unknown", and a French system with no French file fall
        // back to English, which is written into the record.
        TsettingsForm form(settings, nullptr, {m_languages.path()}, QStringLiteral("fr_FR"));
        QCOMPARE(settings.language, QStringLiteral("en"));
        QCOMPARE(form.LangBox->currentText(), QStringLiteral("English"));
        QCOMPARE(form.SelectedLanguage(), QStringLiteral("en"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Settings"));
    }

    void noTranslationsKeepTheStoredLanguage()
    {
        QTemporaryDir empty;
        config settings;
        // An empty folder yields only English; it is shown, but the record is not touched.
        TsettingsForm form(settings, nullptr, {empty.path()}, QStringLiteral("de_DE"));
        QCOMPARE(form.LangBox->count(), 1);
        QCOMPARE(form.LangBox->currentText(), QStringLiteral("English"));
        QCOMPARE(settings.language, QStringLiteral("unknown"));
        QCOMPARE(form.SelectedLanguage(), QString());  // keeps "unknown" at exit
        QCOMPARE(form.windowTitle(), QStringLiteral("Settings"));
    }

    void rightToLeftLanguage()
    {
        QTemporaryDir dir;
        // An empty file named editor.ar.po is enough for Arabic to be listed; the temporary QFile
        // closes at the end of the line.
        QFile(dir.filePath("editor.ar.po")).open(QIODevice::WriteOnly);
        config settings;
        settings.language = QStringLiteral("ar");
        // The stored language wins over the system's de_DE, and choosing Arabic turns the whole
        // application right to left.
        TsettingsForm form(settings, nullptr, {dir.path()}, QStringLiteral("de_DE"));
        QCOMPARE(form.LangBox->currentData().toString(), QStringLiteral("ar"));
        QCOMPARE(QApplication::layoutDirection(), Qt::RightToLeft);
    }

    void choosingALanguageTranslatesAtOnce()
    {
        config settings;
        settings.language = QStringLiteral("de");
        TsettingsForm form(settings, nullptr, {m_languages.path()}, QStringLiteral("de_DE"));
        form.show();
        QSignalSpy changed(&form, &TsettingsForm::LanguageChanged);
        form.LangBox->setCurrentIndex(form.LangBox->findData(QStringLiteral("ru")));
        form.LangBoxChange();
        // Exactly one LanguageChanged signal, carrying the chosen code as its argument.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toString(), QStringLiteral("ru"));
        QTRY_COMPARE(form.PageControl->tabText(0), QStringLiteral("Язык"));
        QCOMPARE(form.PageControl->tabText(1), QStringLiteral("System"));  // not in that file
        // `language` itself is taken from the list when the program ends.
        QCOMPARE(settings.language, QStringLiteral("de"));
        QCOMPARE(form.SelectedLanguage(), QStringLiteral("ru"));
    }

    void changesEnterTheRecordAtOnce()
    {
        config settings;
        settings.updates = true;
        settings.tempfolder = QStringLiteral("/tmp/");
        settings.wavecolor = 0x00FF00;
        // With no language folders, only the non-language settings are under test here.
        TsettingsForm form(settings, nullptr, {}, QStringLiteral("de_DE"));
        QCOMPARE(form.tmpedit1->text(), QStringLiteral("/tmp/"));
        QCOMPARE(form.waveColor->Selected(), 0x00FF00);
        QCOMPARE(form.CheckBoxUpdates->isChecked(), true);

        // click() toggles the box as a user would, and the record follows at once.
        form.CheckBoxUpdates->click();
        QCOMPARE(settings.updates, false);
        // Following the playing cursor is on by default.
        QVERIFY(form.CheckBoxFollow->isChecked());
        form.CheckBoxFollow->click();
        QCOMPARE(settings.followplayback, false);
        // Dither of reduced saves is on by default.
        QVERIFY(form.CheckBoxDither->isChecked());
        form.CheckBoxDither->click();
        QCOMPARE(settings.dither, false);

        // The FLAC level: shown from the record, bounded to libFLAC's 0..8, stored at once.
        QCOMPARE(form.FlacLevelBox->value(), 5);
        form.FlacLevelBox->setValue(8);
        QCOMPARE(settings.flaclevel, 8);
        // 12 is past the spin box's maximum, so the value stays 8 and so does the record.
        form.FlacLevelBox->setValue(12);
        QCOMPARE(settings.flaclevel, 8);
        form.FlacLevelBox->setValue(0);
        QCOMPARE(settings.flaclevel, 0);

        QSignalSpy colors(&form, &TsettingsForm::ColorsChanged);
        const int red = form.waveColor->findText(QStringLiteral("Red"));
        // Red must be listed and must not be the first entry.
        QVERIFY(red > 0);
        form.waveColor->setCurrentIndex(red);
        // setCurrentIndex alone does not emit activated, which the form reacts to, so the test
        // emits it as a user's pick would.
        emit form.waveColor->activated(red);
        // Red sits in the low byte of the record, 0x0000FF; the global view colour becomes
        // QColor(255, 0, 0), and ColorsChanged fires once.
        QCOMPARE(settings.wavecolor, 0x0000FF);
        QCOMPARE(ViewWaveColor, QColor(255, 0, 0));
        QCOMPARE(colors.size(), 1);

        form.tmpedit1->setText(QStringLiteral("/typed/"));
        QCOMPARE(settings.tempfolder, QStringLiteral("/tmp/"));  // typing alone changes nothing
        QString caption;
        // Replaces the folder dialog: it records the caption it is given and returns a folder
        // without a trailing slash.
        form.ChooseFolder = [&caption](const QString &text, const QString &) {
            caption = text;
            return QStringLiteral("/var/tmp");
        };
        form.browseSpeedButton->click();
        QCOMPARE(caption, QStringLiteral("Select a folder for temporary files:"));
        // The chosen folder gets a trailing slash before it enters both the record and the edit
        // field.
        QCOMPARE(settings.tempfolder, QStringLiteral("/var/tmp/"));
        QCOMPARE(form.tmpedit1->text(), QStringLiteral("/var/tmp/"));

        // An empty answer from the chooser leaves the record as it was.
        form.ChooseFolder = [](const QString &, const QString &) { return QString(); };
        form.browseSpeedButton->click();
        QCOMPARE(settings.tempfolder, QStringLiteral("/var/tmp/"));
    }

    void colorBoxKeepsAnUnlistedColour()
    {
        // Built with 0x1E1E1E, the box shows the entry named Default.
        TColorBox box(0x1E1E1E);
        QCOMPARE(box.currentText(), QStringLiteral("Default"));
        box.SetSelected(0x123456);
        QCOMPARE(box.Selected(), 0x123456);
        // An unlisted colour is shown as hex in RGB order: 0x123456 holds red 0x56, green 0x34 and
        // blue 0x12, so it shows #563412.
        QCOMPARE(box.currentText(), QStringLiteral("#563412"));
        QCOMPARE(box.itemText(box.count() - 1), QStringLiteral("Custom..."));
        QCOMPARE(TColorBox::FromQColor(TColorBox::ToQColor(0xFFBF00)), 0xFFBF00);
        // ToQColor takes red from the low byte: 0xFFBF00 is red 0, green 0xBF = 191 and blue 0xFF
        // = 255.
        QCOMPARE(TColorBox::ToQColor(0xFFBF00), QColor(0, 191, 255));
    }
};

QTEST_MAIN(tst_TsettingsForm)
#include "tst_TsettingsForm.moc"
