/*
 * Turns the command line into one request: help, version, a file to open, or a refused address.
 * Help and version win wherever they stand. Otherwise a lone argument is tested by looksLikeUri. A
 * plain path is kept as typed, and a URI is accepted only as a local file URL.
 */
#include "app/StartupArguments.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QUrl>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("main", Text);
}

// A URI as desktops pass it: a scheme of two or more characters followed by "://" or, for
// "file:", a path. A plain file name with a colon further on ("take:1.wav") stays a path.
bool looksLikeUri(const QString &Argument)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return scheme.match(Argument).hasMatch()
           || Argument.startsWith(QLatin1String("file:"), Qt::CaseInsensitive);
}

} // namespace

TStartupArguments TStartupArguments::parse(const QStringList &Arguments)
{
    TStartupArguments result;
    // The whole list is scanned before the count check, so "a.wav --help" still asks for help.
    for (const QString &argument : Arguments) {
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            result.Help = true;
            return result;
        }
        if (argument == QLatin1String("--version")) {
            result.Version = true;
            return result;
        }
    }
    // No argument, several arguments, or one empty string: nothing to open and nothing rejected.
    if (Arguments.size() != 1 || Arguments.first().isEmpty())
        return result;
    const QString &argument = Arguments.first();
    if (!looksLikeUri(argument)) {
        result.FileName = argument;
        return result;
    }
    // In StrictMode, malformed input such as a stray % leaves the URL invalid, and it then ends in
    // RejectedUri.
    const QUrl url(argument, QUrl::StrictMode);
    const QString host = url.host();
    if (url.isValid() && url.isLocalFile()
        && (host.isEmpty() || host == QLatin1String("localhost"))) {
        // toLocalFile() would keep "//localhost" as a network path.
        result.FileName = host.isEmpty() ? url.toLocalFile() : url.path();
        return result;
    }
    result.RejectedUri = argument;
    return result;
}

QString TStartupArguments::rejectedText() const
{
    // The refused address follows the translated sentence on a line of its own.
    return tx("Only local files can be opened. This address is not a local file:")
           + QLatin1Char('\n') + RejectedUri;
}

QString TStartupArguments::usage(const QString &HelpFile)
{
    return tx("Usage: tarvelo [FILE | file:// URI]") + QLatin1Char('\n')
           + tx("Opens the audio file, if one is given, in the editor.") + QLatin1Char('\n')
           + QLatin1Char('\n') + tx("  -h, --help    this text") + QLatin1Char('\n')
           + tx("  --version     the version") + QLatin1Char('\n') + QLatin1Char('\n')
           + tx("User guide: ") + HelpFile + QLatin1Char('\n');
}
