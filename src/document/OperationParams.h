#pragma once
// What an operation works with beyond the frame range: one struct per operation, set by its
// entry point and read by its routine (Twavefile::ParamsOf). A new operation adds a struct here
// and an entry point, not fields of the document.
#include "document/ExportOperation.h"
#include "dsp/NoiseReducer.h"
#include "dsp/TimeStretcher.h"

#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

class Twavefile;

// Operation 18: frames brought to Target LUFS, the true peak at or below Ceiling dBTP.
struct TLoudnessParams {
    double Target = -16.0;
    double Ceiling = -1.0;
};

// Operation 19: the document at Rate frames per second; Quality 0 … 4, quick … very high.
struct TResampleParams {
    uint32_t Rate = 0;
    int32_t Quality = 4;
};

// Operation 20: the document with Count channels; Normalized: a down-mix scaled never to clip.
struct TChannelParams {
    int32_t Count = 0;
    bool Normalized = false;
};

// Operation 21: the files to write.
struct TExportParams {
    std::vector<TExportPiece> Pieces;
};

// Operation 23: played Ratio times as fast, pitch with it.
struct TSpeedParams {
    double Ratio = 1.0;
};

// Operation 24: an effect's rewrite of the range (DspOperations' routines and the like).
struct TEffectParams {
    std::function<void(Twavefile &)> Routine;
};

// Operation 22 takes TStretchSettings, operation 25 TNoiseReductionSettings as they are.
using TOperationParams = std::variant<std::monostate, TLoudnessParams, TResampleParams, TChannelParams,
                                      TExportParams, TStretchSettings, TSpeedParams,
                                      TEffectParams, TNoiseReductionSettings>;
