#pragma once
// Helpers for the crash-recovery tests: a workspace as a killed process leaves it, and reading
// what a workspace folder holds.
#include "document/WorkspaceRecord.h"

#include <QString>
#include <QStringList>

namespace StaleWorkspace {

// Creates `Parent`/~tvws-<Tag> (mode 0700; Tag six letters or digits, after "cli-" for a
// tarvelo-cli one, as a workspace is named) with a lock file nobody holds and Record as its
// record; the stores named in it are written by the caller. The folder.
QString make(const QString &Parent, const QString &Tag, const TWorkspaceRecord &Record);

// The record of a workspace folder; an empty record when it has none.
TWorkspaceRecord record(const QString &Folder);

// The workspace folders ("~tvws-*", full paths) in Parent.
QStringList folders(const QString &Parent);

// Every entry of Folder, hidden ones included (names).
QStringList entries(const QString &Folder);

} // namespace StaleWorkspace
