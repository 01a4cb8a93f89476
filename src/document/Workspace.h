#pragma once
// TWorkspace: the private folder ("~tvws-XXXXXX", mode 0700) that holds one document's store
// files inside a temporary folder, with a "lock" file whose exclusive flock proves the owning
// process alive, and a small "record" of the document's state for recovery after a crash.
// The folder is created under a hidden name, locked, then renamed into place, so a workspace is
// never seen under its real name without its lock held. Destruction deletes the folder and all
// it holds. WriteRecord is safe from any thread; the rest belongs to the creating thread.
#include <QString>
#include <mutex>

struct TWorkspaceRecord;

class TWorkspace {
public:
    // Prefix of a workspace folder's name, and of one still being set up.
    static constexpr const char *Prefix = "~tvws-";
    static constexpr const char *NewPrefix = ".~tvws-new-";
    static constexpr const char *LockName = "lock";
    static constexpr const char *RecordName = "record";

    // Creates a workspace in Parent (created on demand). Throws EngineError("Cannot create
    // temporary file.") when it cannot be made.
    explicit TWorkspace(const QString &Parent);
    ~TWorkspace();
    TWorkspace(const TWorkspace &) = delete;
    TWorkspace &operator=(const TWorkspace &) = delete;

    // The folder, ending in '/'.
    const QString &Path() const { return m_path; }
    // The temporary folder it lives in, as given (cleaned, no trailing '/').
    const QString &Parent() const { return m_parent; }
    // True when FileName names an entry directly inside this workspace.
    bool Contains(const QString &FileName) const;

    // Replaces the record atomically (written aside, then renamed); false when that failed
    // (the previous record stays). Any thread.
    bool WriteRecord(const TWorkspaceRecord &Record);

    // Deletes every entry of Folder (links themselves, never what they point to) and then
    // Folder. The lock file goes last, so a folder still holding files always has its lock.
    static void RemoveFolder(const QString &Folder);
    // Cleaned absolute form of a folder name, for comparing folders.
    static QString CleanFolder(const QString &Folder);

private:
    QString m_parent;
    QString m_path;
    int m_lockFd = -1;
    std::mutex m_recordMutex;
};
