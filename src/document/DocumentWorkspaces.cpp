/*
 * Keeps the workspaces of one document behind one mutex, draws and reserves store names in the
 * current workspace, and rewrites the crash-recovery record whenever the recorded state, a save
 * file or a take changes. A name comes from freshStoreName and is claimed either by exclusive
 * creation (ReserveTempFile) or by a rename that replaces nothing (TakeOver), drawing again on a
 * collision up to MaxNameAttempts times. workspaceLocked reuses the newest workspace when its
 * folder matches and otherwise appends a new one, so older workspaces keep their history.
 * writeRecordLocked gives the full record to one home workspace and an empty record to every
 * other, so a later start finds one state.
 */
#include "document/DocumentWorkspaces.h"

#include "core/EngineError.h"
#include "document/Workspace.h"
#include "document/WorkspaceRecord.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Bounds the draws so that a folder full of taken names ends in failure rather than looping; only
// a collision draws again.
constexpr int MaxNameAttempts = 10000;

// Folder (ending in '/') + "~tv" + a random number below 2^31 - 1 as 8 hex digits + ".tmp".
QString freshStoreName(const QString &Folder)
{
    // bounded(2147483647u) gives 0 … 2^31 - 2, at most 7FFFFFFE in hex, so 8 digits always hold
    // it; 255 gives "~tv000000FF.tmp".
    const quint32 number = QRandomGenerator::global()->bounded(2147483647u);
    return Folder + QStringLiteral("~tv")
        + QString::number(number, 16).toUpper().rightJustified(8, QLatin1Char('0'))
        + QStringLiteral(".tmp");
}

EngineError noTemporaryFile()
{
    return EngineError(QCoreApplication::translate("Twavefile", "Cannot create temporary file."));
}

} // namespace

TDocumentWorkspaces::TDocumentWorkspaces() = default;

TDocumentWorkspaces::~TDocumentWorkspaces()
{
    // Unless KeepAll has marked them kept, the workspaces take their files with them as they are
    // destroyed here.
    Clear();
}

void TDocumentWorkspaces::Clear()
{
    std::lock_guard lock(m_mutex);
    m_workspaces.clear();
}

void TDocumentWorkspaces::KeepAll()
{
    std::lock_guard lock(m_mutex);
    for (const auto &workspace : m_workspaces)
        workspace->Keep();
}

QString TDocumentWorkspaces::TempFileName(const QString &TempFolder) const
{
    QString name;
    // The empty file stays on disk as the reservation; only its descriptor is closed.
    const int fd = ReserveTempFile(TempFolder, name);
    if (fd < 0)
        return QString();
    ::close(fd);
    return name;
}

int TDocumentWorkspaces::ReserveTempFile(const QString &TempFolder, QString &Name) const
{
    // An empty folder means no workspace could be made; Problem() then says why.
    const QString folder = WorkspaceFolder(TempFolder);
    if (folder.isEmpty())
        return -1;
    // The name is reserved by creating the file exclusively, owner-only, inside a folder only
    // this user can enter: no other process can take it between drawing and use.
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        const QString name = freshStoreName(folder);
        // With O_CREAT | O_EXCL an existing name fails with EEXIST instead of being opened, and
        // O_NOFOLLOW refuses a symbolic link lying at the name.
        const int fd = ::open(QFile::encodeName(name).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            Name = name;
            return fd;
        }
        // Any other error, such as no permission or no space, would come back on every draw, so
        // the search ends at once.
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

QString TDocumentWorkspaces::WorkspaceFolder(const QString &TempFolder) const
{
    QString folder = TempFolder;
    if (folder.isEmpty())
        folder = TWorkspace::DefaultFolder();
    // The mutex is taken only once the folder is chosen; workspaceLocked needs it held.
    std::lock_guard lock(m_mutex);
    const TWorkspace *workspace = workspaceLocked(folder);
    return workspace ? workspace->Path() : QString();
}

QString TDocumentWorkspaces::TakeOver(const QString &StoreFile, const QString &TempFolder) const
{
    const QString folder = WorkspaceFolder(TempFolder);
    if (folder.isEmpty())
        throw noTemporaryFile();
    // Moved, not copied: the file may be large, and it lies in the same temporary folder.
    const QByteArray from = QFile::encodeName(StoreFile);
    // RENAME_NOREPLACE makes an existing candidate fail with EEXIST instead of being overwritten,
    // so a collision draws again; any other errno, such as EXDEV for another file system, is
    // thrown.
    for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
        const QString candidate = freshStoreName(folder);
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD,
                        QFile::encodeName(candidate).constData(), RENAME_NOREPLACE)
            == 0)
            return candidate;
        if (errno != EEXIST)
            throw EngineError::fromErrno(errno);
    }
    // Reached only after MaxNameAttempts collisions.
    throw noTemporaryFile();
}

