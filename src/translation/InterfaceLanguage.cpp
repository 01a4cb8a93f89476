/*
 * Finds translation catalogues named editor.<code>.po in the program's language folders, chooses
 * an interface language from a saved setting, a system locale name or the environment's locale
 * variables, and installs it. SetLanguage records the chosen code for CurrentLanguage, sets the
 * default QLocale and replaces the installed pair of translators, this program's own catalogue and
 * Qt's, which function-local statics own. QCoreApplication does not take ownership of installed
 * translators, so each one must stay alive here until it is removed again. LanguageName and
 * IsRightToLeft work from the code alone.
 */
#include "translation/InterfaceLanguage.h"

#include "translation/TPoTranslator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace {

// Owns the installed catalogue between calls to SetLanguage, which removes it from
// QCoreApplication before releasing it.
std::unique_ptr<TPoTranslator> &installedTranslator()
{
    static std::unique_ptr<TPoTranslator> translator;
    return translator;
}

std::unique_ptr<QTranslator> &installedQtTranslator()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

// Qt's own catalogue for a code; QTranslator falls back from de_DE to de by itself.
std::unique_ptr<QTranslator> qtTranslator(const QString &code)
{
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + code,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return nullptr;
    return translator;
}

// A locale name without its ".charset" and "@modifier": de_DE.UTF-8@euro gives de_DE.
QString bareLocale(const QString &name)
{
    return name.section(QLatin1Char('@'), 0, 0).section(QLatin1Char('.'), 0, 0).trimmed();
}

QString &currentCode()
{
    static QString code;
    return code;
}

// The code of a translation file name, or an empty string when the name does not count.
QString codeOf(const QString &fileName)
{
    // The extension is compared case-insensitively and the stem must be exactly "editor":
    // "editor.pt_BR.po" gives "pt_BR", while "editor.po" and "help.de.po" give an empty code.
    const qsizetype ext = fileName.lastIndexOf(QLatin1Char('.'));
    if (ext < 0 || fileName.mid(ext + 1).compare(QLatin1String("po"), Qt::CaseInsensitive) != 0)
        return {};
    const QString rest = fileName.left(ext);
    const qsizetype point = rest.lastIndexOf(QLatin1Char('.'));
    if (point < 0 || rest.left(point) != QLatin1String("editor"))
        return {};
    return rest.mid(point + 1);
}

QString translationFile(const QString &code, const QStringList &folders)
{
    // Folders are searched in the given order and names are sorted case-insensitively, so the
    // first matching file wins when two names give the same code.
    for (const QString &folder : folders) {
        const QDir dir(folder);
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            if (codeOf(name) == code)
                return dir.filePath(name);
        }
    }
    return {};
}

} // namespace

namespace InterfaceLanguage {

QStringList LanguageFolders()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList folders;
    // Canonical paths let the two candidates collapse into one entry under removeDuplicates when
    // they resolve to the same folder.
    for (const QString &candidate :
         {programDir + QStringLiteral("/languages"),
          programDir + QStringLiteral("/../share/tarvelo/languages")}) {
        const QFileInfo info(candidate);
        if (info.isDir())
            folders << info.canonicalFilePath();
    }
    folders.removeDuplicates();
    return folders;
}

QStringList FindLanguages(const QString &Folder)
{
    QStringList codes;
    const QDir dir(Folder);
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const QString code = codeOf(name);
        if (!code.isEmpty())
            codes << code;
    }
    return codes;
}

QStringList FindLanguages(const QStringList &Folders)
{
    QStringList codes;
    for (const QString &folder : Folders) {
        // Keeps the order in which codes are first found and drops codes repeated across folders.
        for (const QString &code : FindLanguages(folder)) {
            if (!codes.contains(code))
                codes << code;
        }
    }
    return codes;
}

QString ChooseLanguage(const QStringList &Codes, const QString &Language,
                       const QString &SystemLocaleName)
{
    // Any setting other than "unknown" is returned without checking Codes; SetLanguage then
    // reports whether a catalogue loaded. For "de_AT.UTF-8" the exact "de_AT" is tried before
    // "de".
    if (Language != QLatin1String("unknown"))
        return Language;
    const QString full = SystemLocaleName.section(QLatin1Char('.'), 0, 0);
    const QString shortName = full.section(QLatin1Char('_'), 0, 0);
    if (Codes.contains(full))
        return full;
    if (Codes.contains(shortName))
        return shortName;
    return QStringLiteral("en");
}

