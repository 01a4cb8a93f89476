#include "document/ReplacementFile.h"

#include "core/EngineError.h"
#include "core/FileCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The longest file name (one path component) Linux file systems take, in bytes.
constexpr qsizetype NameMaxBytes = 255;
// Links followed before a chain counts as a loop (the kernel's own limit).
constexpr int MaxLinks = 40;

struct Resolved {
    QByteArray folder;  // without links
    QByteArray leaf;    // not a link (or the last one of a chain too long to follow)
};

// Splits Path at its last '/': the folder ("." for none) and the name after it.
Resolved split(const QByteArray &Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), Path};
    return {slash == 0 ? QByteArrayLiteral("/") : Path.left(slash), Path.mid(slash + 1)};
}

// The file Path names once every link is followed, found the way the kernel finds it: the
// folder is resolved first, and a link's relative target is read from the folder the link really
// lies in (so ".." leaves that folder, not the one the path spelt). A link pointing nowhere still
// gives the name it points to (a new file is made there).
Resolved resolve(const QByteArray &Path)
{
    Resolved at = split(Path);
    for (int i = 0; i <= MaxLinks; ++i) {
        std::vector<char> buffer(PATH_MAX + 1);
        if (!::realpath(at.folder.constData(), buffer.data()))
            return at;  // no such folder: opening it reports why
        at.folder = QByteArray(buffer.data());
        const QByteArray full = (at.folder == "/" ? QByteArray() : at.folder) + '/' + at.leaf;
        const ssize_t length = ::readlink(full.constData(), buffer.data(), PATH_MAX);
        if (length < 0 || i == MaxLinks)
            return at;
        const QByteArray next(buffer.data(), length);
        at = split(next.startsWith('/') ? next : full.left(full.size() - at.leaf.size()) + next);
    }
    return at;
}

// The end of Name's UTF-8 bytes cut to at most Limit bytes without splitting a character.
QByteArray shortened(const QByteArray &Name, qsizetype Limit)
{
    if (Name.size() <= Limit)
        return Name;
    qsizetype end = Limit;
    while (end > 0 && (static_cast<unsigned char>(Name[end]) & 0xC0) == 0x80)
        --end;  // Name[end] continues a character that starts before it
    return Name.left(end);
}

struct OwnedFd {
    int fd = -1;
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// The process's umask, read without changing it (other threads may be creating files).
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask & 0777);
            }
        }
    }
    return 022;
}

bool sameFile(const struct stat &A, const struct stat &B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

QString say(const char *Text)
{
    return QCoreApplication::translate("ReplacementFile", Text);
}

} // namespace

ReplacementFile::ReplacementFile(const QString &Target)
{
    const Resolved resolved = resolve(QFile::encodeName(Target));
    m_targetLeaf = resolved.leaf;
    const QByteArray prefix = resolved.folder == "/" ? QByteArray() : resolved.folder;
    m_target = QFile::decodeName(prefix + '/' + resolved.leaf);
    const QByteArray suffix =
        QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    // "." + name + "." + 8 hex digits + ".part": the name gives way when the whole is too long.
    const qsizetype room = NameMaxBytes - qsizetype(sizeof ".." ".part" - 1) - suffix.size();
    m_leaf = '.' + shortened(resolved.leaf, room) + '.' + suffix + ".part";
    m_name = QFile::decodeName(prefix + '/' + m_leaf);
    m_folder =
        ::open(resolved.folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_folder < 0)
        throw EngineError::fromErrno(errno);
}

ReplacementFile::~ReplacementFile()
{
    if (m_fd >= 0 && !m_committed) {
        struct stat named {};
        if (::fstatat(m_folder, m_leaf.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
            && named.st_dev == m_device && named.st_ino == m_inode)
            ::unlinkat(m_folder, m_leaf.constData(), 0);
    }
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_folder >= 0)
        ::close(m_folder);
}

