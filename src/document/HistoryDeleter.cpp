/*
 * Deletes queued files on one background thread, which the first Remove starts. run takes one name
 * at a time and unlocks the mutex while unlinking it. m_working marks the file in hand, so Flush
 * waits for that file as well as for the queue.
 */
#include "document/HistoryDeleter.h"

#include <QFile>
#include <unistd.h>

THistoryDeleter &THistoryDeleter::instance()
{
    static THistoryDeleter deleter;
    return deleter;
}

THistoryDeleter::~THistoryDeleter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void THistoryDeleter::Remove(const QString &FileName)
{
    if (FileName.isEmpty())
        return;
    THistoryDeleter &self = instance();
    {
        std::lock_guard lock(self.m_mutex);
        self.m_queue.push_back(FileName);
        // Started on first use: programs that never discard a file never get the thread.
        if (!self.m_thread.joinable())
            self.m_thread = std::thread([&self] { self.run(); });
    }
    self.m_wake.notify_one();
}

void THistoryDeleter::Flush()
{
    THistoryDeleter &self = instance();
    std::unique_lock lock(self.m_mutex);
    // The queue is already empty while its last file is still being deleted; m_working covers that
    // gap.
    self.m_idle.wait(lock, [&self] { return self.m_queue.empty() && !self.m_working; });
}

void THistoryDeleter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // At the program's end the queue is drained before the thread stops.
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        if (m_queue.empty())
            break;
        const QString name = m_queue.front();
        m_queue.pop_front();
        m_working = true;
        // Remove and Flush are not held up by the file system while a file is unlinked.
        lock.unlock();
        if (BeforeRemove)
            BeforeRemove(name);
        ::unlink(QFile::encodeName(name).constData());
        lock.lock();
        m_working = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
    // Wakes any Flush still waiting when the thread ends.
    m_idle.notify_all();
}
