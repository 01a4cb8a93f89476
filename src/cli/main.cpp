// tarvelo-cli: opens one file into the editor's document engine and runs a sequence of steps on
// it, each one document operation. Headless: it never needs a display.
#include "cli/BatchRunner.h"
#include "cli/CliArguments.h"
#include "translation/InterfaceLanguage.h"
#include "cli/ProgressLine.h"
#include "document/RecoveryScan.h"
#include "document/SignalWatcher.h"
#include "cli/StepRunner.h"
#include "cli/UsageError.h"
#include "document/WaveFile.h"
#include "document/Workspace.h"

#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

void printText(FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

// Qt's own notices (a missing XDG_RUNTIME_DIR, platform remarks) are not ours to show: stderr
// carries only the tool's messages. Critical and fatal messages still get through.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        printText(stderr, message + QLatin1Char('\n'));
}

} // namespace

int main(int argc, char *argv[])
{
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QByteArray(argv[i]);

    CliArguments args;
    try {
        args = CliArguments::parse(CliArguments::decode(arguments));
    } catch (const UsageError &e) {
        printText(stderr, QStringLiteral("tarvelo-cli: %1\n%2").arg(e.message(), CliArguments::usage()));
        return 2;
    }
    if (args.help) {
        printText(stdout, CliArguments::usage());
        return 0;
    }

    // The document needs a Gui application for the clipboard; the offscreen platform gives an
    // in-process one without a display. Qt sees only the program name, never our arguments.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietMessages);
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Velmoria"));
    QCoreApplication::setApplicationName(QStringLiteral("Tarvelo"));
    // Messages in the language of the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
    const QStringList languageFolders = InterfaceLanguage::LanguageFolders();
    InterfaceLanguage::SetLanguage(InterfaceLanguage::EnvironmentLanguage(
                                       InterfaceLanguage::FindLanguages(languageFolders)),
                                   languageFolders);

    int status = 0;
    if (args.batch()) {
        // Many files: each its own document, as many at once as --jobs says.
        std::unique_ptr<BatchRunner> batch;
        try {
            batch = std::make_unique<BatchRunner>(args);
        } catch (const UsageError &e) {
            printText(stderr, QStringLiteral("tarvelo-cli: %1\n%2").arg(e.message(), CliArguments::usage()));
            return 2;
        }
        SignalWatcher watcher;
        QObject::connect(&watcher, &SignalWatcher::interrupted, batch.get(), &BatchRunner::interrupt);
        QObject::connect(batch.get(), &BatchRunner::finished, &app, [&](int code) {
            status = code;
            QCoreApplication::exit(code);
        });
        QMetaObject::invokeMethod(batch.get(), &BatchRunner::start, Qt::QueuedConnection);
        app.exec();
        return status;
    }
    {
        Twavefile doc;
        // Without --temp the store files go where the editor's default puts them.
        if (!args.tempFolder.isEmpty())
            doc.TempFolder = args.tempFolder;
        // Our workspaces are marked as ours, and those of our own runs that were killed are
        // removed now: nobody could recover their changes through tarvelo-cli.
        doc.SetWorkspaceMaker(TWorkspaceMaker::Cli);
        const TRecoveryScan stale(doc.TempFolder, TRecoveryScan::TScope::CliOwn);
        if (!stale.Problem().isEmpty()) {
            printText(stderr, QStringLiteral("tarvelo-cli: %1\n").arg(stale.Problem()));
            return 1;
        }
        // A killed run's whole new file stays where it is; its record goes, so this is the one
        // time anybody hears of it.
        for (const TKeptSave &kept : stale.KeptSaves())
            printText(stderr, QStringLiteral("tarvelo-cli: %1\n").arg(kept.Message()));
        ProgressLine progress(doc.Progress, !args.quiet && ::isatty(STDERR_FILENO));
        StepRunner runner(doc, args, progress);
        SignalWatcher watcher;
        QObject::connect(&watcher, &SignalWatcher::interrupted, &runner, &StepRunner::interrupt);
        QObject::connect(&runner, &StepRunner::finished, &app, [&](int code) {
            status = code;
            QCoreApplication::exit(code);
        });
        QMetaObject::invokeMethod(&runner, &StepRunner::start, Qt::QueuedConnection);
        app.exec();
    }
    return status;
}
