#pragma once
// TPreviewRender: how a dialog's current settings turn the frames a preview plays into what is
// heard, block by block into a TPreviewBuffer (so playing starts with the first block), on a
// thread of the preview's own. The same kernels as the document's operations, fed the same way,
// so a preview sounds exactly like the result.
#include "document/DspOperations.h"
#include "dsp/NoiseProfile.h"
#include "dsp/NoiseReducer.h"
#include "dsp/TimeStretcher.h"

#include <cstdint>
#include <functional>
#include <vector>

class TPreviewBuffer;

// The frames a preview starts from: a copy, so the document is never touched.
struct TPreviewSource {
    std::vector<float> Samples;  // interleaved
    int Channels = 1;
    uint32_t Rate = 0;
    int64_t Frames = 0;
};

struct TPreviewRender {
    // The frames of the output for Frames input frames.
    std::function<int64_t(int64_t Frames)> Length = [](int64_t Frames) { return Frames; };
    // Preview thread: appends the output to Out, stopping early once Out.Cancelled(). Throws
    // EngineError with the user's message.
    std::function<void(const TPreviewSource &In, TPreviewBuffer &Out)> Run;

    // A document effect's kernel (one per channel when PerChannel), after Gain.
    static TPreviewRender kernel(DspOperations::KernelMaker Make, bool PerChannel,
                                 double Gain = 1.0);
    // Noise reduction; Profile (copied) when Settings are not automatic. Settings.Residue gives
    // what is removed.
    static TPreviewRender noise(const TNoiseReductionSettings &Settings,
                                const TNoiseProfile &Profile);
    // Tempo and pitch through the stretcher.
    static TPreviewRender stretch(const TStretchSettings &Settings);
    // Speed: pitch and tempo together (a resample).
    static TPreviewRender speed(double Ratio);
    // A plain gain (loudness without limiting).
    static TPreviewRender gain(double Gain);
    // Amplify by Percent with the document's own arithmetic: a 16-bit document's samples scaled
    // and truncated as its operation does them (Integer), a float one's scaled.
    static TPreviewRender amplify(uint32_t Percent, bool Integer);
};
