#include "document/ReplacementFile.h"

#include "core/EngineError.h"
#include "core/FileCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The longest file name (one path component) Linux file systems take, in bytes.
constexpr qsizetype NameMaxBytes = 255;
// Links followed before a chain counts as a loop (the kernel's own limit).
constexpr int MaxLinks = 40;

struct Split {
    QByteArray folder;
    QByteArray leaf;
};

// Splits Path at its last '/': the folder ("." for none) and the name after it.
Split split(const QByteArray &Path)
{
    const qsizetype slash = Path.lastIndexOf('/');
    if (slash < 0)
        return {QByteArrayLiteral("."), Path};
    return {slash == 0 ? QByteArrayLiteral("/") : Path.left(slash), Path.mid(slash + 1)};
}

struct OwnedFd {
    int fd = -1;
    OwnedFd() = default;
    explicit OwnedFd(int Fd) : fd(Fd) {}
    OwnedFd(OwnedFd &&Other) noexcept : fd(std::exchange(Other.fd, -1)) {}
    OwnedFd(const OwnedFd &) = delete;
    OwnedFd &operator=(const OwnedFd &) = delete;
    OwnedFd &operator=(OwnedFd &&Other) noexcept
    {
        std::swap(fd, Other.fd);
        return *this;
    }
    ~OwnedFd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool sameFile(const struct stat &A, const struct stat &B)
{
    return A.st_dev == B.st_dev && A.st_ino == B.st_ino;
}

QString say(const char *Text)
{
    return QCoreApplication::translate("ReplacementFile", Text);
}

// The path the kernel knows an open file or folder by.
QByteArray pathOf(int Fd)
{
    std::vector<char> buffer(PATH_MAX + 1);
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(Fd);
    const ssize_t length = ::readlink(link.constData(), buffer.data(), PATH_MAX);
    return length > 0 ? QByteArray(buffer.data(), length) : QByteArray();
}

// Where a name leads: the folder (opened O_PATH) and the name of the file there.
struct Location {
    OwnedFd folder;
    QByteArray leaf;
    bool exists = false;
    struct stat info {};  // of the name in the folder (not following a link) when it exists
};

// The file Path names, found by the kernel: the folder part by the system's path walk, then
// links at the name followed by opening them (with the system's protections); a link leading
// to a name that does not exist yet (which the kernel agreed to follow) is read to find that
// name. FollowFinal false: the name itself, whatever it is. Throws EngineError.
Location locate(const QByteArray &Path, bool FollowFinal)
{
    Split at = split(Path);
    if (at.leaf.isEmpty() || at.leaf == "." || at.leaf == "..")
        throw EngineError::fromErrno(EISDIR);
    Location found;
    found.folder.fd = ::open(at.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (found.folder.fd < 0)
        throw EngineError::fromErrno(errno);
    found.leaf = at.leaf;
    for (int links = 0;; ++links) {
        if (::fstatat(found.folder.fd, found.leaf.constData(), &found.info, AT_SYMLINK_NOFOLLOW)
            != 0) {
            if (errno != ENOENT)
                throw EngineError::fromErrno(errno);
            found.exists = false;
            return found;
        }
        found.exists = true;
        if (!S_ISLNK(found.info.st_mode) || !FollowFinal)
            return found;
        if (links == MaxLinks)
            throw EngineError::fromErrno(ELOOP);
        const OwnedFd object(
            ::openat(found.folder.fd, found.leaf.constData(), O_PATH | O_CLOEXEC));
        if (object.fd >= 0) {
            // The kernel followed the chain to an existing object: its folder is opened by the
            // path the kernel gives, and must hold that very object under that name.
            struct stat reached {};
            if (::fstat(object.fd, &reached) != 0)
                throw EngineError::fromErrno(errno);
            const QByteArray where = pathOf(object.fd);
            const Split place = split(where);
            Location end;
            end.folder.fd = where.startsWith('/')
                ? ::open(place.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                : -1;
            end.leaf = place.leaf;
            end.exists = true;
            if (end.folder.fd < 0
                || ::fstatat(end.folder.fd, end.leaf.constData(), &end.info, AT_SYMLINK_NOFOLLOW)
                    != 0
                || !sameFile(end.info, reached))
                throw EngineError(say("%1 changed while it was looked up; nothing was written.")
                                      .arg(QFile::decodeName(Path)));
            return end;
        }
        // EACCES: the system refuses to follow the link (fs.protected_symlinks); ELOOP; ...
        if (errno != ENOENT)
            throw EngineError::fromErrno(errno);
        std::vector<char> buffer(PATH_MAX + 1);
        const ssize_t length =
            ::readlinkat(found.folder.fd, found.leaf.constData(), buffer.data(), PATH_MAX);
        if (length <= 0)
            throw EngineError::fromErrno(length < 0 ? errno : ENOENT);
        const Split next = split(QByteArray(buffer.data(), length));
        if (next.leaf.isEmpty() || next.leaf == "." || next.leaf == "..")
            throw EngineError::fromErrno(EISDIR);
        // Relative to the folder the link lies in (an absolute one ignores it).
        OwnedFd folder(
            ::openat(found.folder.fd, next.folder.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.fd < 0)
            throw EngineError::fromErrno(errno);
        found.folder = std::move(folder);
        found.leaf = next.leaf;
    }
}

// What a file that is not a regular one is, in words: "%1 is a ..." with its path.
QString notRegular(const QString &Path, mode_t Mode)
{
    if (S_ISCHR(Mode))
        return say("%1 is a character device, not a file; nothing was written to it.").arg(Path);
    if (S_ISBLK(Mode))
        return say("%1 is a block device, not a file; nothing was written to it.").arg(Path);
    if (S_ISFIFO(Mode))
        return say("%1 is a FIFO (named pipe), not a file; nothing was written to it.").arg(Path);
    if (S_ISSOCK(Mode))
        return say("%1 is a socket, not a file; nothing was written to it.").arg(Path);
    if (S_ISDIR(Mode))
        return say("%1 is a folder, not a file; nothing was written to it.").arg(Path);
    return say("%1 is not a regular file; nothing was written to it.").arg(Path);
}

QString existsAlready(const QString &Path)
{
    return say("The file %1 exists already; it was not replaced.").arg(Path);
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

} // namespace

ReplacementFile::ReplacementFile(const QString &Target, Mode How) : m_mode(How)
{
    Location found = locate(QFile::encodeName(Target), How == Mode::Replace);
    const QByteArray folder = pathOf(found.folder.fd);
    const QByteArray prefix = folder == "/" ? QByteArray() : folder;
    m_targetLeaf = found.leaf;
    m_target = QFile::decodeName(prefix + '/' + found.leaf);
    if (found.exists && How == Mode::Never)
        throw EngineError(existsAlready(Target));
    if (found.exists && !S_ISREG(found.info.st_mode))
        throw EngineError(notRegular(m_target, found.info.st_mode));
    const QByteArray suffix =
        QByteArray::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    // "." + name + "." + 8 hex digits + ".part": the name gives way when the whole is too long.
    const qsizetype room = NameMaxBytes - qsizetype(sizeof ".." ".part" - 1) - suffix.size();
    m_leaf = '.' + shortened(found.leaf, room) + '.' + suffix + ".part";
    m_name = QFile::decodeName(prefix + '/' + m_leaf);
    // Readable, so the folder can be flushed; opened from the descriptor the walk gave.
    m_folder = ::openat(found.folder.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
    Location found;
    try {
        found = locate(QFile::encodeName(FileName), true);
    } catch (const EngineError &) {
        return false;
    }
    if (!found.exists)
        return false;
    const struct stat &existing = found.info;
    // access() lets root write anything: for root a file nobody may write counts as read-only.
    if (::geteuid() == 0 && !(existing.st_mode & 0222))
        return true;
    if (::faccessat(found.folder.fd, found.leaf.constData(), W_OK, AT_SYMLINK_NOFOLLOW) == 0)
        return false;
    return errno != EINVAL && errno != ENOTSUP;
}

void ReplacementFile::checkStillOurs() const
{
    struct stat named {};
    if (::fstatat(m_folder, m_leaf.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_dev == m_device && named.st_ino == m_inode)
        return;
    // Wherever our file went, its audio goes with nothing: it stays private and empty.
    (void)::ftruncate(m_fd, 0);
    throw EngineError(say("The new file %1 was replaced by another while it was written; "
                          "%2 was not changed.")
                          .arg(m_name, m_target));
}

void ReplacementFile::commitNew()
{
    // A new file gets the mode any new file of the user gets.
    if (::fchmod(m_fd, 0666 & ~currentUmask()) != 0)
        throw EngineError::fromErrno(errno);
    if (::renameat2(m_folder, m_leaf.constData(), m_folder, m_targetLeaf.constData(),
                    RENAME_NOREPLACE)
        == 0)
        return;
    if (errno == EEXIST)
        throw EngineError(existsAlready(m_target));
    if (errno != EINVAL && errno != ENOSYS)
        throw EngineError::fromErrno(errno);
    // A file system without the no-replace rename: a second name made for the file (which
    // fails when the name is taken), then the partial name removed.
    if (::linkat(m_folder, m_leaf.constData(), m_folder, m_targetLeaf.constData(), 0) != 0)
        throw errno == EEXIST ? EngineError(existsAlready(m_target))
                              : EngineError::fromErrno(errno);
    ::unlinkat(m_folder, m_leaf.constData(), 0);
}

void ReplacementFile::Commit()
{
    if (BeforeCommit)
        BeforeCommit(m_name);
    if (m_fd < 0)
        throw EngineError::fromErrno(EBADF);
    // The content reaches the disk before its name replaces the old one.
    if (::fsync(m_fd) != 0)
        throw EngineError::fromErrno(errno);
    checkStillOurs();
    if (m_mode == Mode::Never) {
        commitNew();
    } else {
        struct stat existing {};
        const bool exists =
            ::fstatat(m_folder, m_targetLeaf.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
        if (exists && S_ISLNK(existing.st_mode))
            throw EngineError(say("The file %1 was replaced by another while the new one was "
                                  "written; it was not changed.")
                                  .arg(m_target));
        if (exists && !S_ISREG(existing.st_mode))
            throw EngineError(notRegular(m_target, existing.st_mode));
        if (exists) {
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
        } else if (::fchmod(m_fd, 0666 & ~currentUmask()) != 0) {
            // A new file gets the mode any new file of the user gets.
            throw EngineError::fromErrno(errno);
        }
        if (::renameat(m_folder, m_leaf.constData(), m_folder, m_targetLeaf.constData()) != 0)
            throw EngineError::fromErrno(errno);
    }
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
