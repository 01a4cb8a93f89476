#pragma once
// TRecoveryScan: what is left in a temporary folder by processes that ended without cleaning up.
// Construction cleans up silently: stale workspaces with nothing unsaved, stale workspaces whose
// stores are all damaged, the unfinished save files a stale workspace registered as being
// written, the user's own loose "~tv….tmp" stores (from before workspaces), and workspace
// folders abandoned while being set up. A live workspace (its lock held by a running process)
// is never touched, nor is anything of another user, nor a save file that holds a whole new
// file. What remains are the offers: stale workspaces with unsaved changes, newest first, each
// with the newest complete state (a store whose header agrees with its size) and the complete
// history around it; their locks are held until the scan is destroyed, so two starting editors
// never offer the same one.
// Everything is done through descriptors: a workspace is opened without following links and
// must be this user's, mode 0700; its files are read and deleted relative to it. A temporary
// folder others could change (see TWorkspace::FolderProblem) is not scanned at all.
// GUI thread (or any one thread); file system work only, no questions asked.
#include "audio/AudioTags.h"
#include "document/MetadataHistory.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

struct TWaveHeader;
struct TWorkspaceRecord;

struct TRecoveryOffer {
    QString Workspace;   // the stale workspace folder
    QString SourceName;  // the file the document was opened from; '' for none
    QString StoreName;   // full path of the newest complete state
    QStringList History; // full paths of its complete undo entries, newest first
    QStringList Redo;    // full paths of its complete redo entries, newest first
    TAudioTags Tags;     // the document's tags
    TMarkerList Markers; // the markers of StoreName's state
    // The markers of each entry of History and Redo, in their order.
    QList<TMarkerList> HistoryMarkers;
    QList<TMarkerList> RedoMarkers;
    // Tag and marker steps among the history: what to restore and the undo depth when made,
    // oldest first
    std::vector<TMetadataHistory::TStep> TagUndo;
    std::vector<TMetadataHistory::TStep> TagRedo;
    QDateTime Time;      // when that state was recorded
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    int64_t Frames = 0;
    // The source's samples and the depth the saves wrote (SampleDepth::Key; '' = unknown).
    int32_t SourceBits = 16;
    bool SourceFloat = false;
    QString SaveDepth;
};

// A save file left whole beside its target by a save that did not finish: kept, never deleted
// without asking.
struct TKeptSave {
    QString Path;
    QString Target;
    // What the user is told of it: that the save did not finish and where the new file is.
    QString Message() const;
};

class TRecoveryScan {
public:
    // Scope: everything (the editor's start), or only tarvelo-cli's own stale workspaces, which
    // are removed whole (a tarvelo-cli start: nobody could recover them through it).
    enum class TScope { All, CliOwn };

    explicit TRecoveryScan(const QString &Folder, TScope Scope = TScope::All);
    // Releases the offers not removed: they are offered again at the next start.
    ~TRecoveryScan();
    TRecoveryScan(const TRecoveryScan &) = delete;
    TRecoveryScan &operator=(const TRecoveryScan &) = delete;

    // Why the folder was not scanned ('' when it was); the user's message.
    const QString &Problem() const { return m_problem; }
    const std::vector<TRecoveryOffer> &Offers() const { return m_offers; }
    // Complete save files that stale workspaces listed; they stay where they are.
    const std::vector<TKeptSave> &KeptSaves() const { return m_kept; }
    // Entries of the folder looked at with a system call: only names that can be ours, and at
    // most a thousand of them (the rest are left for a later start).
    int Looked() const { return m_looked; }
    // Deletes the offer's workspace with everything still in it (discard, or after the document
    // took its store).
    void Remove(size_t Index);

    // True when FileName is a regular file of this user, not a link, holding a canonical 16-bit
    // PCM header whose sizes agree with the file's size; the header is copied to Header.
    static bool IsCompleteStore(const QString &FileName, TWaveHeader *Header = nullptr);

private:
    struct THeld {
        QByteArray name;
        int dirFd = -1;
        int lockFd = -1;
    };
    void scanWorkspace(const QString &Folder, const QByteArray &Name, int64_t ModifiedTime);
    void removePartials(const TWorkspaceRecord &Record);
    void removeLooseStore(const QByteArray &Name);

    TScope m_scope;
    int m_looked = 0;
    QString m_problem;
    int m_parentFd = -1;
    std::vector<TRecoveryOffer> m_offers;
    std::vector<THeld> m_held;  // one per offer: its workspace and the held lock
    std::vector<TKeptSave> m_kept;
};