void TDocumentWorkspaces::MoveOver(const QString &From, const QString &To)
{
    // A plain rename replaces an existing To, which is how the empty reserved file is taken over;
    // both names must lie on one file system.
    if (::rename(QFile::encodeName(From).constData(), QFile::encodeName(To).constData()) != 0)
        throw EngineError::fromErrno(errno);
}

QString TDocumentWorkspaces::Problem() const
{
    std::lock_guard lock(m_mutex);
    return m_problem;
}

TWorkspace *TDocumentWorkspaces::workspaceLocked(const QString &Folder) const
{
    if (Folder.isEmpty())
        return nullptr;
    // Only the newest workspace is compared, so going back to an older folder makes another new
    // workspace rather than reusing the old one.
    const QString clean = TWorkspace::CleanFolder(Folder);
    if (!m_workspaces.empty() && m_workspaces.back()->Parent() == clean)
        return m_workspaces.back().get();
    try {
        // An EngineError from making the workspace is kept for Problem() and null returned; a
        // workspace made clears the last problem.
        m_workspaces.push_back(std::make_unique<TWorkspace>(clean, m_maker));
    } catch (const EngineError &error) {
        m_problem = error.message();
        return nullptr;
    }
    m_problem.clear();
    return m_workspaces.back().get();
}

void TDocumentWorkspaces::RecordState(const TRecordedState &State)
{
    std::lock_guard lock(m_mutex);
    // The state is replaced whole and the record rewritten under the same lock, so the two always
    // agree.
    m_recorded = State;
    writeRecordLocked();
}

TWorkspaceRecord::TTagState TDocumentWorkspaces::tagState(TWorkspace &Home, qsizetype Depth,
                                                          const TAudioTags &Tags,
                                                          QByteArrayList &Covers) const
{
    TWorkspaceRecord::TTagState state;
    state.Depth = Depth;
    state.Fields = Tags.Fields;
    state.CoverMimeType = Tags.CoverMimeType;
    if (Tags.Cover.isEmpty())
        return state;
    QByteArray name;
    // Covers are matched by data pointer and size, not content: copies of the tags share their
    // bytes, so the same cover is found again without hashing, while equal bytes held elsewhere
    // are hashed again and reach the same name.
    for (const auto &[cover, known] : m_coverNames)
        if (cover.constData() == Tags.Cover.constData() && cover.size() == Tags.Cover.size())
            name = known;
    if (name.isEmpty()) {
        // "cover-" plus 40 hex digits of SHA-1, so identical covers share one file.
        name = "cover-" + QCryptographicHash::hash(Tags.Cover, QCryptographicHash::Sha1).toHex();
        m_coverNames.emplace_back(Tags.Cover, name);
    }
    // When the cover is neither in this write nor in the workspace and cannot be written, the tags
    // are recorded without a cover file and its name stays out of Covers.
    if (Covers.contains(name) || Home.HasFile(name) || Home.WriteFile(name, Tags.Cover)) {
        state.CoverFile = QString::fromLatin1(name);
        Covers << name;
    }
    return state;
}

TWorkspaceRecord::TTagState TDocumentWorkspaces::stepState(TWorkspace &Home,
                                                           const TMetadataHistory::TStep &Step,
                                                           QByteArrayList &Covers) const
{
    // A step is recorded by what undoing it restores: its Before tags and markers.
    TWorkspaceRecord::TTagState state = tagState(Home, Step.Depth, Step.Before.Tags, Covers);
    state.Markers = Step.Before.Markers;
    return state;
}

void TDocumentWorkspaces::RegisterPartial(const QString &Path, const QString &TempFolder)
{
    std::lock_guard lock(m_mutex);
    m_partials << Path;
    // The record needs a workspace to live in; when one cannot be made, the path is listed but no
    // record is written.
    if (m_workspaces.empty())
        workspaceLocked(TempFolder);
    writeRecordLocked();
}

