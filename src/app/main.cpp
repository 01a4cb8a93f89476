// Entry point of the editor: one main window; closing it ends the program.
// The command line takes one file name or file:// URI, which the window opens at once;
// --help and --version print their text and end (see TStartupArguments).
#include "app/AddOns.h"
#include "app/Config.h"
#include "app/Desktop.h"
#include "app/Icons.h"
#include "translation/InterfaceLanguage.h"
#include "app/Mainform.h"
#include "app/StartupArguments.h"
#include "document/SignalWatcher.h"
#include "document/WaveFile.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QTimer>
#include <cstdio>

namespace {

// The stored interface language (or the system's), for texts printed before any window exists.
void loadLanguage()
{
    config settings;
    LoadSettings(settings);
    const QStringList folders = InterfaceLanguage::LanguageFolders();
    InterfaceLanguage::SetLanguage(InterfaceLanguage::ChooseLanguage(
                                       InterfaceLanguage::FindLanguages(folders),
                                       settings.language, QLocale::system().name()),
                                   folders);
}

// True when the command line asks only for a text (--help, --version): printed without a
// display, so no GUI application is made for it.
bool asksForText(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "-h" || argument == "--help" || argument == "--version")
            return true;
    }
    return false;
}

// Told to end (SIGTERM, SIGINT, SIGHUP): ends as quitting does, without a question: a running
// operation is cancelled and waited for, unsaved changes stay in the workspace for the next start
// to offer, everything else goes.
void endOnSignal(Tmainform &Window)
{
    Twavefile *doc = Window.document();
    const auto end = [doc] {
        if (doc)
            doc->KeepUnsavedForRecovery();
        QCoreApplication::exit(0);
    };
    if (!doc || !doc->Busy) {
        end();
        return;
    }
    doc->CancelRequested = true;
    QObject::connect(doc, &Twavefile::OnReady, doc, [doc, end] {
        // OnReady comes before Busy is cleared: the end waits for the event loop's next turn.
        QTimer::singleShot(0, doc, end);
    }, Qt::SingleShotConnection);
}

int printText(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelo"));
    QCoreApplication::setOrganizationName(QStringLiteral("Velmoria"));
    const TStartupArguments startup = TStartupArguments::parse(app.arguments().mid(1));
    if (startup.Version) {
        std::printf("Tarvelo %s\n", TARVELO_VERSION);
        return 0;
    }
    loadLanguage();
    std::printf("%s", qPrintable(TStartupArguments::usage(HelpFile(QStringLiteral("editor")))));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (asksForText(argc, argv))
        return printText(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo"));
    QApplication::setOrganizationName(QStringLiteral("Velmoria"));
    QApplication::setApplicationVersion(QStringLiteral(TARVELO_VERSION));
    // The desktop entry's id: lets the desktop match windows to the entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.velmoria.Tarvelo"));

    QStringList arguments = QApplication::arguments();
    const TStartupArguments startup = TStartupArguments::parse(arguments.mid(1));
    if (startup.Version) {
        std::printf("Tarvelo %s\n", TARVELO_VERSION);
        return 0;
    }
    if (startup.Help) {
        loadLanguage();
        std::printf("%s", qPrintable(TStartupArguments::usage(HelpFile(QStringLiteral("editor")))));
        return 0;
    }
    arguments = arguments.mid(0, 1);
    if (!startup.FileName.isEmpty())
        arguments << startup.FileName;
    // Watched before the window exists: its open may start at once, and a request to end that
    // arrives meanwhile is answered once the event loop runs.
    SignalWatcher watcher;
    Tmainform mainform(arguments);
    QObject::connect(&watcher, &SignalWatcher::interrupted, &mainform,
                     [&mainform] { endOnSignal(mainform); });
    mainform.show();
    // For windows without a parent; the main window and its dialogs show its own icon. Looking
    // up the icon theme waits until after the first frame.
    QTimer::singleShot(0, &mainform, [] {
        QApplication::setWindowIcon(QIcon::fromTheme(
            QStringLiteral("example.velmoria.Tarvelo"), TIcons::icon(QStringLiteral("tarvelo"))));
    });
    if (!startup.RejectedUri.isEmpty()) {
        // After the window: it loaded the interface language and is the message's parent.
        const QString text = startup.rejectedText();
        std::fprintf(stderr, "tarvelo: %s\n", qPrintable(text));
        QTimer::singleShot(0, &mainform, [text] {
            Desktop::ShowMessage(QMessageBox::Warning, QStringLiteral("Tarvelo"), text);
        });
    }
    return app.exec();
}
