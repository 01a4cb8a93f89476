#pragma once
// Operations 22 and 23: reduce noise (and hum) in a range, and learn a noise profile from a range.
// Reducing is one rewrite of the range (one undo step); frames outside it are copied unchanged.
// Learning only reads: the profile is kept with the document (Twavefile::NoiseProfile).
class Twavefile;

class NoiseOperations {
public:
    // Worker thread. Doc.NoiseProfile := the profile of frames RangeStart … RangeStop
    // (half-open).
    // Fails with the reason when the range is shorter than one analysis window (naming the
    // minimum) or is digital silence.
    static void Learn(Twavefile &Doc);
    // Worker thread. The range through TNoiseReducer with the document's TNoiseReductionSettings parameters (the learnt profile
    // unless Automatic: refused when it was learnt at another rate or channel count). Channels
    // run on their own threads (as many at once as there are cores); each channel's result is the
    // one a single thread gives. A range of digital silence is left as it is, and Doc.Note says
    // so. Progress 0 … 100; cancellable.
    static void Reduce(Twavefile &Doc);
};
