#include "document/RecoveryScan.h"

#include "core/WaveFormat.h"
#include "document/Workspace.h"
#include "document/WorkspaceRecord.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <numeric>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder abandoned half set up is removed only when older than this (seconds): a younger one
// may belong to a process creating its workspace right now.
constexpr int64_t AbandonedSetupSeconds = 600;
constexpr int64_t MaxRecordBytes = 1 << 20;
constexpr int64_t MaxCoverBytes = 64 << 20;
// Entries of the temporary folder looked at (one status call each) in one scan at most.
constexpr int MaxLooks = 1000;

QByteArray readAt(int DirFd, const char *Name, int64_t Limit = MaxRecordBytes)
{
    const int fd = ::openat(DirFd, Name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QByteArray();
    QByteArray text;
    char buffer[4096];
    while (text.size() < Limit) {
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

// The complete store Name inside DirFd: a regular file of this user, not a link, whose
// canonical 16-bit PCM header agrees with its size.
bool isCompleteAt(int DirFd, const QByteArray &Name, TWaveHeader *Header)
{
    const int fd = ::openat(DirFd, Name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    TWaveHeader header{};
    struct stat info {};
    const bool read = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && ::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header);
    ::close(fd);
    const bool complete = read && IsCompleteStoreHeader(header, int64_t(info.st_size));
    if (complete && Header)
        *Header = header;
    return complete;
}

// The leading complete names of Names (inside DirFd), up to the first that is not.
QStringList completeRun(int DirFd, const QStringList &Names)
{
    QStringList run;
    for (const QString &name : Names) {
        if (!isPlainName(name) || !isCompleteAt(DirFd, QFile::encodeName(name), nullptr))
            break;
        run << name;
    }
    return run;
}

// Tags as a record keeps them, the cover read from its file in DirFd.
TAudioTags tagsOf(int DirFd, const TWorkspaceRecord::TTagState &State)
{
    TAudioTags tags;
    tags.Fields = State.Fields;
    if (isPlainName(State.CoverFile) && State.CoverFile.startsWith(QLatin1String("cover-"))) {
        tags.Cover = readAt(DirFd, QFile::encodeName(State.CoverFile).constData(), MaxCoverBytes);
        if (!tags.Cover.isEmpty())
            tags.CoverMimeType = State.CoverMimeType;
    }
    return tags;
}

// Frames of the complete store Name inside DirFd whose header is Header: its sample bytes (the
// header's, or the file's for a store past 32-bit sizes) over the bytes of one frame of its kind.
int64_t storeFrames(int DirFd, const QByteArray &Name, const TWaveHeader &Header)
{
    struct stat info {};
    if (::fstatat(DirFd, Name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    const int64_t frameBytes = int64_t(Header.nBlockAlign);
    return frameBytes > 0 ? StoreDataBytes(Header, int64_t(info.st_size)) / frameBytes : 0;
}

// A take that was being recorded when its process died, inside DirFd: its header counts the
// frames made durable (written after them, then flushed), so whatever follows them is cut off
// and the take becomes a complete store. True when that left a take of at least one frame.
bool repairTake(int DirFd, const QByteArray &Name)
{
    const int fd = ::openat(DirFd, Name.constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    TWaveHeader header{};
    struct stat info {};
    bool repaired = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid()
        && ::pread(fd, &header, sizeof header, 0) == ssize_t(sizeof header);
    const int64_t durable = int64_t(sizeof header) + int64_t(header.DataSize);
    repaired = repaired && header.DataSize > 0 && header.DataSize != 0xFFFFFFFFu
        && durable <= int64_t(info.st_size) && IsCompleteStoreHeader(header, durable)
        && (durable == int64_t(info.st_size) || ::ftruncate(fd, durable) == 0);
    ::close(fd);
    return repaired;
}

// "~tv" + 8 upper-case hex digits + ".tmp": a store from before workspaces.
bool isLooseStoreName(const char *Name)
{
    if (std::strlen(Name) != 15 || std::strncmp(Name, "~tv", 3) != 0
        || std::strcmp(Name + 11, ".tmp") != 0)
        return false;
    for (int i = 3; i < 11; ++i)
        if (!std::strchr("0123456789ABCDEF", Name[i]))
            return false;
    return true;
}

bool startsWith(const char *Name, const char *Prefix)
{
    return std::strncmp(Name, Prefix, std::strlen(Prefix)) == 0;
}

} // namespace

QString TKeptSave::Message() const
{
    return QCoreApplication::translate(
               "TRecoveryScan", "Saving \"%1\" did not finish, but the whole new file was "
                                "written; it is kept as \"%2\".")
        .arg(Target, Path);
}

bool TRecoveryScan::IsCompleteStore(const QString &FileName, TWaveHeader *Header)
{
    const QFileInfo info(FileName);
    const int dirFd = ::open(QFile::encodeName(info.absolutePath()).constData(),
                             O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    const bool complete = isCompleteAt(dirFd, QFile::encodeName(info.fileName()), Header);
    ::close(dirFd);
    return complete;
}

TRecoveryScan::TRecoveryScan(const QString &Folder, TScope Scope) : m_scope(Scope)
{
    if (Folder.isEmpty())
        return;
    m_parentFd = TWorkspace::OpenFolder(Folder, &m_problem);
    if (m_parentFd < 0)
        return;
    const QString folder = TWorkspace::CleanFolder(Folder);
    // Names first, then a look at each candidate: a shared folder may hold many entries of
    // other users, and those cost one status call each and nothing more.
    std::vector<std::pair<QByteArray, int64_t>> workspaces;
    const int listFd = ::dup(m_parentFd);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        // Only names of our own making cost a system call; the others cost nothing at all.
        const bool workspace = TWorkspace::IsWorkspaceName(name);
        const bool loose = m_scope == TScope::All && isLooseStoreName(name);
        if (!workspace && !loose)
            continue;
        if (workspace && entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN)
            continue;
        if (workspace && m_scope == TScope::CliOwn && !startsWith(name, TWorkspace::CliPrefix))
            continue;
        // Names planted in a shared folder by the thousand cannot hold the start up for long.
        if (m_looked == MaxLooks)
            break;
        ++m_looked;
        struct stat info {};
        if (::fstatat(m_parentFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0 || info.st_uid != user)
            continue;  // not ours: never touched
        if (workspace && S_ISDIR(info.st_mode))
            workspaces.emplace_back(QByteArray(name), int64_t(info.st_mtime));
        else if (loose && S_ISREG(info.st_mode))
            removeLooseStore(QByteArray(name));
    }
    ::closedir(dir);
    for (const auto &[name, mtime] : workspaces)
        scanWorkspace(folder, name, mtime);

    std::vector<size_t> order(m_offers.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return m_offers[a].Time > m_offers[b].Time; });
    std::vector<TRecoveryOffer> offers;
    std::vector<THeld> held;
    for (size_t i : order) {
        offers.push_back(m_offers[i]);
        held.push_back(m_held[i]);
    }
    m_offers.swap(offers);
    m_held.swap(held);
}

TRecoveryScan::~TRecoveryScan()
{
    for (const THeld &held : m_held) {
        if (held.lockFd >= 0)
            ::close(held.lockFd);
        if (held.dirFd >= 0)
            ::close(held.dirFd);
    }
    if (m_parentFd >= 0)
        ::close(m_parentFd);
}

void TRecoveryScan::scanWorkspace(const QString &Folder, const QByteArray &Name, int64_t ModifiedTime)
{
    const bool settingUp = Name.startsWith(TWorkspace::NewPrefix);
    if (settingUp && (m_scope == TScope::CliOwn || std::time(nullptr) - ModifiedTime < AbandonedSetupSeconds))
        return;
    const int dirFd = ::openat(m_parentFd, Name.constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return;
    struct stat info {};
    if (::fstat(dirFd, &info) != 0 || info.st_uid != ::geteuid() || (info.st_mode & 07777) != 0700) {
        ::close(dirFd);
        return;  // not a workspace of ours: never touched
    }
    const int lockFd = ::openat(dirFd, TWorkspace::LockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (lockFd >= 0 && ::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        ::close(dirFd);
        return;  // alive
    }
    // Stale (or its lock already gone, which only a removal half done leaves): ours to clean.
    const TWorkspaceRecord record
        = settingUp ? TWorkspaceRecord() : TWorkspaceRecord::parse(readAt(dirFd, TWorkspace::RecordName));
    removePartials(record);

    TRecoveryOffer offer;
    const QString path = Folder + QLatin1Char('/') + QFile::decodeName(Name);
    // A take cut short comes first, the document's state it was recorded into below it.
    const bool take = m_scope == TScope::All && lockFd >= 0 && isPlainName(record.Take)
        && repairTake(dirFd, QFile::encodeName(record.Take));
    if (m_scope == TScope::All && (record.Modified || take) && lockFd >= 0) {
        QStringList candidates;
        if (take)
            candidates << record.Take;
        const qsizetype current = candidates.size();  // where the recorded current state stands
        candidates << record.StoreName << record.History;
        for (qsizetype i = 0; i < candidates.size(); ++i) {
            const QString &name = candidates[i];
            TWaveHeader header{};
            if (!isPlainName(name) || !isCompleteAt(dirFd, QFile::encodeName(name), &header))
                continue;
            offer.Workspace = path;
            offer.SourceName = record.SourceName;
            offer.StoreName = path + QLatin1Char('/') + name;
            const auto markersOf = [](const std::vector<TMarkerList> &lists, qsizetype at) {
                return at >= 0 && size_t(at) < lists.size() ? lists[size_t(at)] : TMarkerList();
            };
            // The markers of candidates[at]: a take has none yet.
            const auto markersAt = [&](qsizetype at) {
                return at < current ? TMarkerList()
                    : at == current ? record.Markers
                                    : markersOf(record.HistoryMarkers, at - current - 1);
            };
            offer.Markers = markersAt(i);
            for (const QString &entry : completeRun(dirFd, candidates.mid(i + 1))) {
                offer.HistoryMarkers << markersAt(i + 1 + offer.History.size());
                offer.History << path + QLatin1Char('/') + entry;
            }
            // Redo follows the recorded current state only.
            if (i == current)
                for (const QString &entry : completeRun(dirFd, record.Redo)) {
                    offer.RedoMarkers << markersOf(record.RedoMarkers, offer.Redo.size());
                    offer.Redo << path + QLatin1Char('/') + entry;
                }
            // Tag steps follow the undo entries kept: those made above the offered state go, and
            // depths count from the oldest entry kept.
            const qsizetype depth = candidates.size() - 1 - i;
            const qsizetype dropped = depth - offer.History.size();
            offer.Tags = tagsOf(dirFd, record.Tags);
            for (const auto &step : record.TagUndo)
                if (step.Depth <= depth && step.Depth - dropped >= 0)
                    offer.TagUndo.push_back({{tagsOf(dirFd, step), step.Markers}, step.Depth - dropped});
            if (i == current && offer.Redo.size() == record.Redo.size())
                for (const auto &step : record.TagRedo)
                    if (step.Depth - dropped >= 0)
                        offer.TagRedo.push_back({{tagsOf(dirFd, step), step.Markers}, step.Depth - dropped});
            offer.Time = record.Time;
            offer.Channels = header.nChannels;
            offer.SampleRate = header.nSamplesPerSec;
            offer.Frames = storeFrames(dirFd, QFile::encodeName(name), header);
            offer.SourceBits = record.SourceBits;
            offer.SourceFloat = record.SourceFloat;
            offer.SaveDepth = record.SaveDepth;
            break;
        }
    }
    if (offer.StoreName.isEmpty()) {
        TWorkspace::RemoveOpenFolder(m_parentFd, Name, dirFd);
        if (lockFd >= 0)
            ::close(lockFd);
        ::close(dirFd);
        return;
    }
    m_offers.push_back(offer);
    m_held.push_back({Name, dirFd, lockFd});
}

void TRecoveryScan::removePartials(const TWorkspaceRecord &Record)
{
    // Only a save file of our own naming beside its target: "." + (the start of) the target's
    // name + "." + 8 hex digits + ".part"; whatever else a record names stays.
    static const QRegularExpression pattern(QStringLiteral("^\\.(.+)\\.[0-9a-f]{8}\\.part$"));
    for (const TWorkspaceRecord::TPartial &partial : Record.Partials) {
        const QFileInfo file(partial.Path);
        const QRegularExpressionMatch match = pattern.match(file.fileName());
        if (!QDir::isAbsolutePath(partial.Path) || !match.hasMatch())
            continue;
        const QFileInfo target(partial.Target.isEmpty() ? file.dir().filePath(match.captured(1))
                                                        : partial.Target);
        if (QDir::cleanPath(target.absolutePath()) != QDir::cleanPath(file.absolutePath())
            || !QFile::encodeName(target.fileName()).startsWith(QFile::encodeName(match.captured(1))))
            continue;
        if (partial.Complete) {
            m_kept.push_back({partial.Path, target.filePath()});
            continue;
        }
        const int dirFd = ::open(QFile::encodeName(file.absolutePath()).constData(),
                                 O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0)
            continue;
        const QByteArray name = QFile::encodeName(file.fileName());
        struct stat info {};
        if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(info.st_mode) && info.st_uid == ::geteuid())
            ::unlinkat(dirFd, name.constData(), 0);
        ::close(dirFd);
    }
}

void TRecoveryScan::removeLooseStore(const QByteArray &Name)
{
    static const QRegularExpression storeName(QStringLiteral("^~tv[0-9A-F]{8}\\.tmp$"));
    if (storeName.match(QString::fromLatin1(Name)).hasMatch())
        ::unlinkat(m_parentFd, Name.constData(), 0);
}

void TRecoveryScan::Remove(size_t Index)
{
    if (Index >= m_offers.size() || m_offers[Index].Workspace.isEmpty())
        return;
    THeld &held = m_held[Index];
    TWorkspace::RemoveOpenFolder(m_parentFd, held.name, held.dirFd);
    m_offers[Index].Workspace.clear();
    if (held.lockFd >= 0)
        ::close(held.lockFd);
    ::close(held.dirFd);
    held.lockFd = held.dirFd = -1;
}
