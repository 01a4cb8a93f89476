#include "ReplacementFile.h"

#include "EngineError.h"
#include "FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The longest file name (one path component) Linux file systems take, in bytes.
constexpr qsizetype NameMaxBytes = 255;
// Links followed before a chain counts as a loop (the kernel's own limit).
constexpr int MaxLinks = 40;

// Path with every symbolic link of its last component followed; Path itself when it is not a
// link. Links that point nowhere still give the name they point to (a new file is made there).
QString followLinks(const QString &Path)
{
    QString path = Path;
    for (int i = 0; i < MaxLinks; ++i) {
        const QByteArray bytes = QFile::encodeName(path);
        std::vector<char> target(PATH_MAX + 1);
        const ssize_t length = ::readlink(bytes.constData(), target.data(), PATH_MAX);
        if (length < 0)
            return path;
        const QString next = QFile::decodeName(QByteArray(target.data(), length));
        path = QDir::isAbsolutePath(next) ? next
                                          : QDir::cleanPath(QFileInfo(path).dir().filePath(next));
    }
    return path;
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

struct Descriptor {
    int fd = -1;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

ReplacementFile::ReplacementFile(const QString &Target) : m_target(followLinks(Target))
{
    const QFileInfo target(m_target);
    const QString suffix =
        QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, '0');
    // "." + name + "." + 8 hex digits + ".part": the name gives way when the whole is too long.
    const QByteArray name = QFile::encodeName(target.fileName());
    const qsizetype room = NameMaxBytes - qsizetype(sizeof ".." ".part" - 1) - suffix.size();
    const QString kept = QFile::decodeName(shortened(name, room));
    m_name = target.dir().filePath(QStringLiteral(".%1.%2.part").arg(kept, suffix));
}

ReplacementFile::~ReplacementFile()
{
    if (m_created && !m_committed)
        ::unlink(QFile::encodeName(m_name).constData());
}

bool ReplacementFile::IsReadOnly(const QString &FileName)
{
    const QByteArray path = QFile::encodeName(followLinks(FileName));
    struct stat existing {};
    if (::stat(path.constData(), &existing) != 0)
        return false;
    // access() lets root write anything: for root a file nobody may write counts as read-only.
    if (::geteuid() == 0 && !(existing.st_mode & 0222))
        return true;
    return ::access(path.constData(), W_OK) != 0;
}

void ReplacementFile::Commit()
{
    const QByteArray from = QFile::encodeName(m_name);
    const QByteArray to = QFile::encodeName(m_target);
    struct stat existing {};
    if (::stat(to.constData(), &existing) == 0 && S_ISREG(existing.st_mode)) {
        // Owner before mode: changing the owner may clear set-id bits.
        if (::chown(from.constData(), existing.st_uid, existing.st_gid) != 0)
            (void)::chown(from.constData(), uid_t(-1), existing.st_gid);
        (void)::chmod(from.constData(), existing.st_mode & 07777);
        struct stat made {};
        const bool sameOwner = ::stat(from.constData(), &made) == 0
            && made.st_uid == existing.st_uid && made.st_gid == existing.st_gid;
        if (existing.st_nlink > 1 || !sameOwner) {
            copyInto(existing);
            return;
        }
    }
    if (::rename(from.constData(), to.constData()) != 0)
        throw EngineError::fromErrno(errno);
    m_committed = true;
}

void ReplacementFile::copyInto(const struct stat &Existing)
{
    const QByteArray from = QFile::encodeName(m_name);
    const QByteArray to = QFile::encodeName(m_target);
    // A read-only target (the user agreed to replace it) is opened writable for the copy only.
    const bool lent = !(Existing.st_mode & S_IWUSR)
        && ::chmod(to.constData(), (Existing.st_mode & 07777) | S_IWUSR) == 0;
    Descriptor in, out;
    in.fd = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    out.fd = ::open(to.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    const int openError = errno;
    if (lent)
        (void)::chmod(to.constData(), Existing.st_mode & 07777);  // the descriptor stays writable
    if (in.fd < 0 || out.fd < 0)
        throw EngineError::fromErrno(openError);
    struct stat made {};
    if (::fstat(in.fd, &made) != 0)
        throw EngineError::fromErrno(errno);
    // Room for the growth first, so a full disk fails before the old content is touched.
    if (made.st_size > Existing.st_size
        && ::fallocate(out.fd, 0, Existing.st_size, made.st_size - Existing.st_size) != 0
        && errno != EOPNOTSUPP)
        throw EngineError::fromErrno(errno);
    // From here on the target changes: on failure the complete new file stays where it is.
    m_committed = true;
    const off_t offset = off_t(FileCopy::copy(in.fd, 0, out.fd, 0, made.st_size));
    if (::ftruncate(out.fd, offset) != 0 || ::fsync(out.fd) != 0)
        throw EngineError::fromErrno(errno);
    ::unlink(from.constData());
}
