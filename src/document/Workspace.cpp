#include "Workspace.h"

#include "EngineError.h"
#include "WorkspaceRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxAttempts = 100;

EngineError noTemporaryFile()
{
    return EngineError(
        QCoreApplication::translate("Twavefile", "Cannot create temporary file."));
}

// A whole buffer written to fd; false on any failure.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

} // namespace

QString TWorkspace::CleanFolder(const QString &Folder)
{
    return QDir::cleanPath(QDir(Folder).absolutePath());
}

TWorkspace::TWorkspace(const QString &Parent) : m_parent(CleanFolder(Parent))
{
    if (Parent.isEmpty() || !QDir().mkpath(m_parent))
        throw noTemporaryFile();
    const QByteArray parent = QFile::encodeName(m_parent) + '/';
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        QByteArray setup = parent + NewPrefix + "XXXXXX";
        if (!::mkdtemp(setup.data()))  // mode 0700
            throw noTemporaryFile();
        const QByteArray lock = setup + '/' + LockName;
        m_lockFd = ::open(lock.constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            RemoveFolder(QFile::decodeName(setup));
            throw noTemporaryFile();
        }
        const QByteArray final = parent + Prefix + setup.right(6);
        if (::renameat2(AT_FDCWD, setup.constData(), AT_FDCWD, final.constData(),
                        RENAME_NOREPLACE) == 0) {
            m_path = QFile::decodeName(final) + QLatin1Char('/');
            return;
        }
        const int error = errno;
        ::close(m_lockFd);
        m_lockFd = -1;
        RemoveFolder(QFile::decodeName(setup));
        if (error != EEXIST)
            throw noTemporaryFile();
    }
    throw noTemporaryFile();
}

TWorkspace::~TWorkspace()
{
    RemoveFolder(m_path);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

bool TWorkspace::Contains(const QString &FileName) const
{
    if (FileName.isEmpty())
        return false;
    const QFileInfo info(FileName);
    return CleanFolder(info.absolutePath()) + QLatin1Char('/') == m_path;
}

bool TWorkspace::WriteRecord(const TWorkspaceRecord &Record)
{
    std::lock_guard lock(m_recordMutex);
    const QByteArray folder = QFile::encodeName(m_path);
    const QByteArray aside = folder + RecordName + ".new";
    const QByteArray record = folder + RecordName;
    ::unlink(aside.constData());  // left by a failed write; the folder is ours alone
    const int fd = ::open(aside.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, Record.serialise());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(aside.constData(), record.constData()) != 0) {
        ::unlink(aside.constData());
        return false;
    }
    return true;
}

void TWorkspace::RemoveFolder(const QString &Folder)
{
    if (Folder.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(Folder);
    const int dirFd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    if (DIR *dir = ::fdopendir(::dup(dirFd))) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name == "." || name == ".." || name == LockName)
                continue;
            ::unlinkat(dirFd, entry->d_name, 0);
        }
        ::closedir(dir);
    }
    ::unlinkat(dirFd, LockName, 0);
    ::close(dirFd);
    ::rmdir(path.constData());
}