void ReplacementFile::Create()
{
    m_fd = ::openat(m_folder, m_leaf.constData(),
                    O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw EngineError::fromErrno(errno);
    struct stat made {};
    if (::fstat(m_fd, &made) != 0)
        throw EngineError::fromErrno(errno);
    m_device = made.st_dev;
    m_inode = made.st_ino;
}

bool ReplacementFile::IsReadOnly(const QString &FileName)
{
    const Resolved resolved = resolve(QFile::encodeName(FileName));
    OwnedFd folder;
    folder.fd = ::open(resolved.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    struct stat existing {};
    if (folder.fd < 0
        || ::fstatat(folder.fd, resolved.leaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    // access() lets root write anything: for root a file nobody may write counts as read-only.
    if (::geteuid() == 0 && !(existing.st_mode & 0222))
        return true;
    if (::faccessat(folder.fd, resolved.leaf.constData(), W_OK, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    return errno != EINVAL && errno != ENOTSUP;
}

void ReplacementFile::checkStillOurs() const
{
    struct stat named {};
    if (::fstatat(m_folder, m_leaf.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0
        || named.st_dev != m_device || named.st_ino != m_inode)
        throw EngineError(say("The new file %1 was replaced by another while it was written; "
                             "%2 was not changed.")
                              .arg(m_name, m_target));
}

void ReplacementFile::Commit()
{
    if (BeforeCommit)
        BeforeCommit(m_name);
    if (m_fd < 0)
        throw EngineError::fromErrno(EBADF);
    struct stat existing {};
    const bool exists =
        ::fstatat(m_folder, m_targetLeaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISREG(existing.st_mode)) {
        // Owner before mode: changing the owner may clear set-id bits.
        if (::fchown(m_fd, existing.st_uid, existing.st_gid) != 0)
            (void)::fchown(m_fd, uid_t(-1), existing.st_gid);
        if (::fchmod(m_fd, existing.st_mode & 07777) != 0)
            throw EngineError::fromErrno(errno);
        struct stat made {};
        if (::fstat(m_fd, &made) != 0)
            throw EngineError::fromErrno(errno);
        if (existing.st_nlink > 1 || made.st_uid != existing.st_uid
            || made.st_gid != existing.st_gid) {
            copyInto(existing);
            return;
        }
    } else if (!exists) {
        // A new file gets the mode any new file of the user gets.
        if (::fchmod(m_fd, 0666 & ~currentUmask()) != 0)
            throw EngineError::fromErrno(errno);
    }
    // The content reaches the disk before its name replaces the old one.
    if (::fsync(m_fd) != 0)
        throw EngineError::fromErrno(errno);
    checkStillOurs();
    if (::renameat(m_folder, m_leaf.constData(), m_folder, m_targetLeaf.constData()) != 0)
        throw EngineError::fromErrno(errno);
    m_committed = true;
    if (::fsync(m_folder) != 0 && errno != EINVAL)
        throw EngineError::fromErrno(errno);
}

int ReplacementFile::openTarget(const struct stat &Existing) const
{
    const char *leaf = m_targetLeaf.constData();
    int fd = ::openat(m_folder, leaf, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 || errno != EACCES || (Existing.st_mode & S_IWUSR))
        return fd;
    // A read-only target (the user agreed to replace it) is made writable for the open only;
    // the descriptor stays writable. Never through a link.
    if (::fchmodat(m_folder, leaf, (Existing.st_mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW)
        != 0) {
        errno = EACCES;
        return -1;
    }
    fd = ::openat(m_folder, leaf, O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    const int openError = errno;
    if (fd >= 0)
        (void)::fchmod(fd, Existing.st_mode & 07777);
    else
        (void)::fchmodat(m_folder, leaf, Existing.st_mode & 07777, AT_SYMLINK_NOFOLLOW);
    errno = openError;
    return fd;
}

void ReplacementFile::copyInto(const struct stat &Existing)
{
    OwnedFd out;
    out.fd = openTarget(Existing);
    if (out.fd < 0)
        throw EngineError::fromErrno(errno);
    struct stat opened {}, made {};
    if (::fstat(out.fd, &opened) != 0 || ::fstat(m_fd, &made) != 0)
        throw EngineError::fromErrno(errno);
    if (!sameFile(opened, Existing) || !S_ISREG(opened.st_mode))
        throw EngineError(say("The file %1 was replaced by another while the new one was written; "
                             "it was not changed.")
                              .arg(m_target));
    // The whole size reserved first (the target's length unchanged), so a full disk fails before
    // the old content is touched; the new content is on disk before the old one starts to change.
    if (::fallocate(out.fd, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0 && errno != EOPNOTSUPP)
        throw EngineError::fromErrno(errno);
    if (::fsync(m_fd) != 0)
        throw EngineError::fromErrno(errno);
    checkStillOurs();
    m_committed = true;  // from here on the new file is the only whole copy: kept on failure
    if (BeforeOverwrite)
        BeforeOverwrite();
    if (BeforeCopy)
        BeforeCopy(m_name);
    try {
        const int64_t copied = FileCopy::copy(m_fd, 0, out.fd, 0, made.st_size);
        if (copied != made.st_size)
            throw EngineError::fromErrno(EIO);
        if (::ftruncate(out.fd, off_t(copied)) != 0 || ::fsync(out.fd) != 0)
            throw EngineError::fromErrno(errno);
    } catch (const EngineError &e) {
        throw EngineError(say("The file %1 could not be overwritten completely: %2\n"
                             "The complete new file is %3.")
                              .arg(m_target, e.message(), m_name));
    }
    struct stat named {};
    if (::fstatat(m_folder, m_leaf.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && sameFile(named, made))
        ::unlinkat(m_folder, m_leaf.constData(), 0);
    if (::fsync(m_folder) != 0 && errno != EINVAL)
        throw EngineError::fromErrno(errno);
}