QString ChooseEnvironmentLanguage(const QStringList &Codes, const QString &Language,
                                  const QString &Locale)
{
    const QString locale = bareLocale(Locale);
    // A C or POSIX locale selects English before LANGUAGE is looked at.
    if (locale.isEmpty() || locale == QLatin1String("C") || locale == QLatin1String("POSIX"))
        return QStringLiteral("en");
    // LANGUAGE lists preferences separated by colons, and the locale itself is tried last. With
    // LANGUAGE "fr_CA:de" and Codes {de, fr}, "fr_CA" fails and its short form "fr" is returned.
    QStringList wanted = Language.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    wanted << locale;
    for (const QString &entry : wanted) {
        const QString full = bareLocale(entry);
        if (Codes.contains(full))
            return full;
        const QString shortName = full.section(QLatin1Char('_'), 0, 0);
        if (Codes.contains(shortName))
            return shortName;
    }
    return QStringLiteral("en");
}

QString EnvironmentLanguage(const QStringList &Codes)
{
    QString locale;
    // The first non-empty variable wins, in this order of priority.
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = qEnvironmentVariable(name);
        if (!locale.isEmpty())
            break;
    }
    return ChooseEnvironmentLanguage(Codes, qEnvironmentVariable("LANGUAGE"), locale);
}

QString LanguageName(const QString &Code)
{
    if (Code == QLatin1String("en"))
        return QStringLiteral("English");
    const QLocale locale(Code);
    QString name = locale.nativeLanguageName();
    if (locale.language() == QLocale::C || name.isEmpty())
        return Code;
    const QString language = Code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    // The territory is added only when the code carries one and its native name equals the bare
    // language's, so variants such as de_DE and de_AT are told apart.
    if (language != Code && QLocale(language).nativeLanguageName() == name)
        name += QStringLiteral(" (") + locale.nativeTerritoryName() + QLatin1Char(')');
    // The check above ensures that name is not empty here.
    name[0] = name[0].toUpper();
    return name;
}

bool IsRightToLeft(const QString &Code)
{
    static const QStringList rtl = {"ar", "he", "yi", "dv", "ps", "az", "fa",
                                    "ks", "ku", "pa", "sd", "tk", "ug", "ur"};
    const QString primary = Code.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0);
    return rtl.contains(primary);
}

bool SetLanguage(const QString &Code, const QStringList &Folders)
{
    currentCode() = Code;
    // Numbers and dates shown through QLocale() follow the interface language too: a German
    // interface groups "3.528.000" whatever the system's locale is.
    const QLocale locale(Code);
    // A code that QLocale does not recognise yields the C locale, which is replaced by English so
    // that number formatting stays readable.
    QLocale::setDefault(locale.language() == QLocale::C ? QLocale(QLocale::English) : locale);
    auto translator = std::make_unique<TPoTranslator>();
    const QString file = translationFile(Code, Folders);
    // A missing file or a failed LoadPo leaves none of this program's catalogue installed; the
    // previous one is still removed below.
    const bool loaded = !file.isEmpty() && translator->LoadPo(file);
    std::unique_ptr<TPoTranslator> &installed = installedTranslator();
    // Each old translator is removed before it is destroyed, so that QCoreApplication never holds
    // a pointer to a freed object.
    if (installed)
        QCoreApplication::removeTranslator(installed.get());
    installed.reset();
    std::unique_ptr<QTranslator> &qtInstalled = installedQtTranslator();
    if (qtInstalled)
        QCoreApplication::removeTranslator(qtInstalled.get());
    // Qt's catalogue is installed even when this program's own failed to load, so Qt's own texts
    // can still appear translated.
    qtInstalled = qtTranslator(Code);
    // Installed first, so our own catalogue (searched first) wins where both have a text.
    if (qtInstalled)
        QCoreApplication::installTranslator(qtInstalled.get());
    if (loaded) {
        installed = std::move(translator);
        QCoreApplication::installTranslator(installed.get());
    }
    return loaded;
}

QString CurrentLanguage()
{
    return currentCode();
}

} // namespace InterfaceLanguage
