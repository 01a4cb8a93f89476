/*
 * Reports the bytes free to the caller through statvfs, unless an atomic, process-wide override
 * holds a value of zero or more.
 */
#include "core/DiskSpace.h"

#include <QFile>

#include <atomic>
#include <sys/statvfs.h>

namespace {
std::atomic<int64_t> g_override{-1};
}

int64_t DiskSpace::available(const QString &Folder)
{
    const int64_t forced = g_override.load();
    if (forced >= 0)
        return forced;
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(Folder).constData(), &info) != 0)
        return 0;
    return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

void DiskSpace::setOverride(int64_t Bytes)
{
    // Any negative value becomes -1, which turns the override off.
    g_override.store(Bytes < 0 ? -1 : Bytes);
}
