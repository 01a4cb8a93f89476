#pragma once
// TRecoveryScan: what is left in a temporary folder by processes that ended without cleaning up.
// Construction cleans up silently: stale workspaces with nothing unsaved, stale workspaces whose
// stores are all damaged, the save files a stale workspace registered as being written, the
// user's own loose "~tv….tmp" stores (from before workspaces), and workspace folders abandoned
// while being set up. A live workspace (its lock held by a running process) is never touched.
// What remains are the offers: stale workspaces with unsaved changes, newest first, each with
// the newest complete state (a store whose header agrees with its size); their locks are held
// until the scan is destroyed, so two starting editors never offer the same one.
// GUI thread (or any one thread); file system work only, no questions asked.
#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

struct TWaveHeader;

struct TRecoveryOffer {
    QString Workspace;   // the stale workspace folder
    QString SourceName;  // the file the document was opened from; '' for none
    QString StoreName;   // full path of the newest complete state
    QDateTime Time;      // when that state was recorded
    uint16_t Channels = 0;
    uint32_t SampleRate = 0;
    uint32_t Frames = 0;
};

class TRecoveryScan {
public:
    explicit TRecoveryScan(const QString &Folder);
    // Releases the offers not removed: they are offered again at the next start.
    ~TRecoveryScan();
    TRecoveryScan(const TRecoveryScan &) = delete;
    TRecoveryScan &operator=(const TRecoveryScan &) = delete;

    const std::vector<TRecoveryOffer> &Offers() const { return m_offers; }
    // Deletes the offer's workspace with everything still in it (discard, or after the document
    // took its store).
    void Remove(size_t Index);

    // True when FileName is a regular file of this user, not a link, holding a canonical 16-bit
    // PCM header whose sizes agree with the file's size; the header is copied to Header.
    static bool IsCompleteStore(const QString &FileName, TWaveHeader *Header = nullptr);

private:
    void scanWorkspace(const QString &Folder);
    void removeLooseStores(const QString &Folder);

    std::vector<TRecoveryOffer> m_offers;
    std::vector<int> m_locks;  // one per offer: the held lock of its workspace
};
