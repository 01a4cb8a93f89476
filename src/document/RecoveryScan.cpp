#include "RecoveryScan.h"

#include "WaveFormat.h"
#include "Workspace.h"
#include "WorkspaceRecord.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder abandoned half set up is removed only when older than this (seconds): a younger one
// may belong to a process creating its workspace right now.
constexpr int64_t AbandonedSetupSeconds = 600;
constexpr int64_t MaxRecordBytes = 1 << 20;

bool isOwnRegularFile(const QByteArray &path, struct stat *info = nullptr)
{
    struct stat local {};
    struct stat &st = info ? *info : local;
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

QByteArray readRecord(const QString &Folder)
{
    const QByteArray path = QFile::encodeName(Folder) + '/' + TWorkspace::RecordName;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray text;
    char buffer[4096];
    while (text.size() < MaxRecordBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, n);
    }
    ::close(fd);
    return text;
}

// A plain file name (no folder part): records name their stores inside their own folder only.
bool isPlainName(const QString &Name)
{
    return !Name.isEmpty() && !Name.contains(QLatin1Char('/')) && Name != QLatin1String(".")
        && Name != QLatin1String("..");
}

} // namespace

bool TRecoveryScan::IsCompleteStore(const QString &FileName, TWaveHeader *Header)
{
    const QByteArray path = QFile::encodeName(FileName);
    if (!isOwnRegularFile(path))
        return false;
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    TWaveHeader header{};
    struct stat info {};
    const bool read = ::fstat(fd, &info) == 0 && ::pread(fd, &header, sizeof header, 0)
        == ssize_t(sizeof header);
    ::close(fd);
    const bool complete = read && IsCompleteStoreHeader(header, int64_t(info.st_size));
    if (complete && Header)
        *Header = header;
    return complete;
}

TRecoveryScan::TRecoveryScan(const QString &Folder)
{
    if (Folder.isEmpty())
        return;
    const QDir folder(Folder);
    const QStringList entries
        = folder.entryList({QStringLiteral("~tvws-*"), QStringLiteral(".~tvws-new-*")},
                           QDir::Dirs | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    for (const QString &entry : entries)
        scanWorkspace(folder.filePath(entry));
    removeLooseStores(Folder);
    std::stable_sort(m_offers.begin(), m_offers.end(), [](const auto &a, const auto &b) {
        return a.Time > b.Time;
    });
}

TRecoveryScan::~TRecoveryScan()
{
    for (int fd : m_locks)
        if (fd >= 0)
            ::close(fd);
}

void TRecoveryScan::scanWorkspace(const QString &Folder)
{
    const QByteArray path = QFile::encodeName(Folder);
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid())
        return;  // not ours: never touched
    const bool settingUp = QFileInfo(Folder).fileName().startsWith(QLatin1String(TWorkspace::NewPrefix));
    if (settingUp && std::time(nullptr) - info.st_mtime < AbandonedSetupSeconds)
        return;

    const QByteArray lockPath = path + '/' + TWorkspace::LockName;
    const int lockFd = ::open(lockPath.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return;  // alive
    }
    // Stale (or its lock already gone, which only a removal half done leaves): ours to clean.
    const TWorkspaceRecord record = settingUp ? TWorkspaceRecord() : TWorkspaceRecord::parse(readRecord(Folder));
    for (const QString &partial : record.Partials) {
        const QByteArray partialPath = QFile::encodeName(partial);
        if (partial.startsWith(QLatin1Char('/')) && isOwnRegularFile(partialPath))
            ::unlink(partialPath.constData());
    }

    TRecoveryOffer offer;
    if (record.Modified && lockFd >= 0) {
        QStringList candidates{record.StoreName};
        candidates << record.History;
        for (const QString &name : std::as_const(candidates)) {
            const QString store = Folder + QLatin1Char('/') + name;
            TWaveHeader header{};
            if (isPlainName(name) && IsCompleteStore(store, &header)) {
                offer.Workspace = Folder;
                offer.SourceName = record.SourceName;
                offer.StoreName = store;
                offer.Time = record.Time;
                offer.Channels = header.nChannels;
                offer.SampleRate = header.nSamplesPerSec;
                offer.Frames = header.DataSize / (uint32_t(header.nChannels) * 2);
                break;
            }
        }
    }
    if (offer.StoreName.isEmpty()) {
        TWorkspace::RemoveFolder(Folder);
        if (lockFd >= 0)
            ::close(lockFd);
        return;
    }
    m_offers.push_back(offer);
    m_locks.push_back(lockFd);
}

void TRecoveryScan::removeLooseStores(const QString &Folder)
{
    static const QRegularExpression storeName(QStringLiteral("^~tv[0-9A-F]{8}\\.tmp$"));
    const QDir folder(Folder);
    const QStringList entries = folder.entryList({QStringLiteral("~tv*.tmp")},
                                                 QDir::Files | QDir::System | QDir::Hidden);
    for (const QString &entry : entries) {
        if (!storeName.match(entry).hasMatch())
            continue;
        const QByteArray path = QFile::encodeName(folder.filePath(entry));
        if (isOwnRegularFile(path))
            ::unlink(path.constData());
    }
}

void TRecoveryScan::Remove(size_t Index)
{
    if (Index >= m_offers.size() || m_offers[Index].Workspace.isEmpty())
        return;
    TWorkspace::RemoveFolder(m_offers[Index].Workspace);
    m_offers[Index].Workspace.clear();
    if (m_locks[Index] >= 0)
        ::close(m_locks[Index]);
    m_locks[Index] = -1;
}
