#pragma once
// ReplacementFile: a new file written beside a target and put in its place only when complete,
// so a save that fails half way (full disk, encoder error, cancellation) leaves the file that
// was there untouched. Until Commit, the target is not touched at all.
#include <QString>

class ReplacementFile {
public:
    // Picks a fresh hidden name in the target's folder. A symbolic link as target is followed,
    // so the link stays and the file it points to is replaced.
    explicit ReplacementFile(const QString &Target);
    // Deletes the new file unless it was committed (and only once Created() said it is ours).
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile &) = delete;
    ReplacementFile &operator=(const ReplacementFile &) = delete;

    // The new file's path; whoever writes it must create it exclusively.
    const QString &Name() const { return m_name; }
    // The new file now exists and was created by us.
    void Created() { m_created = true; }
    // Gives the new file the target's permissions (when the target exists) and renames it over
    // the target. Throws EngineError with the system's message when the rename fails.
    void Commit();

private:
    QString m_target;
    QString m_name;
    bool m_created = false;
    bool m_committed = false;
};
