// The interface language: discovery of translation files, the choice of a code, the reading
// direction, and switching languages while windows are open.
#include "translation/InterfaceLanguage.h"
#include "app/TAboutForm.h"
#include "app/TPropertiesForm.h"
#include "translation/TPoTranslator.h"
#include "app/Tmpegsettings.h"
#include "app/TsettingsForm.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Creates or truncates the file at path and writes text into it. It returns false only when the
// file cannot be opened; the result of the write is not checked.
bool touch(const QString &path, const QByteArray &text = QByteArray())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return true;
}

// A window as the main window builds its menus: texts set again on every language change.
class MenuWindow : public QMainWindow {
public:
    // The menu is added with an empty title and named through retranslate, so the first title goes
    // through translation just as every later one does.
    MenuWindow()
    {
        m_file = menuBar()->addMenu(QString());
        retranslate();
    }
    QString menuTitle() const { return m_file->title(); }

protected:
    // Qt sends LanguageChange when a translator is installed or removed. Retranslating here is
    // what lets the test see the title follow SetLanguage.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::LanguageChange)
            retranslate();
        QMainWindow::changeEvent(event);
    }

private:
    // The context "main" must match the msgctxt written into the test's German file, or the title
    // stays in English.
    void retranslate() { m_file->setTitle(QCoreApplication::translate("main", "File")); }
    QMenu *m_file = nullptr;
};

// Every text a form shows, with the rich-text links and bare numbers left out.
QStringList shownTexts(QWidget *form)
{
    // The window title comes first, followed by labels, buttons, group titles, tab texts, combo
    // box items and the first column of top-level tree items.
    QStringList texts{form->windowTitle()};
    for (auto *label : form->findChildren<QLabel *>())
        texts << label->text();
    for (auto *button : form->findChildren<QAbstractButton *>())
        texts << button->text();
    for (auto *group : form->findChildren<QGroupBox *>())
        texts << group->title();
    for (auto *tabs : form->findChildren<QTabWidget *>()) {
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
    }
    for (auto *box : form->findChildren<QComboBox *>()) {
        // Each language under its own name, the sound server's inputs under theirs and the
        // recording rates in Hz: the same in every language.
        if (box->objectName() == QLatin1String("LangBox")
            || box->objectName() == QLatin1String("RecordSourceBox")
            || box->objectName() == QLatin1String("RecordRateBox"))
            continue;
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
    }
    for (auto *tree : form->findChildren<QTreeWidget *>()) {
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            texts << tree->topLevelItem(i)->text(0);
    }
    QStringList result;
    // The loop takes each text by value, so rewriting the version label changes only the copy that
    // is filtered.
    for (QString text : texts) {
        // The version label is composed: only its leading text is translated.
        if (text.startsWith(QLatin1String("Product Version: ")))
            text = QStringLiteral("Product Version: ");
        // Empty texts, whole integers, texts starting with '<' or '#', and any text containing '/'
        // are dropped; everything else must have a German translation.
        bool number = false;
        text.toInt(&number);
        if (!text.isEmpty() && !number && !text.startsWith(QLatin1Char('<'))
            && !text.startsWith(QLatin1Char('#')) && !text.contains(QLatin1Char('/')))
            result << text;
    }
    return result;
}

} // namespace

