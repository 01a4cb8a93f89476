#pragma once
// BlockPass: the sample pass of an effect. Writes output frames [First, Stop) of a new store from
// the current store a block at a time, on every available core, and scans the index blocks that
// lie wholly inside the range while their samples are still in hand, so the new state's index
// needs no second reading of the store.
//
// Runs on the document's worker thread, which takes part in the work. Cancellation is polled
// once per block; progress (when asked) moves per block and never goes back.
#include "document/WaveFile.h"

#include <cstdint>
#include <functional>

namespace BlockPass {

// Maps the Frames frames In (the block's source frames, in source order) to Out (output frames
// Frame … Frame + Frames − 1), both interleaved samples of the stores' kind (int16_t or float).
// Called on several threads at once for different blocks.
using Transform
    = std::function<void(const void *In, void *Out, int64_t Frame, uint32_t Frames)>;

struct Job {
    int64_t First = 0;  // output frames [First, Stop)
    int64_t Stop = 0;
    // Output block [a, b) takes source frames [First + Stop − b, First + Stop − a), else [a, b).
    bool Reversed = false;
    // When not 0: Progress = frames done × 100 / ProgressDivisor.
    uint64_t ProgressDivisor = 0;
};

// Runs Job from Doc.Store into Out. Index (null: none is kept) is sized for Out's Frames frames;
// it gets the entries of every index block lying wholly inside [First, Stop). Throws
// "Operation cancelled by user" (through Doc.ThrowIfCancelled) and the stores' errors, after
// every helper thread has stopped.
void run(Twavefile &Doc, TLargeFile &Out, const Job &Job, const Transform &Fn, int64_t Frames,
         TIndexData *Index);

} // namespace BlockPass
