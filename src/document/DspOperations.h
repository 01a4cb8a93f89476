#pragma once
// DspOperations: the equalizer, the high- and low-pass filters, the compressor and the true-peak
// limiter as operations on the document. Each is one rewrite of the range (one undo step) with
// progress and Cancel, for both store kinds: the range is read as floats, run through the effect's
// kernel and written back in the store's kind (a 16-bit store's result rounded and clipped; the
// clipped samples counted and said in the document's Note).
#include "dsp/AudioEffect.h"
#include "dsp/Compressor.h"
#include "dsp/Equalizer.h"
#include "dsp/PassFilter.h"
#include "dsp/TruePeakLimiter.h"

#include <cstdint>
#include <functional>
#include <memory>

class TLargeFile;
class Twavefile;

class DspOperations {
public:
    // GUI thread: start the effect on frames Start … Stop (half-open) of Doc; nothing while Busy.
    // Settings the document's rate refuses make the operation fail with their problem() text.
    static void Equalize(Twavefile &Doc, const EqualizerSettings &Settings, int64_t Start,
                         int64_t Stop);
    static void Filter(Twavefile &Doc, const PassFilterSettings &Settings, int64_t Start,
                       int64_t Stop);
    static void Compress(Twavefile &Doc, const CompressorSettings &Settings, int64_t Start,
                         int64_t Stop);
    static void Limit(Twavefile &Doc, const LimiterSettings &Settings, int64_t Start, int64_t Stop);

    // A kernel for Channels interleaved channels.
    using KernelMaker = std::function<std::unique_ptr<AudioEffect>(int Channels)>;
    struct Pass {
        KernelMaker Make;
        // The kernel treats each channel alone: one mono kernel per channel, the channels shared
        // among the cores (the result is the same whatever the number of threads).
        bool PerChannel = false;
        double Gain = 1.0;           // applied to the samples before the kernel
        int ProgressFrom = 0;        // the pass moves Progress from … to
        int ProgressTo = 100;
        // Called with each kernel once the pass is through (may be empty).
        std::function<void(const AudioEffect &Kernel)> Done;
    };
    // Worker thread. Writes frames [Start, Stop) of Out from the same frames of Doc's store
    // through the pass (a kernel's look-ahead flushed with silence after Stop). Returns the number
    // of samples clipped into a 16-bit store. Throws on cancel and the stores' errors.
    static int64_t run(Twavefile &Doc, TLargeFile &Out, int64_t Start, int64_t Stop,
                       const Pass &Job);
    // Worker thread: the whole rewrite of the document's range through Pass, one undo step; the
    // clipped samples said in Doc.Note.
    static void rewrite(Twavefile &Doc, const Pass &Job);
    // "N samples were clipped to the 16-bit range." ('' for none).
    static QString clippedText(int64_t Clipped);
};
