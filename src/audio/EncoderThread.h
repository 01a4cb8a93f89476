#pragma once
// EncoderThread: runs an encoder on a thread of its own, fed blocks of interleaved float
// samples through a short queue. The thread that reads (and resamples) the audio hands a block
// over and goes on at once, so a single-threaded encoder waits only when reading falls behind.
//
// Threads: push, spare and finish are called by one thread (the writer's caller); Encode and
// Finish run on the encoder thread, never at the same time as each other. The first exception
// Encode or Finish throws ends the encoding: push and finish rethrow it on the caller's thread.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class EncoderThread {
public:
    using Encode = std::function<void(const std::vector<float> &Block)>;
    using Finish = std::function<void()>;

    // Starts the thread. At most Depth blocks wait in the queue; push waits while it is full.
    EncoderThread(Encode EncodeBlock, Finish FinishStream, size_t Depth = 3);
    // Stops the thread without running Finish; blocks still queued are dropped.
    ~EncoderThread();
    EncoderThread(const EncoderThread &) = delete;
    EncoderThread &operator=(const EncoderThread &) = delete;

    // A block the encoder is done with (its capacity kept, size 0), or a new one: the caller
    // fills it and pushes it, so a long save does not allocate a block each time.
    std::vector<float> spare();
    // Queues Block for Encode. Throws what the encoder threw, once it failed.
    void push(std::vector<float> &&Block);
    // Ends the input: waits until every block is encoded and Finish ran; throws what the encoder
    // threw. Only the first call does anything.
    void finish();

private:
    void run();
    void rethrowFailure();

    Encode m_encode;
    Finish m_finish;
    size_t m_depth;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<float>> m_queue;
    std::vector<std::vector<float>> m_spares;
    bool m_ended = false;    // no more blocks come: Finish runs once the queue is empty
    bool m_stopped = false;  // the owner goes: end now
    bool m_done = false;     // the thread ended its work (finished, failed or stopped)
    std::exception_ptr m_failure;
    std::thread m_thread;
};
