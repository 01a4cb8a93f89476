#pragma once
// THistoryDeleter: deletes the document's discarded store files on one background thread, so
// closing a document or clearing a long history never makes the window wait on the file system
// (deleting one hour-long store takes a noticeable fraction of a second).
//
// Threads: Remove and Flush may be called from any thread; files are deleted in the order queued.
// The process-wide instance drains its queue before the program ends.
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class THistoryDeleter {
public:
    // Queues FileName for deletion and returns at once. A file that is already gone, or cannot
    // be deleted, is skipped without a message (as before: a leftover is harmless).
    static void Remove(const QString &FileName);
    // Waits until every file queued so far has been dealt with.
    static void Flush();

    // Called on the deleting thread just before each file is deleted; tests use it to watch or
    // hold the deleting. Set it only while nothing is queued.
    static inline std::function<void(const QString &FileName)> BeforeRemove;

    ~THistoryDeleter();
    THistoryDeleter(const THistoryDeleter &) = delete;
    THistoryDeleter &operator=(const THistoryDeleter &) = delete;

private:
    THistoryDeleter() = default;
    static THistoryDeleter &instance();
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QString> m_queue;
    bool m_working = false;
    bool m_stopping = false;
    std::thread m_thread;
};