class tst_InterfaceLanguage : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so each test starts with the built-in English and no
    // translation folders, whatever language the previous test left installed.
    void cleanup() { InterfaceLanguage::SetLanguage(QStringLiteral("en"), {}); }

    // The rows show the rule for file names: the prefix "editor" is matched case-sensitively and
    // the ".po" extension case-insensitively. The code between them must be non-empty and contain
    // no further point, so "editor.x.y.po", "editor.po" and "editor..po" give nothing, and other
    // extensions or suffixes give nothing. Codes come back sorted: "ru" is listed first among the
    // files but expected after "de".
    void discovery_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("editor only") << QStringList{"editor.ru.po", "other.fr.po", "editor.de.po"}
                                     << QStringList{"de", "ru"};
        QTest::newRow("name case matters") << QStringList{"EDITOR.de.po"} << QStringList{};
        QTest::newRow("extension case does not") << QStringList{"editor.de.PO"}
                                                 << QStringList{"de"};
        QTest::newRow("code split at the last point")
            << QStringList{"editor.pt_BR.po", "editor.x.y.po", "editor.po", "editor..po",
                           "editor.de.mo", "editor.de.po.bak"}
            << QStringList{"pt_BR"};
    }
    void discovery()
    {
        QFETCH(QStringList, files);
        QTemporaryDir dir;
        for (const QString &name : files)
            QVERIFY(touch(dir.filePath(name)));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("editor.fr.po")));  // a folder is no file
        // The expected "codes" list is compared as a whole, so the folder named "editor.fr.po"
        // must add no "fr" in any row.
        QTEST(InterfaceLanguage::FindLanguages(dir.path()), "codes");
    }

    // "de" exists in both folders yet is expected once, so a later folder contributes only codes
    // not already found.
    void laterFoldersAddOnlyNewCodes()
    {
        QTemporaryDir first, second;
        QVERIFY(touch(first.filePath("editor.de.po")));
        QVERIFY(touch(second.filePath("editor.de.po")));
        QVERIFY(touch(second.filePath("editor.ru.po")));
        QCOMPARE(InterfaceLanguage::FindLanguages(QStringList{first.path(), second.path()}),
                 (QStringList{"de", "ru"}));
    }

    // The rows fix the precedence. A stored code wins even when no file offers it ("ru" with only
    // "de" shipped). Otherwise the full locale name is tried before its language part ("pt_BR"
    // over "pt"), and "en" is the answer when nothing matches.
    void choice_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("German system") << QStringList{"de"} << "unknown" << "de_DE" << "de";
        QTest::newRow("full name first") << QStringList{"pt", "pt_BR"} << "unknown" << "pt_BR"
                                         << "pt_BR";
        QTest::newRow("French system, English only") << QStringList{"en"} << "unknown" << "fr_FR"
                                                      << "en";
        QTest::newRow("nothing matches: en anyway") << QStringList{"de"} << "unknown" << "fr_FR"
                                                    << "en";
        QTest::newRow("stored code is kept") << QStringList{"de"} << "ru" << "de_DE" << "ru";
    }
    void choice()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, stored);
        QFETCH(QString, locale);
        QTEST(InterfaceLanguage::ChooseLanguage(codes, stored, locale), "chosen");
    }

    // The locale is stripped of its encoding ".UTF-8" and its modifier "@euro" before matching,
    // with the full code tried first. The colon-separated LANGUAGE list is searched in order, so
    // "fr" (not shipped) is skipped and "pt_BR" wins over the locale's "de". LANGUAGE counts for
    // nothing when the locale is "C", "POSIX" or empty.
    void environmentChoice_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("chosen");
        const QStringList shipped{"de", "pt_BR"};
        QTest::newRow("LANG=de_DE.UTF-8") << shipped << "" << "de_DE.UTF-8" << "de";
        QTest::newRow("modifier dropped") << shipped << "" << "de_AT@euro" << "de";
        QTest::newRow("full code first") << shipped << "" << "pt_BR.UTF-8" << "pt_BR";
        QTest::newRow("LANGUAGE list in order") << shipped << "fr:pt_BR:de" << "de_DE.UTF-8"
                                                << "pt_BR";
        QTest::newRow("LANGUAGE ignored under C") << shipped << "de" << "C" << "en";
        QTest::newRow("no locale at all") << shipped << "de" << "" << "en";
        QTest::newRow("POSIX") << shipped << "" << "POSIX" << "en";
        QTest::newRow("no translation") << shipped << "" << "fr_FR.UTF-8" << "en";
    }
    void environmentChoice()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, language);
        QFETCH(QString, locale);
        QTEST(InterfaceLanguage::ChooseEnvironmentLanguage(codes, language, locale), "chosen");
    }

    // Qt's own texts (standard buttons, file dialogs) follow the interface language.
    void qtOwnTextsFollow()
    {
        // No folder holds a German file, so SetLanguage reports false. The assertion that follows
        // still expects Qt's own German, so those translations load independently of the editor's
        // files.
        QVERIFY(!InterfaceLanguage::SetLanguage(QStringLiteral("de"), {}));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Ja"));
        InterfaceLanguage::SetLanguage(QStringLiteral("en"), {});
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Yes"));
    }

    void languageName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        // Each name comes in its own language, a country is added in brackets for a regional code,
        // and an unknown code comes back unchanged.
        QTest::newRow("de") << "de" << "Deutsch";
        QTest::newRow("en") << "en" << "English";
        QTest::newRow("ru, capitalised") << "ru" << "Русский";
        QTest::newRow("pt_BR, country added") << "pt_BR" << "Português (Brasil)";
        QTest::newRow("en_GB, own name") << "en_GB" << "British English";
        QTest::newRow("unknown code") << "xx" << "xx";
    }
    void languageName()
    {
        QFETCH(QString, code);
        QTEST(InterfaceLanguage::LanguageName(code), "name");
    }

    void readingDirection_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("ar") << "ar" << true;
        QTest::newRow("he_IL") << "he_IL" << true;
        QTest::newRow("fa-IR") << "fa-IR" << true;
        QTest::newRow("de") << "de" << false;
        // "arn" begins with "ar" yet is left-to-right, so only the language part before "_" or "-"
        // is compared, as "he_IL" and "fa-IR" show for both separators.
        QTest::newRow("arn (not ar)") << "arn" << false;
        QTest::newRow("en") << "en" << false;
    }
    void readingDirection()
    {
        QFETCH(QString, code);
        QTEST(InterfaceLanguage::IsRightToLeft(code), "rtl");
    }

    void switchingRetranslatesOpenWindowsAndMessages()
    {
        QTemporaryDir dir;
        // The file holds two entries in different contexts: "main" for the menu title set by
        // MenuWindow and "utils" for a message looked up directly, so one switch is checked
        // against both.
        QVERIFY(touch(dir.filePath("editor.de.po"),
                      "msgctxt \"main\"\nmsgid \"File\"\nmsgstr \"Datei\"\n\n"
                      "msgctxt \"utils\"\nmsgid \"Help system\"\nmsgstr \"Hilfesystem\"\n"));
        MenuWindow window;
        window.show();
        QCOMPARE(window.menuTitle(), QStringLiteral("File"));

        QVERIFY(InterfaceLanguage::SetLanguage(QStringLiteral("de"), {dir.path()}));
        QCOMPARE(InterfaceLanguage::CurrentLanguage(), QStringLiteral("de"));
        // QTRY_COMPARE keeps the event loop running until the title changes, so the LanguageChange
        // reaching the window after SetLanguage returns still passes.
        QTRY_COMPARE(window.menuTitle(), QStringLiteral("Datei"));
        QCOMPARE(QCoreApplication::translate("utils", "Help system"), QStringLiteral("Hilfesystem"));

        // A code without a file brings the built-in English back.
        QVERIFY(!InterfaceLanguage::SetLanguage(QStringLiteral("en"), {dir.path()}));
        QTRY_COMPARE(window.menuTitle(), QStringLiteral("File"));
        QCOMPARE(QCoreApplication::translate("utils", "Help system"), QStringLiteral("Help system"));
    }

    // The shipped German file translates every text the dialogs show.
    void germanCoversTheDialogs()
    {
        // The shipped German file is loaded into a translator of its own and queried directly,
        // without being installed in the application.
        TPoTranslator german;
        QVERIFY(german.LoadPo(QFINDTESTDATA("../../languages/editor.de.po")));
        config settings;
        // Each dialog is built with default settings; only the texts its widgets show right after
        // construction are checked.
        TsettingsForm settingsForm(settings, nullptr, {}, QStringLiteral("en_US"));
        Tmpegsettings mp3;
        TPropertiesForm properties;
        TAboutForm about(nullptr);
        // Each form is paired with the translation context its texts are looked up under.
        const std::pair<QWidget *, const char *> forms[] = {
            {&settingsForm, "settform"}, {&mp3, "mp3format"},
            {&properties, "FileProperties"}, {&about, "about"}};
        for (const auto &[form, context] : forms) {
            for (const QString &text : shownTexts(form)) {
                const QByteArray source = text.toUtf8();
                // An empty translation counts as missing, and the failure message names both the
                // context and the text.
                if (german.translate(context, source.constData()).isEmpty())
                    QFAIL(qPrintable(QStringLiteral("no German for %1 \"%2\"")
                                         .arg(QLatin1String(context), text)));
            }
        }
    }
};

// QTEST_MAIN creates the application object that the widgets, the translators and LanguageChange
// delivery need.
QTEST_MAIN(tst_InterfaceLanguage)
#include "tst_InterfaceLanguage.moc"
