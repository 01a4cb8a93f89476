#pragma once
// TWorkspace: the private folder ("~tvws-XXXXXX", mode 0700) that holds one document's store
// files inside a temporary folder, with a "lock" file whose exclusive flock proves the owning
// process alive, and a small "record" of the document's state for recovery after a crash.
// The folder is created under a hidden name, locked, then renamed into place, so a workspace is
// never seen under its real name without its lock held. The temporary folder must be one that
// no other user can change (see FolderProblem); the workspace is then worked on through the
// descriptors kept from its creation, and at the end its entries are removed through its own
// descriptor, so a name swapped meanwhile never leads anywhere else. WriteRecord is safe from
// any thread; the rest belongs to the creating thread.
#include <QByteArray>
#include <QString>
#include <mutex>
#include <sys/types.h>

struct TWorkspaceRecord;

// Who made a workspace: tarvelo-cli's hold nothing a person could recover later, so a later
// tarvelo-cli may remove its own stale ones; the editor's scan treats both alike.
enum class TWorkspaceMaker { Editor, Cli };

class TWorkspace {
public:
    // Prefix of a workspace folder's name (a tarvelo-cli one's too), and of one being set up.
    static constexpr const char *Prefix = "~tvws-";
    static constexpr const char *CliPrefix = "~tvws-cli-";
    static constexpr const char *NewPrefix = ".~tvws-new-";
    static constexpr const char *LockName = "lock";
    // Letters of the random part of a workspace's name, and its length.
    static constexpr const char *SuffixLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr int SuffixLength = 6;
    static constexpr const char *RecordName = "record";

    // Creates a workspace in Parent (created on demand, mode 0700). Throws EngineError: the
    // folder's problem (FolderProblem) or "Cannot create temporary file.".
    explicit TWorkspace(const QString &Parent, TWorkspaceMaker Maker = TWorkspaceMaker::Editor);
    ~TWorkspace();
    TWorkspace(const TWorkspace &) = delete;
    TWorkspace &operator=(const TWorkspace &) = delete;

    // The folder, ending in '/'.
    const QString &Path() const { return m_path; }
    // The temporary folder it lives in, as given (cleaned, no trailing '/').
    const QString &Parent() const { return m_parent; }
    // From now on the workspace stays when this object goes, everything in it, as a crash
    // leaves it (its lock is released): for a later start to offer what it holds.
    void Keep() { m_keep = true; }
    // True when FileName names an entry directly inside this workspace.
    bool Contains(const QString &FileName) const;

    // Replaces the record atomically (written aside, flushed, then renamed); false when that
    // failed (the previous record stays). Any thread.
    bool WriteRecord(const TWorkspaceRecord &Record);
    // The same for any file of the workspace; Name is a plain file name.
    bool WriteFile(const QByteArray &Name, const QByteArray &Bytes);
    // Whether the workspace holds a file Name.
    bool HasFile(const QByteArray &Name) const;
    // Removes the files whose names start with Prefix, except those in Keep.
    void RemoveFilesExcept(const QByteArray &Prefix, const QByteArrayList &Keep);

    // The temporary folder used when none is set: the per-user cache folder, or, without a home
    // folder, $TMPDIR or /tmp.
    static QString DefaultFolder();
    // Opens Folder for workspaces, creating what is missing of it with mode 0700: a descriptor
    // (O_DIRECTORY) or -1, with the user's message in Problem. Refused: a folder, or a folder
    // above it, that belongs to another user (root aside) or that others may write to without
    // the sticky bit: there they could swap a workspace for a link.
    static int OpenFolder(const QString &Folder, QString *Problem);
    // '' when Folder may hold workspaces, else the message why not (created as OpenFolder does).
    static QString FolderProblem(const QString &Folder);
    // Removes the workspace folder Name in the folder ParentFd: opened without following a link
    // and only when it is this user's; its entries are removed through its descriptor (the lock
    // file last, so a folder still holding files always has its lock) and the folder itself only
    // while Name still is that folder.
    static void RemoveFolderAt(int ParentFd, const QByteArray &Name);
    // The same for a folder by name (its parent opened as it is).
    static void RemoveFolder(const QString &Folder);
    // Removes every entry of the open folder DirFd, the lock file last; then the folder Name in
    // ParentFd when it still is the same device and inode as DirFd.
    static void RemoveOpenFolder(int ParentFd, const QByteArray &Name, int DirFd);
    // Whether Name has the form of a workspace's name (Prefix or CliPrefix) or of one being set up
    // (NewPrefix), followed by SuffixLength of SuffixLetters; nothing else can be one.
    static bool IsWorkspaceName(const char *Name);
    // Cleaned absolute form of a folder name, for comparing folders.
    static QString CleanFolder(const QString &Folder);

private:
    QString m_parent;
    QString m_path;
    QByteArray m_name;
    int m_parentFd = -1;
    int m_dirFd = -1;
    int m_lockFd = -1;
    bool m_keep = false;
    std::mutex m_recordMutex;
};
