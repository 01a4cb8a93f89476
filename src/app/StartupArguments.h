#pragma once
// TStartupArguments: what the editor's command line asks for. File managers start the program
// as "tarvelo %U", so an argument is a path or a URI; only local files can be opened.
#include <QString>
#include <QStringList>

class TStartupArguments {
public:
    // Reads the arguments after the program name (Qt's own options already removed):
    // "-h"/"--help" and "--version" ask for those texts; otherwise exactly one argument is a
    // path (kept as given) or a file:// URI (its local path, percent-decoding done); with
    // several arguments nothing is opened, as before. Any other URI (scheme://..., or file://
    // naming another host) leaves FileName empty and is kept in RejectedUri.
    static TStartupArguments parse(const QStringList &Arguments);

    // The usage printed by --help, in the current interface language, naming HelpFile.
    static QString usage(const QString &HelpFile);
    // The message for RejectedUri, in the current interface language.
    QString rejectedText() const;

    QString FileName;  // the file to open at once; '' = none
    QString RejectedUri;  // an address that is no local file; '' = none
    bool Help = false;
    bool Version = false;
};
