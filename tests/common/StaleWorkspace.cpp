/*
 * Creates and inspects workspace folders on disk the way a killed process leaves them: make writes
 * the folder, an empty lock file and a serialised record, and record, folders and entries read
 * them back.
 */
#include "StaleWorkspace.h"

#include <QDir>
#include <QFile>

namespace StaleWorkspace {

QString make(const QString &Parent, const QString &Tag, const TWorkspaceRecord &Record)
{
    const QString folder = Parent + QStringLiteral("/~tvws-") + Tag;
    QDir().mkpath(folder);
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QFile lock(folder + QStringLiteral("/lock"));
    // The lock file is only created, empty, and closed again when lock goes out of scope; no lock
    // is taken on it.
    lock.open(QIODevice::WriteOnly);
    QFile file(folder + QStringLiteral("/record"));
    if (file.open(QIODevice::WriteOnly))
        file.write(Record.serialise());
    return folder;
}

TWorkspaceRecord record(const QString &Folder)
{
    QFile file(Folder + QStringLiteral("/record"));
    // A missing or unreadable record gives a default-constructed record.
    return file.open(QIODevice::ReadOnly) ? TWorkspaceRecord::parse(file.readAll())
                                          : TWorkspaceRecord();
}

QStringList folders(const QString &Parent)
{
    QStringList result;
    const QDir dir(Parent);
    for (const QString &name : dir.entryList({QStringLiteral("~tvws-*")},
                                             QDir::Dirs | QDir::NoDotAndDotDot))
        result << dir.filePath(name);
    return result;
}

QStringList entries(const QString &Folder)
{
    return QDir(Folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

} // namespace StaleWorkspace
