#include "PlayGate.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

int openLockFile(const QByteArray &path)
{
    return ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/tarvel-%1.lock").arg(::getuid());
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
