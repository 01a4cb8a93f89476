#pragma once
// TPlayGate: holds document operations back while any instance of the program plays.
// A lock file tarvel-<uid>.lock in $XDG_RUNTIME_DIR, else in the user's own cache folder (only a
// folder of this user that nobody else may write to; never a shared one such as /tmp), opened
// with O_NOFOLLOW and used only when it is this user's regular file. The player holds a shared
// lock on its own descriptor while it plays; the worker waits by taking an exclusive lock and
// releasing it at once. A crashed player releases its lock with its process.
// When no such lock file can be opened the gate holds nothing back.
#include <QString>
#include <atomic>

class TPlayGate {
public:
    TPlayGate();
    ~TPlayGate();
    TPlayGate(const TPlayGate &) = delete;
    TPlayGate &operator=(const TPlayGate &) = delete;

    void Reset();  // playback starts: operations now wait (player, GUI thread)
    void Set();    // playback stopped: operations may run (player, GUI thread)
    void Wait();   // blocks until no instance plays (worker thread)
    // As Wait, but gives up when Cancel becomes true (polled every 10 ms); false then.
    bool Wait(const std::atomic<bool> &Cancel);

    // The lock file every instance of this user shares (read at construction); '' when no
    // private folder is available.
    static QString LockFileName();

private:
    int m_playerFd = -1;
    int m_waiterFd = -1;
};
