#include "core/PlayGate.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The lock file, never through a link and only when it is this user's own regular file; -1
// otherwise (the gate then holds nothing back).
int openLockFile(const QByteArray &path)
{
    if (path.isEmpty())
        return -1;
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
                    || info.st_uid != ::geteuid())) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A folder only this user can write to (no one else can plant or swap the lock file there).
bool isPrivateFolder(const QString &folder)
{
    struct stat info {};
    return !folder.isEmpty() && ::lstat(QFile::encodeName(folder).constData(), &info) == 0
        && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 022) == 0;
}

// flock that retries when a signal interrupts it.
int lockRetrying(int fd, int operation)
{
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

QString TPlayGate::LockFileName()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!isPrivateFolder(folder)) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
        if (folder.isEmpty())
            return QString();
        folder += QStringLiteral("/Velmoria/Tarvelo");
        QDir().mkpath(folder);
        if (!isPrivateFolder(folder))
            return QString();
    }
    return folder + QStringLiteral("/tarvel-%1.lock").arg(::geteuid());
}

TPlayGate::TPlayGate()
{
    // Two descriptors: flock locks belong to an open file description, so the player's shared
    // lock also holds back this process's own worker.
    const QByteArray path = QFile::encodeName(LockFileName());
    m_playerFd = openLockFile(path);
    m_waiterFd = openLockFile(path);
}

TPlayGate::~TPlayGate()
{
    if (m_playerFd >= 0)
        ::close(m_playerFd);
    if (m_waiterFd >= 0)
        ::close(m_waiterFd);
}

void TPlayGate::Reset()
{
    if (m_playerFd >= 0)
        lockRetrying(m_playerFd, LOCK_SH);
}

void TPlayGate::Set()
{
    if (m_playerFd >= 0)
        lockRetrying(m_playerFd, LOCK_UN);
}

void TPlayGate::Wait()
{
    if (m_waiterFd < 0)
        return;
    if (lockRetrying(m_waiterFd, LOCK_EX) == 0)
        lockRetrying(m_waiterFd, LOCK_UN);
}

bool TPlayGate::Wait(const std::atomic<bool> &Cancel)
{
    if (m_waiterFd < 0)
        return true;
    using namespace std::chrono_literals;
    while (!Cancel.load()) {
        if (::flock(m_waiterFd, LOCK_EX | LOCK_NB) == 0) {
            lockRetrying(m_waiterFd, LOCK_UN);
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR)
            return true;  // no usable lock: the gate does not hold anything back
        std::this_thread::sleep_for(10ms);
    }
    return false;
}
