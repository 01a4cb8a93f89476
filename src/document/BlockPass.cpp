/*
 * Runs an effect's transform over an output range in parallel. The calling thread and up to three
 * helpers pull block numbers from a shared counter. Each block is read from the document's store,
 * transformed, has its whole index blocks scanned and is written to the new store. The caller
 * joins every helper before rethrowing the first error or reporting a cancel.
 */
#include "document/BlockPass.h"

#include "core/IndexScan.h"
#include "core/LargeFile.h"
#include "core/StoreFrames.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Frames per block (a multiple of the index block): 256 KiB of stereo, few system calls and
// still in the second-level cache.
constexpr uint32_t BlockFrames = 128 * IndexBlockFrames;
constexpr unsigned MaxThreads = 4;

struct Shared {
    std::atomic<uint64_t> nextBlock{0};
    std::atomic<uint64_t> framesDone{0};
    std::atomic<bool> stop{false};
    std::mutex errorMutex;
    std::exception_ptr error;
};

// Only raises Progress, so a thread finishing an earlier block late cannot move it back. A failed
// exchange reloads current, and the loop retries while current is still lower.
void raiseProgress(std::atomic<int> &Progress, int Value)
{
    int current = Progress.load();
    while (current < Value && !Progress.compare_exchange_weak(current, Value)) {
    }
}

void work(Twavefile &Doc, TLargeFile &Out, const BlockPass::Job &Job,
          const BlockPass::Transform &Fn, int64_t Frames, TIndexData *Index, Shared &S)
{
    const int channels = Doc.Channels;
    const TStoreKind kind = Out.Kind();
    const int sampleBytes = kind.bytes();
    // Blocks are aligned to multiples of BlockFrames counted from frame 0, keeping inner edges on
    // index block edges. With First = 1.5 × BlockFrames, base = BlockFrames and block 0 covers
    // [First, 2 × BlockFrames).
    const int64_t base = Job.First / BlockFrames * BlockFrames;
    const uint64_t blocks = uint64_t(Job.Stop - base + BlockFrames - 1) / BlockFrames;
    // Floats: room and alignment for samples of either kind.
    std::vector<float> in(size_t(BlockFrames) * channels);
    std::vector<float> out(in.size());
    const TStoreFrames samples(*Doc.Store, channels);
    try {
        // The post-increment gives each block number to exactly one thread. A stop set elsewhere
        // ends this loop after its current block.
        for (uint64_t k = S.nextBlock++; k < blocks && !S.stop; k = S.nextBlock++) {
            if (Doc.CancelRequested.load(std::memory_order_relaxed)) {
                S.stop = true;
                break;
            }
            const int64_t a = std::max<int64_t>(Job.First, base + int64_t(k) * BlockFrames);
            const int64_t b = std::min<int64_t>(Job.Stop, base + int64_t(k + 1) * BlockFrames);
            const uint32_t n = uint32_t(b - a);
            // Reversed mirrors the block within [First, Stop): with First 0 and Stop 10, output
            // [8, 10) reads source [0, 2).
            const int64_t source = Job.Reversed ? Job.First + Job.Stop - b : a;
            const size_t count = size_t(n) * channels;
            samples.Read(source, n, in.data());
            Fn(in.data(), out.data(), a, n);
            if (Index) {
                // Index blocks wholly inside [a, b): inner block edges are aligned to them.
                for (uint64_t i = (uint64_t(a) + IndexBlockFrames - 1) / IndexBlockFrames;; ++i) {
                    const uint64_t start = i * IndexBlockFrames;
                    const uint64_t end = std::min<uint64_t>(start + IndexBlockFrames, uint64_t(Frames));
                    if (start >= uint64_t(b) || end > uint64_t(b))
                        break;
                    IndexScan::scanBlock(kind,
                                         reinterpret_cast<const char *>(out.data())
                                             + (start - a) * channels * sampleBytes,
                                         int(end - start), channels, &(*Index)[i * channels]);
                }
            }
            // Written at sample index a × channels; blocks are disjoint, so threads never write
            // the same samples.
            Out.WriteBlock(out.data(), a * channels, int64_t(count));
            const uint64_t done = S.framesDone += n;
            if (Job.ProgressDivisor)
                raiseProgress(Doc.Progress, int(done * 100 / Job.ProgressDivisor));
        }
    } catch (...) {
        // Only the first exception is kept, and stop makes the other threads leave after their
        // current block.
        S.stop = true;
        std::lock_guard lock(S.errorMutex);
        if (!S.error)
            S.error = std::current_exception();
    }
}

} // namespace

void BlockPass::run(Twavefile &Doc, TLargeFile &Out, const Job &Job, const Transform &Fn,
                    int64_t Frames, TIndexData *Index)
{
    if (Job.Stop <= Job.First)
        return;
    Shared shared;
    const uint64_t blocks = uint64_t(Job.Stop - Job.First) / BlockFrames + 1;
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, MaxThreads);
    // There are never more threads than blocks, and the one subtracted is the calling thread,
    // which works below.
    const unsigned helpers = unsigned(std::min<uint64_t>(cores, blocks)) - 1;
    std::vector<std::thread> threads;
    try {
        for (unsigned t = 0; t < helpers; ++t)
            threads.emplace_back(work, std::ref(Doc), std::ref(Out), std::cref(Job), std::cref(Fn),
                                 Frames, Index, std::ref(shared));
    } catch (const std::system_error &) {
        // No further thread to be had: the ones started and this one share the blocks.
    }
    work(Doc, Out, Job, Fn, Frames, Index, shared);
    for (std::thread &thread : threads)
        thread.join();
    // Every helper is joined first, so none still uses shared, Job or Fn when the error leaves.
    if (shared.error)
        std::rethrow_exception(shared.error);
    Doc.ThrowIfCancelled();
}
