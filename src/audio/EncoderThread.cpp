/*
 * Producer and consumer share one mutex, one condition variable and a bounded deque: push appends
 * blocks, run takes them in order on the worker thread and calls Encode, then returns each emptied
 * vector to the spare pool that spare hands out again. finish sets m_ended and waits for m_done;
 * the destructor sets m_stopped instead, so Finish is skipped. Every state change notifies all
 * waiters, because both sides wait on the same condition variable for different predicates.
 */
#include "audio/EncoderThread.h"

EncoderThread::EncoderThread(Encode EncodeBlock, Finish FinishStream, size_t Depth)
    : m_encode(std::move(EncodeBlock)), m_finish(std::move(FinishStream)),
      m_depth(Depth > 0 ? Depth : 1)
{
    // The thread starts only after every member it reads has been initialised.
    m_thread = std::thread([this] { run(); });
}

EncoderThread::~EncoderThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

std::vector<float> EncoderThread::spare()
{
    std::lock_guard lock(m_mutex);
    if (m_spares.empty())
        return {};
    std::vector<float> block = std::move(m_spares.back());
    m_spares.pop_back();
    // clear() empties the block but keeps its capacity, which is the point of reusing it.
    block.clear();
    return block;
}

void EncoderThread::push(std::vector<float> &&Block)
{
    std::unique_lock lock(m_mutex);
    // Once run has ended, m_done releases a push waiting for room. A failure is rethrown; after a
    // stop, or after finish, the block is dropped.
    m_changed.wait(lock, [this] { return m_done || m_queue.size() < m_depth; });
    if (m_failure)
        std::rethrow_exception(m_failure);
    if (m_done)
        return;
    m_queue.push_back(std::move(Block));
    lock.unlock();
    m_changed.notify_all();
}

void EncoderThread::finish()
{
    {
        std::unique_lock lock(m_mutex);
        if (!m_ended) {
            m_ended = true;
            m_changed.notify_all();
        }
        // m_done is set by run whether Finish ran, Encode or Finish threw, or the owner stopped
        // it.
        m_changed.wait(lock, [this] { return m_done; });
    }
    if (m_thread.joinable())
        m_thread.join();
    rethrowFailure();
}

void EncoderThread::rethrowFailure()
{
    std::lock_guard lock(m_mutex);
    if (m_failure)
        std::rethrow_exception(m_failure);
}

void EncoderThread::run()
{
    try {
        for (;;) {
            std::vector<float> block;
            {
                std::unique_lock lock(m_mutex);
                // m_stopped wins even with blocks still queued. With m_ended set, the loop keeps
                // draining the queue and reaches Finish only once it is empty.
                m_changed.wait(lock, [this] { return m_stopped || m_ended || !m_queue.empty(); });
                if (m_stopped)
                    break;
                if (m_queue.empty()) {
                    lock.unlock();
                    // Finish runs without the lock, as Encode does, so the mutex is free while it
                    // works.
                    m_finish();
                    break;
                }
                block = std::move(m_queue.front());
                m_queue.pop_front();
            }
            m_changed.notify_all();  // room in the queue
            m_encode(block);
            std::lock_guard lock(m_mutex);
            m_spares.push_back(std::move(block));
        }
    } catch (...) {
        std::lock_guard lock(m_mutex);
        m_failure = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        m_done = true;
        // Blocks still queued after a failure or a stop are discarded, so nothing waits on them.
        m_queue.clear();
    }
    m_changed.notify_all();
}
