/*
 * Finds and opens the help guide, and starts companion tools whose folders are stored in the
 * settings. HelpFile picks the guide file, and ShowHelp turns it into a file URL for the desktop.
 * AddOnPath reads a tool's folder from both settings scopes, the user's value winning. RunAddOn
 * builds the executable path from that folder and, when the file is missing, opens the product
 * page instead. Every message goes through Desktop::ShowMessage, with texts translated in the
 * "utils" context.
 */
#include "app/AddOns.h"

#include "app/Desktop.h"
#include "translation/InterfaceLanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QUrl>

namespace {

QString tx(const char *text)
{
    return QCoreApplication::translate("utils", text);
}

QString readPath(QSettings::Scope scope, const QString &key)
{
    // Each scope is read on its own. With fallbacks off, the system-scope store never returns the
    // user's value, so AddOnPath can rank the two.
    QSettings store(scope, QStringLiteral("Velmoria"));
    store.setFallbacksEnabled(false);
    QString k = key;
    // QSettings groups keys on '/', so a key written "A\B\Settings" reads the same value as
    // "A/B/Settings/path".
    k.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return store.value(k + QStringLiteral("/path")).toString();
}

void failedToRun(const QString &executable)
{
    Desktop::ShowMessage(QMessageBox::Critical, tx("Add-ons"),
                         tx("Failed to run: ") + executable);
}

} // namespace

const QList<TAddOn> &AddOns()
{
    // Built on the first call and shared afterwards. QT_TRANSLATE_NOOP only marks the captions, so
    // Caption stays in English and the menu code translates it in the "main" context.
    static const QList<TAddOn> tools = {
        {QT_TRANSLATE_NOOP("main", "Audio Converter"), "Software/Velmoria/Sonvert/Settings",
         "sonvert", "https://www.velmoria.example/sonvert"},
        {QT_TRANSLATE_NOOP("main", "CD Ripper"), "Software/Velmoria/Discoro/Settings", "discoro",
         "https://www.velmoria.example/discoro"},
        {QT_TRANSLATE_NOOP("main", "Audio Recorder"), "Software/Velmoria/Recalo/Settings",
         "recalo", "https://www.velmoria.example/recalo"},
        {QT_TRANSLATE_NOOP("main", "Tag Editor"), "Software/Velmoria/Tagvelo/Settings", "tagvelo",
         "https://www.velmoria.example/tagvelo"},
        {QT_TRANSLATE_NOOP("main", "Audio Joiner"), "Software/Velmoria/Joinara/Settings",
         "joinara", "https://www.velmoria.example/joinara"},
        {QT_TRANSLATE_NOOP("main", "Video to Audio Extractor"),
         "Software/Velmoria/Vidaudo/Settings", "vidaudo", "https://www.velmoria.example/vidaudo"},
        {QT_TRANSLATE_NOOP("main", "Text to Speech"), "Software/Velmoria/Spekalo/Settings",
         "spekalo", "https://www.velmoria.example/spekalo"},
        {QT_TRANSLATE_NOOP("main", "Ringtone Maker"), "Software/Velmoria/Rintavo/Settings",
         "rintavo", "https://www.velmoria.example/rintavo"},
    };
    return tools;
}

QString HelpFile(const QString &Topic)
{
    const QString programDir = QCoreApplication::applicationDirPath();
    // Searched in this order: the folder next to the program first, then the installed data folder
    // one level up.
    const QString folders[] = {programDir + QStringLiteral("/help/"),
                               programDir + QStringLiteral("/../share/tarvelo/help/")};
    // The guide in the interface language first (editor.de.html), then the English one.
    QStringList names;
    const QString language = InterfaceLanguage::CurrentLanguage();
    // No suffixed file is looked for in English or when no language is set. Only "<Topic>.html" is
    // tried then.
    if (!language.isEmpty() && language != QLatin1String("en"))
        names << Topic + QLatin1Char('.') + language + QStringLiteral(".html");
    names << Topic + QStringLiteral(".html");
    for (const QString &name : names) {
        for (const QString &folder : folders) {
            if (QFileInfo(folder + name).isFile())
                return QFileInfo(folder + name).canonicalFilePath();
        }
    }
    // When nothing exists, "editor" with language "de" yields "<program dir>/help/editor.html".
    // The caller then reports exactly this path as not found.
    return QDir::cleanPath(folders[0] + names.last());
}

void ShowHelp(const QString &Topic, const QString &Page)
{
    const QString file = HelpFile(Topic);
    QUrl url = QUrl::fromLocalFile(file);
    if (!Page.isEmpty())
        url.setFragment(Page);
    if (!QFileInfo(file).isFile()) {
        Desktop::ShowMessage(QMessageBox::Warning, tx("Help system"),
                             tx("Help file not found: ") + file);
    } else if (!Desktop::OpenUrl(url.toString())) {
        Desktop::ShowMessage(QMessageBox::Warning, tx("Help system"),
                             tx("No program could open the help file %1.\r\n"
                                "Please open it by hand.")
                                 .arg(file));
    }
}

QString AddOnPath(const QString &Key)
{
    // The system-wide value is the default. A non-empty user value replaces it, and an empty user
    // value leaves it in place.
    QString path = readPath(QSettings::SystemScope, Key);
    const QString user = readPath(QSettings::UserScope, Key);
    if (!user.isEmpty())
        path = user;
    return path;
}

void RunAddOn(const QString &Key, const QString &ExeName, const QString &Argument,
              const QString &Url, QObject *Parent)
{
    const QString path = AddOnPath(Key);
    QString executable = path;
    // "/opt/tool" becomes "/opt/tool/sonvert", while "/opt/tool/" gets no second slash.
    if (!executable.endsWith(QLatin1Char('/')))
        executable += QLatin1Char('/');
    executable += ExeName;
    const QFileInfo info(executable);
    // An empty path is tested separately: it would otherwise turn into "/" + ExeName and be
    // checked at the root folder.
    if (path.isEmpty() || !info.isFile()) {
        // One message: where the site opened, where to go by hand otherwise.
        const bool opened = Desktop::OpenUrl(Url);
        Desktop::ShowMessage(QMessageBox::Warning, tx("Add-ons"),
                             opened ? tx("Component not found\r\n"
                                         "Please download and install it from our site.")
                                    : tx("Component not found\r\n"
                                         "Please download and install it from %1.")
                                          .arg(Url));
        return;
    }

    QString quoted = Argument;
    // Doubling inner quotes turns it's into 'it''s' once the surrounding quotes are added below.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    // The process is owned by Parent or the application, so it lives on after this function
    // returns.
    auto *process = new QProcess(Parent ? Parent : QCoreApplication::instance());
    // Using process as the context object drops both connections when the process is deleted.
    QObject::connect(process, &QProcess::finished, process,
                     [process, executable](int exitCode, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || exitCode != 0)
                             failedToRun(executable);
                         process->deleteLater();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, executable](QProcess::ProcessError error) {
                         // Other errors are left alone. After a crash Qt still emits finished with
                         // CrashExit, which already reports it. FailedToStart emits no finished,
                         // so the message and the clean-up happen here.
                         if (error != QProcess::FailedToStart)
                             return;
                         failedToRun(executable);
                         process->deleteLater();
                     });
    // The list holds a single element and no shell is involved, so the quotes reach the tool as
    // part of its argument.
    process->start(executable, {QLatin1Char('\'') + quoted + QLatin1Char('\'')});
}
