/*
 * Creates and removes a private working folder beneath a parent folder whose whole path is checked
 * for ownership and write permissions, working through descriptors so a checked folder cannot be
 * swapped for another. OpenFolder creates the parent with mode 0700, resolves it and checks it and
 * each folder above it before returning a descriptor. The constructor makes a folder under a setup
 * name, creates and exclusively flocks a lock file inside it, and only then renames it to its
 * final name. WriteFile replaces files inside through a side file and a rename. The destructor
 * removes the folder unless it is kept, and RemoveFolder deletes only folders owned by the
 * effective user.
 */
#include "document/Workspace.h"

#include "core/EngineError.h"
#include "document/WorkspaceRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Number of random suffixes tried before construction gives up.
constexpr int MaxAttempts = 100;

EngineError noTemporaryFile()
{
    return EngineError(
        QCoreApplication::translate("Twavefile", "Cannot create temporary file."));
}

QString unsafeFolder(const QString &Folder)
{
    return QCoreApplication::translate(
               "Twavefile",
               "The temporary folder %1 is not safe: it belongs to another user or others may "
               "change it. Choose a folder of your own.")
        .arg(Folder);
}

// A whole buffer written to fd; false on any failure.
bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write counts as failure so the loop cannot spin forever.
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A folder no other user can change entries of: root's or ours, and writable by others only
// with the sticky bit (then they cannot rename or remove what is ours).
bool trusted(const struct stat &info)
{
    if (!S_ISDIR(info.st_mode))
        return false;
    // Only the effective user or root may own the folder.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return false;
    // Mode 1777, as on /tmp, passes through the sticky bit; mode 0775 fails.
    return !(info.st_mode & (S_IWGRP | S_IWOTH)) || (info.st_mode & S_ISVTX);
}

// Creates each missing folder of Path (absolute, cleaned) with mode 0700.
void createPrivatePath(const QByteArray &Path)
{
    // The search starts at index 1 to skip the root slash: for "/a/b" it makes "/a", then "/a/b".
    for (qsizetype slash = Path.indexOf('/', 1); ; slash = Path.indexOf('/', slash + 1)) {
        const QByteArray part = slash < 0 ? Path : Path.left(slash);
        // On another error it stops early; the realpath and stat checks that follow then fail.
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return;
        if (slash < 0)
            return;
    }
}

QByteArray randomSuffix()
{
    const int letters = int(std::strlen(TWorkspace::SuffixLetters));
    QByteArray suffix(TWorkspace::SuffixLength, '0');
    for (char &c : suffix)
        c = TWorkspace::SuffixLetters[QRandomGenerator::global()->bounded(letters)];
    return suffix;
}

// Whether Name is Prefix followed by exactly a random suffix.
bool prefixAndSuffix(const char *Name, const char *Prefix)
{
    const size_t prefix = std::strlen(Prefix);
    if (std::strncmp(Name, Prefix, prefix) != 0)
        return false;
    const char *suffix = Name + prefix;
    int length = 0;
    // For a name of the prefix plus SuffixLength letters the loop ends with length equal to
    // SuffixLength; one letter more or a character outside SuffixLetters returns false.
    for (; suffix[length]; ++length)
        if (length == TWorkspace::SuffixLength
            || !std::strchr(TWorkspace::SuffixLetters, suffix[length]))
            return false;
    return length == TWorkspace::SuffixLength;
}

} // namespace

bool TWorkspace::IsWorkspaceName(const char *Name)
{
    return prefixAndSuffix(Name, Prefix) || prefixAndSuffix(Name, CliPrefix)
        || prefixAndSuffix(Name, NewPrefix);
}

QString TWorkspace::CleanFolder(const QString &Folder)
{
    return QDir::cleanPath(QDir(Folder).absolutePath());
}

QString TWorkspace::DefaultFolder()
{
    // A cache variable is used only when it is an absolute path.
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    if (cache.startsWith('/'))
        return QFile::decodeName(cache) + QStringLiteral("/Velmoria/Tarvelo/");
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return QFile::decodeName(home) + QStringLiteral("/.cache/Velmoria/Tarvelo/");
    // No home folder: the system's temporary folder, whose sticky bit keeps our entries ours.
    const QByteArray temp = qgetenv("TMPDIR");
    return temp.startsWith('/') ? QFile::decodeName(temp) + QLatin1Char('/') : QStringLiteral("/tmp/");
}

