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
#include <QString>
#include <sys/types.h>

class ReplacementFile {
public:
    // Picks a fresh hidden name in the folder of the file Target finally names. The name fits
    // the file system's limit of 255 bytes whatever the target's name (it is shortened).
    explicit ReplacementFile(const QString &Target);
    // Deletes the new file unless it was committed (and only once Created() said it is ours).
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // The new file's path (the partial file while it is written); whoever writes it must create
    // it exclusively.
    const QString &Name() const { return m_name; }
    // The file that is replaced: Target with its symbolic links followed.
    const QString &Target() const { return m_target; }
    // The new file now exists and was created by us.
    void Created() { m_created = true; }
    // Puts the new file's content in place of the target (see above). Throws EngineError with
    // the system's message when that fails; then the target holds what it held before, except
    // when an in-place copy failed half way (the complete new file is then left at Name()).
    void Commit();

    // True when FileName exists and we may not write it (its mode or the system says so), so
    // replacing it needs the user's consent.
    static bool IsReadOnly(const QString &FileName);

private:
    // Copies the new file's content over the target's (same inode), then deletes the new file.
    void copyInto(const struct stat &Existing);

    QString m_target;
    QString m_name;
    bool m_created = false;
    bool m_committed = false;
};
