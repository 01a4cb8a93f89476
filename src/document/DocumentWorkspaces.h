#pragma once
// TDocumentWorkspaces: the workspaces of one document and the crash-recovery record kept in
// them. Store names are drawn and reserved here, the recorded state and the save files being
// written are written into the record of the workspace holding the current store, and
// everything goes with the workspaces when the document ends.
//
// Threads: every member may be called from any thread (one mutex guards the workspaces and
// the record); the document calls RecordState on the GUI thread only.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "audio/AudioTags.h"
#include "document/MetadataHistory.h"
#include "document/Workspace.h"
#include "document/WorkspaceRecord.h"

class TDocumentWorkspaces {
public:
    // What the record says about the document.
    struct TRecordedState {
        QString source;
        QString store;
        QStringList history;
        QStringList redo;
        bool modified = false;
        uint16_t channels = 0;
        uint32_t rate = 0;
        int32_t sourceBits = 16;
        bool sourceFloat = false;
        QString saveDepth;  // SampleDepth::Key of the document's SaveDepth
        TAudioTags tags;
        TMarkerList markers;
        // The markers of each entry of history and redo, in their order.
        QList<TMarkerList> historyMarkers;
        QList<TMarkerList> redoMarkers;
        // Tag and marker steps among the history: what to restore and the undo depth when made.
        std::vector<TMetadataHistory::TStep> tagUndo;
        std::vector<TMetadataHistory::TStep> tagRedo;
    };

    TDocumentWorkspaces();
    // Deletes every workspace with everything still in it.
    ~TDocumentWorkspaces();
    TDocumentWorkspaces(const TDocumentWorkspaces &) = delete;
    TDocumentWorkspaces &operator=(const TDocumentWorkspaces &) = delete;

    // The workspace folder for TempFolder (ending in '/'; '' = TWorkspace::DefaultFolder()),
    // created on demand; '' when it cannot be made.
    QString WorkspaceFolder(const QString &TempFolder) const;
    // A fresh "~tv" + 8 hex digits + ".tmp" name in the workspace for TempFolder, reserved by
    // creating the file empty, exclusively, mode 0600: the descriptor (read-write) of the new
    // file, its name in Name; -1 when none can be made.
    int ReserveTempFile(const QString &TempFolder, QString &Name) const;
    // As ReserveTempFile, the file closed; '' when none can be made.
    QString TempFileName(const QString &TempFolder) const;
    // Moves StoreFile (same file system) under a fresh store name into the workspace for
    // TempFolder, replacing nothing; returns the new name. Throws EngineError.
    QString TakeOver(const QString &StoreFile, const QString &TempFolder) const;

    // Moves From over To, a name reserved in a workspace (replacing the empty file), or back.
    // Throws EngineError.
    static void MoveOver(const QString &From, const QString &To);
    // Who makes the workspaces made from now on.
    void SetMaker(TWorkspaceMaker Maker) { m_maker = Maker; }
    // Why the last workspace could not be made ('' when it could); the user's message.
    QString Problem() const;

    // Replaces the recorded state and rewrites the record.
    void RecordState(const TRecordedState &State);
    // A save file being written at Path is listed in the record until unregistered.
    void RegisterPartial(const QString &Path, const QString &TempFolder);
    void UnregisterPartial(const QString &Path);
    // The save file at Path (registered) now holds the whole new file: a later start keeps it.
    void MarkPartialComplete(const QString &Path);
    // A take is being recorded into TakeFile (a store reserved in a workspace; '' = none any
    // more): the record names it so that a later start offers what of it was made durable.
    void RecordTake(const QString &TakeFile);
    // Deletes every workspace with everything in it.
    void Clear();
    // Every workspace stays, record and files, when this object goes (see TWorkspace::Keep).
    void KeepAll();

private:
    // The workspace for Folder (the newest one when it matches, else a new one); null when it
    // cannot be made. Caller holds m_mutex.
    TWorkspace *workspaceLocked(const QString &Folder) const;
    // Rewrites the record from m_recorded and m_partials. Caller holds m_mutex.
    void writeRecordLocked() const;
    // Tags as the record keeps them, their cover written into Home when not there yet; the
    // cover file's name is added to Covers. Caller holds m_mutex.
    TWorkspaceRecord::TTagState tagState(TWorkspace &Home, qsizetype Depth, const TAudioTags &Tags,
                                         QByteArrayList &Covers) const;
    TWorkspaceRecord::TTagState stepState(TWorkspace &Home, const TMetadataHistory::TStep &Step,
                                          QByteArrayList &Covers) const;

    // Oldest first: a new one is made when the temporary folder changes; the older ones stay
    // while they may hold history.
    mutable std::vector<std::unique_ptr<TWorkspace>> m_workspaces;
    mutable std::mutex m_mutex;
    TRecordedState m_recorded;
    TWorkspaceMaker m_maker = TWorkspaceMaker::Editor;
    mutable QString m_problem;
    QStringList m_partials;
    QStringList m_complete;  // those of m_partials that hold a whole file
    QString m_take;          // the take being recorded ('' = none)
    // Digests of the covers recorded, each with the cover it was made from: a cover shares its
    // bytes with the document's tags, so the same bytes are found again without hashing.
    mutable std::vector<std::pair<QByteArray, QByteArray>> m_coverNames;
};