int TWorkspace::OpenFolder(const QString &Folder, QString *Problem)
{
    QString ignored;
    QString &problem = Problem ? *Problem : ignored;
    // Preset so that every early failure reports the generic message; it is cleared only on
    // success.
    problem = noTemporaryFile().message();
    if (Folder.isEmpty())
        return -1;
    const QByteArray path = QFile::encodeName(CleanFolder(Folder));
    createPrivatePath(path);
    char real[PATH_MAX];
    // realpath resolves symbolic links, so the checks below apply to the real folders.
    if (!::realpath(path.constData(), real))
        return -1;
    // Every folder from the root down: whoever may rename entries above us could swap ours.
    const QByteArray resolved(real);
    struct stat info {};
    // For "/home/u/x" this checks "/", "/home" and "/home/u"; the last component has no slash
    // after it, so it is checked below.
    for (qsizetype slash = 0; slash >= 0; slash = resolved.indexOf('/', slash + 1)) {
        const QByteArray part = slash == 0 ? QByteArray("/") : resolved.left(slash);
        if (::stat(part.constData(), &info) != 0)
            return -1;
        if (!trusted(info)) {
            problem = unsafeFolder(Folder);
            return -1;
        }
    }
    if (::stat(resolved.constData(), &info) != 0)
        return -1;
    if (!trusted(info)) {
        problem = unsafeFolder(Folder);
        return -1;
    }
    const int fd = ::open(resolved.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat opened {};
    if (fd < 0)
        return -1;
    // The opened folder must be the very one checked by stat, matching in device and inode;
    // otherwise it may have been replaced between the check and the open.
    if (::fstat(fd, &opened) != 0 || opened.st_dev != info.st_dev || opened.st_ino != info.st_ino
        || !trusted(opened)) {
        ::close(fd);
        problem = unsafeFolder(Folder);
        return -1;
    }
    problem.clear();
    return fd;
}

QString TWorkspace::FolderProblem(const QString &Folder)
{
    QString problem;
    const int fd = OpenFolder(Folder, &problem);
    if (fd >= 0)
        ::close(fd);
    return problem;
}

TWorkspace::TWorkspace(const QString &Parent, TWorkspaceMaker Maker)
    : m_parent(CleanFolder(Parent))
{
    QString problem;
    // An empty Parent gives no descriptor and ends in the generic error.
    m_parentFd = Parent.isEmpty() ? -1 : OpenFolder(m_parent, &problem);
    if (m_parentFd < 0)
        throw EngineError(problem.isEmpty() ? noTemporaryFile().message() : problem);
    const QByteArray prefix = Maker == TWorkspaceMaker::Cli ? CliPrefix : Prefix;
    for (int attempt = 0; attempt < MaxAttempts; ++attempt) {
        const QByteArray suffix = randomSuffix();
        const QByteArray setup = NewPrefix + suffix;
        // An existing setup name only means a suffix collision, so the next attempt draws a new
        // one; any other error ends the loop.
        if (::mkdirat(m_parentFd, setup.constData(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        m_dirFd = ::openat(m_parentFd, setup.constData(),
                           O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_dirFd >= 0)
            ::fchmod(m_dirFd, 0700);  // whatever the umask
        if (m_dirFd >= 0)
            m_lockFd = ::openat(m_dirFd, LockName,
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // The lock is taken before the rename, so a folder under its final name always carries a
        // held lock.
        if (m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
            if (m_dirFd >= 0)
                RemoveOpenFolder(m_parentFd, setup, m_dirFd);
            break;
        }
        const QByteArray final = prefix + suffix;
        // RENAME_NOREPLACE fails with EEXIST if the final name is taken; the setup folder is then
        // emptied and removed and another suffix tried.
        if (::renameat2(m_parentFd, setup.constData(), m_parentFd, final.constData(),
                        RENAME_NOREPLACE) == 0) {
            m_name = final;
            m_path = m_parent + QLatin1Char('/') + QFile::decodeName(final) + QLatin1Char('/');
            return;
        }
        const int error = errno;
        RemoveOpenFolder(m_parentFd, setup, m_dirFd);
        ::close(m_lockFd);
        ::close(m_dirFd);
        m_lockFd = m_dirFd = -1;
        if (error != EEXIST)
            break;
    }
    // Only the failure paths that break out of the loop still hold descriptors here.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
    ::close(m_parentFd);
    throw noTemporaryFile();
}

TWorkspace::~TWorkspace()
{
    // The lock and folder descriptors are closed only after the removal, so the lock is held while
    // the folder is emptied.
    if (!m_keep)
        RemoveOpenFolder(m_parentFd, m_name, m_dirFd);
    ::close(m_lockFd);
    ::close(m_dirFd);
    ::close(m_parentFd);
}

bool TWorkspace::Contains(const QString &FileName) const
{
    if (FileName.isEmpty())
        return false;
    const QFileInfo info(FileName);
    // The trailing slash is added because m_path ends with one.
    return CleanFolder(info.absolutePath()) + QLatin1Char('/') == m_path;
}

bool TWorkspace::WriteRecord(const TWorkspaceRecord &Record)
{
    return WriteFile(RecordName, Record.serialise());
}

bool TWorkspace::WriteFile(const QByteArray &Name, const QByteArray &Bytes)
{
    std::lock_guard lock(m_recordMutex);
    const QByteArray aside = Name + ".new";
    ::unlinkat(m_dirFd, aside.constData(), 0);  // left by a failed write; the folder is ours alone
    const int fd = ::openat(m_dirFd, aside.constData(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Flushed before and after the rename: after a power cut the file is the old or the new
    // one, never an empty record that would make the next start delete unsaved work.
    const bool written = writeAll(fd, Bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    // On any failure the side file is removed, and an existing file under Name is left as it was.
    if (!written || !closed || ::renameat(m_dirFd, aside.constData(), m_dirFd, Name.constData()) != 0) {
        ::unlinkat(m_dirFd, aside.constData(), 0);
        return false;
    }
    ::fsync(m_dirFd);
    return true;
}

bool TWorkspace::HasFile(const QByteArray &Name) const
{
    struct stat info {};
    return ::fstatat(m_dirFd, Name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
        && S_ISREG(info.st_mode);
}

void TWorkspace::RemoveFilesExcept(const QByteArray &Prefix, const QByteArrayList &Keep)
{
    // A duplicate is read from because closedir closes its descriptor; rewinddir is needed because
    // both descriptors share one read offset.
    const int listFd = ::dup(m_dirFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    ::rewinddir(dir);
    // Names are collected first and unlinked after the listing, so entries are not removed while
    // the folder is being read.
    QByteArrayList doomed;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(Prefix) && !Keep.contains(name))
            doomed << name;
    }
    ::closedir(dir);
    for (const QByteArray &name : std::as_const(doomed))
        ::unlinkat(m_dirFd, name.constData(), 0);
}

void TWorkspace::RemoveOpenFolder(int ParentFd, const QByteArray &Name, int DirFd)
{
    if (DirFd < 0)
        return;
    const int listFd = ::dup(DirFd);
    if (DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
        ::rewinddir(dir);
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            // The lock file is removed last, so the lock stays held while the rest is deleted.
            if (name == "." || name == ".." || name == LockName)
                continue;
            ::unlinkat(DirFd, entry->d_name, 0);
        }
        ::closedir(dir);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    ::unlinkat(DirFd, LockName, 0);
    struct stat own {};
    struct stat named {};
    // The folder is removed only if Name in the parent still names the folder being held, matching
    // in device and inode.
    if (ParentFd >= 0 && !Name.isEmpty() && ::fstat(DirFd, &own) == 0
        && ::fstatat(ParentFd, Name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0
        && named.st_dev == own.st_dev && named.st_ino == own.st_ino)
        ::unlinkat(ParentFd, Name.constData(), AT_REMOVEDIR);
}

void TWorkspace::RemoveFolderAt(int ParentFd, const QByteArray &Name)
{
    const int dirFd = ::openat(ParentFd, Name.constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    struct stat info {};
    // Folders owned by another user are left alone.
    if (::fstat(dirFd, &info) == 0 && info.st_uid == ::geteuid())
        RemoveOpenFolder(ParentFd, Name, dirFd);
    ::close(dirFd);
}

void TWorkspace::RemoveFolder(const QString &Folder)
{
    if (Folder.isEmpty())
        return;
    // Without a trailing slash, fileName is the folder's own name and absolutePath is its parent.
    const QString clean = QDir::cleanPath(Folder);  // no trailing '/': the name itself is opened
    const QFileInfo info(clean);
    const int parentFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    RemoveFolderAt(parentFd, QFile::encodeName(info.fileName()));
    ::close(parentFd);
}
