#pragma once
// LoudnessMeter: loudness, loudness range, momentary and short-term maxima, true peak and sample
// peak of a stretch of interleaved audio, measured with libebur128 (BS.1770-4, EBU Tech 3341 /
// 3342). The one place the program talks to libebur128.
//
// The loudness range follows EBU Tech 3342 with short-term values every 100 ms.
//
// The work is split across threads as libebur128 allows it without changing a figure: the
// loudness (all channels, one state, in 100 ms steps) is one task; the true peak is measured per
// channel and per part of the time line, each part's over-sampling filter first fed the frames
// just before it, so every part sees exactly the history a single pass would; the maxima of the
// parts are the maximum of a single pass.
#include "audio/LoudnessFigures.h"

#include <cstdint>
#include <functional>

class LoudnessMeter {
public:
    // Copies Frames frames starting at frame First (0 = the measured range's start) into Out as
    // interleaved floats, full scale ±1 (Frames × Channels values). Called on several threads at
    // once, for different or overlapping frames.
    using FrameReader = std::function<void(int64_t First, uint32_t Frames, float *Out)>;

    struct Job {
        // 1 … 8, weighted as the layout each count stands for (5.1: L R C LFE Ls Rs)
        int Channels = 0;
        uint32_t Rate = 0;     // frames per second
        int64_t Frames = 0;    // length of the measured range
        FrameReader Read;
        // Polled between blocks on every thread; when it turns true the measurement stops and
        // its figures are incomplete (the caller reports the cancellation).
        std::function<bool()> Cancelled;
        // Percent done, 0 … 100, rising; called on any of the threads (may be empty).
        std::function<void(int Percent)> Progress;
        unsigned Threads = 0;  // 0: one per core
        // Blocks whose samples cannot reach the largest true peak found so far, whatever the
        // over-sampling makes of them, are not over-sampled (the figures stay the same).
        bool SkipQuietBlocks = true;
    };

    // Throws EngineError when libebur128 refuses the format or fails, after every thread ended.
    static LoudnessFigures measure(const Job &Job);
};
