#pragma once
// ReplacementFile: a new file written beside a target and put in its place only when complete,
// so a save that fails half way (full disk, encoder error, cancellation) leaves the file that
// was there untouched. Until Commit, the target is not touched at all.
//
// What the user's file is stays as it was: a symbolic link (or a chain of them) as target stays a
// link and the file it finally points to gets the new content; the target's mode, group and
// owner are kept (group and owner as far as the system lets us set them); a target with several
// hard links, or one whose owner we could not give the new file, is overwritten in place from
// the complete new file, so every link sees the new audio and the inode stays the same.
//
// The kernel, not string work, decides where the target's name leads: the folder is opened by
// the system's own path walk and the links at the name are followed by opening them, so every
// protection the system has (fs.protected_symlinks among them) applies; the file reached must
// be a regular file or not exist yet. Everything after that works from the folder's descriptor.
//
// The target's folder may be writable by others (a shared folder, another user's folder when
// root saves): the new file is created there 0600, exclusively and without following links, and
// is only ever used through its descriptor. Before the new file is renamed over the target, its
// name must still lead to the file we wrote; only then does it get the target's owner and mode.
// A file refused because its name was taken over is emptied, so its audio is left nowhere.
//
// A replacement that may not replace anything (Mode Never) follows no link at the final name,
// refuses a name that exists in any form, and commits with a rename that fails rather than
// replace whatever appeared there meanwhile.
#include <QString>
#include <functional>
#include <sys/types.h>

class ReplacementFile {
public:
    enum class Mode {
        Replace,  // an existing regular file (or the one its links lead to) is replaced
        Never     // only a name that nothing holds is written
    };

    // Finds where Target leads (see above) and opens that folder; picks a fresh hidden name there
    // that fits the file system's limit of 255 bytes whatever the target's name (it is
    // shortened). Throws EngineError when the folder cannot be opened, when the system refuses
    // to follow a link, when Target exists and is no regular file (naming what it is), and in
    // Mode Never when the name exists.
    explicit ReplacementFile(const QString &Target, Mode How = Mode::Replace);
    // Deletes the new file unless it was committed or kept (and only while its name is ours).
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // The new file's path (the partial file while it is written).
    const QString &Name() const { return m_name; }
    // The file that is replaced: Target with its symbolic links followed.
    const QString &Target() const { return m_target; }
    // Creates the new file (mode 0600, never an existing name or a link). Throws EngineError.
    void Create();
    // The new file, open for reading and writing, from Create() on; -1 before.
    int Descriptor() const { return m_fd; }
    // Flushes the new file and puts its content in place of the target (see above), then
    // flushes the folder. Throws EngineError with the reason when that fails; then the target
    // holds what it held before, except when an in-place copy failed half way: the complete new
    // file is then kept at Name() (and the message says so).
    void Commit();
    // Called once the new file is complete and before an in-place copy starts changing the
    // target: from then on the new file is the only whole copy of the new content.
    std::function<void()> BeforeOverwrite;

    // True when FileName exists and we may not write it (its mode or the system says so), so
    // replacing it needs the user's consent. Looks at the file a save would replace; false when
    // that cannot be found (the save itself then says why).
    static bool IsReadOnly(const QString &FileName);

    // Test hook: runs at the start of every Commit, with the new file's path; a test may pause
    // the save there or change the folder as another process could.
    static inline std::function<void(const QString &Name)> BeforeCommit;
    // Test hook: runs after BeforeOverwrite, just before an in-place copy starts.
    static inline std::function<void(const QString &Name)> BeforeCopy;

private:
    // Copies the new file's content over the target's (same inode), then deletes the new file.
    void copyInto(const struct stat &Existing);
    // Throws unless the new file's name still leads to the file we created; the file we
    // created is emptied first.
    void checkStillOurs() const;
    // Puts the new file at the target's name when nothing holds it; throws when something does.
    void commitNew();
    // Opens the target (Existing) for writing, lending it its owner's write permission when
    // it has none; the descriptor.
    int openTarget(const struct stat &Existing) const;

    QString m_target;
    QString m_name;
    QByteArray m_targetLeaf;  // the target's name inside its folder
    QByteArray m_leaf;        // the new file's name inside the folder
    Mode m_mode = Mode::Replace;
    int m_folder = -1;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_committed = false;  // in place, or kept as the only whole copy: never deleted
};
