#pragma once
// AudioEffect: a kernel that changes a stream of interleaved float frames block by block, keeping
// its state between blocks, so any split of a stream into blocks gives the same samples.
#include <cstdint>

class AudioEffect {
public:
    virtual ~AudioEffect() = default;
    // Changes Frames frames of the effect's channel count in place (interleaved, full scale ±1).
    // Output frame i belongs to input frame i − latency(): an effect that looks ahead gives its
    // first latency() frames before the stream's first frame (silence to drop).
    virtual void process(float *Samples, uint32_t Frames) = 0;
    // Frames the output lags behind the input (0 for filters).
    virtual uint32_t latency() const { return 0; }
};