void TDocumentWorkspaces::UnregisterPartial(const QString &Path)
{
    std::lock_guard lock(m_mutex);
    // Dropped from the complete list in any case; the record is rewritten only when the path was
    // registered.
    m_complete.removeOne(Path);
    if (m_partials.removeOne(Path))
        writeRecordLocked();
}

void TDocumentWorkspaces::MarkPartialComplete(const QString &Path)
{
    std::lock_guard lock(m_mutex);
    // Only a registered path counts, and only once.
    if (m_partials.contains(Path) && !m_complete.contains(Path)) {
        m_complete << Path;
        writeRecordLocked();
    }
}

void TDocumentWorkspaces::RecordTake(const QString &TakeFile)
{
    std::lock_guard lock(m_mutex);
    m_take = TakeFile;
    writeRecordLocked();
}

void TDocumentWorkspaces::writeRecordLocked() const
{
    // The record lives in the workspace holding the current store (else the newest); the others
    // of this document say nothing, so only one state is ever offered for recovery.
    TWorkspace *home = nullptr;
    // The last workspace that contains the store wins, the newest one when several do.
    for (const auto &workspace : m_workspaces)
        if (workspace->Contains(m_recorded.store))
            home = workspace.get();
    // A take being recorded into a new document has no store yet: its workspace holds the record.
    for (const auto &workspace : m_workspaces)
        if (!home && !m_take.isEmpty() && workspace->Contains(m_take))
            home = workspace.get();
    // With neither store nor take in any workspace, the newest one holds the record.
    if (!home && !m_workspaces.empty())
        home = m_workspaces.back().get();
    for (const auto &workspace : m_workspaces) {
        TWorkspaceRecord record;
        record.Time = QDateTime::currentDateTimeUtc();
        if (workspace.get() == home) {
            record.SourceName = m_recorded.source;
            // Files outside the home workspace are left out: the store and its markers here, each
            // history and redo entry below, with its markers kept at the same index; value(i)
            // gives an empty list when the marker list is shorter.
            if (home->Contains(m_recorded.store))
                record.StoreName = QFileInfo(m_recorded.store).fileName();
            if (home->Contains(m_recorded.store))
                record.Markers = m_recorded.markers;
            for (qsizetype i = 0; i < m_recorded.history.size(); ++i)
                if (home->Contains(m_recorded.history[i])) {
                    record.History << QFileInfo(m_recorded.history[i]).fileName();
                    record.HistoryMarkers.push_back(m_recorded.historyMarkers.value(i));
                }
            for (qsizetype i = 0; i < m_recorded.redo.size(); ++i)
                if (home->Contains(m_recorded.redo[i])) {
                    record.Redo << QFileInfo(m_recorded.redo[i]).fileName();
                    record.RedoMarkers.push_back(m_recorded.redoMarkers.value(i));
                }
            // Recorded as modified only when the store itself is in the record, since a later
            // start could not open it otherwise.
            record.Modified = m_recorded.modified && !record.StoreName.isEmpty();
            record.Channels = m_recorded.channels;
            record.SampleRate = m_recorded.rate;
            record.SourceBits = m_recorded.sourceBits;
            record.SourceFloat = m_recorded.sourceFloat;
            record.SaveDepth = m_recorded.saveDepth;
            for (const QString &path : m_partials)
                record.Partials.push_back({path, QString(), m_complete.contains(path)});
            if (!m_take.isEmpty() && home->Contains(m_take))
                record.Take = QFileInfo(m_take).fileName();
            QByteArrayList covers;
            // Covers starts empty on each write, so after these calls it names exactly the cover
            // files this record uses; the current tags take depth 0.
            record.Tags = tagState(*home, 0, m_recorded.tags, covers);
            for (const TMetadataHistory::TStep &step : m_recorded.tagUndo)
                record.TagUndo.push_back(stepState(*home, step, covers));
            for (const TMetadataHistory::TStep &step : m_recorded.tagRedo)
                record.TagRedo.push_back(stepState(*home, step, covers));
            // Covers no longer named go once the record no longer names them.
            workspace->WriteRecord(record);
            workspace->RemoveFilesExcept("cover-", covers);
            // Digests of covers no longer named are dropped, so their bytes are not held on to.
            std::erase_if(m_coverNames, [&](const auto &entry) { return !covers.contains(entry.second); });
            continue;
        }
        // Every other workspace gets a record with only its time set, which names no state.
        workspace->WriteRecord(record);
    }
}
