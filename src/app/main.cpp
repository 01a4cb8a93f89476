// Entry point of the editor: one main window; closing it ends the program.
// The command line takes one file name or file:// URI, which the window opens at once;
// --help and --version print their text and end (see TStartupArguments).
#include "AddOns.h"
#include "Config.h"
#include "Desktop.h"
#include "Icons.h"
#include "InterfaceLanguage.h"
#include "Mainform.h"
#include "StartupArguments.h"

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

} // namespace

int main(int argc, char *argv[])
{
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
    Tmainform mainform(arguments);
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
