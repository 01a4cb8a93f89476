#pragma once
// The document's operations by name. The numbers are the operation codes the worker and the
// tests have always used; they stay fixed so a code seen in a log or a test means one thing.
#include <cstdint>

enum class TOperation : int32_t {
    None = 0,
    BuildIndex = 1,
    Open = 2,
    SaveMp3 = 3,
    SaveWav = 4,  // and the other formats picked by the target's extension (FLAC, Opus, Vorbis)
    SaveAiff = 5,
    Cut = 6,
    Copy = 7,
    Paste = 8,
    Delete = 9,
    InsertSilence = 10,
    Normalize = 11,
    FadeIn = 12,
    FadeOut = 13,
    Reverse = 14,
    Invert = 15,
    Amplify = 16,
    MeasureLoudness = 17,
    NormalizeLoudness = 18,
    Resample = 19,
    ChangeChannels = 20,
    ExportRegions = 21,
    ChangeTempo = 22,
    ChangeSpeed = 23,
    RunEffect = 24,
    ReduceNoise = 25,
    LearnNoiseProfile = 26,
};

// The last code; a code outside 1 … LastOperation starts nothing.
constexpr TOperation LastOperation = TOperation::LearnNoiseProfile;

// Operations 3, 4 and 5 write a file from the document.
constexpr bool isSave(TOperation Operation)
{
    return Operation == TOperation::SaveMp3 || Operation == TOperation::SaveWav
        || Operation == TOperation::SaveAiff;
}
