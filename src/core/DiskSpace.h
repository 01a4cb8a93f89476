#pragma once
// Free disk space for the store's check before it creates a file.
#include <QString>
#include <cstdint>

namespace DiskSpace {

// Bytes available to the caller (statvfs f_bavail * f_frsize) on the file system holding
// `Folder`; 0 when the query fails. Any thread.
int64_t available(const QString &Folder);

// Test hook: while Bytes >= 0, available() returns Bytes for every folder; -1 restores the
// real query. Process-wide.
void setOverride(int64_t Bytes);

} // namespace DiskSpace
