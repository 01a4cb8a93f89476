#pragma once
// Help and the Tools menu: the user guide opened in the desktop's browser, and the maker's
// companion programs started when installed (else their web page is offered). GUI thread only.
#include <QList>
#include <QString>

class QObject;

// One companion tool of the Tools menu.
struct TAddOn {
    const char *Caption;  // menu text, translated in the "main" context
    QString Key;          // settings key holding its "path" value
    QString ExeName;      // executable file name inside that folder
    QString Url;          // product page
};

// The eight companion tools, in menu order.
const QList<TAddOn> &AddOns();

// The help file for a topic: "help/<Topic>.<language>.html" for the interface language, else
// "help/<Topic>.html", each next to the program, else in the installed data folder; the English
// file next to the program when none exists.
QString HelpFile(const QString &Topic);

// Opens the user guide <Topic>.html, at the anchor Page when it is not empty, in the browser.
// Under the caption "Help system": a missing file shows the warning "Help file not found: " +
// path; a file no program could open shows a warning naming it, to be opened by hand.
void ShowHelp(const QString &Topic, const QString &Page = QString());

// The companion tool's folder: the "path" value of Key (separators '\' or '/') in the
// organisation's settings, the user's value replacing the system-wide one; empty when none.
QString AddOnPath(const QString &Key);

// Starts ExeName from the folder stored under Key with one argument: Argument in single quotes,
// inner single quotes doubled. Without the tool: the warning "Component not found…" under the
// caption "Add-ons", then Url in the browser (a warning naming Url when no program opens it).
// Returns at once; a tool that cannot start or ends with a non-zero exit code gives the error
// "Failed to run: " + its path.
// Parent owns the running process (default: the application).
void RunAddOn(const QString &Key, const QString &ExeName, const QString &Argument,
              const QString &Url, QObject *Parent = nullptr);
