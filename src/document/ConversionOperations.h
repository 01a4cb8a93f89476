#pragma once
// Operations 19 and 20: change the sample rate and change the channels, each a rewrite of the
// whole document into a store of the new format (one undo step; undo brings the old format
// back with the old store).
class Twavefile;

class ConversionOperations {
public:
    // Worker thread. The document at TResampleParams::Rate frames per second (libsoxr, its Quality
    // 0 … 4, quick … very high), Samples × Rate / SampleRate frames, rounded. Rates outside
    // the resampler's range are refused before anything is written; the same rate changes
    // nothing.
    static void Resample(Twavefile &Doc);
    // Worker thread. The document with TChannelParams::Count channels: any number to mono as the mean
    // of the channels, mono to stereo as two copies, 5.1 (L R C LFE Ls Rs) to stereo by the ITU
    // down-mix (L + 0.7071 C + 0.7071 Ls, likewise right; LFE left out). A 16-bit document
    // clips what passes full scale, and the document's Note says how many samples clipped and
    // offers the normalized down-mix (TChannelParams::Normalized: the same mix scaled by
    // 1 / (1 + 2 × 0.7071), which cannot clip); a float document keeps the values. Other
    // changes are refused with a message naming what is offered; the same count changes nothing.
    static void ChangeChannels(Twavefile &Doc);

    // Whether ChangeChannels takes From channels to To.
    static bool canMix(int From, int To);
    // One frame of From channels (In) as To channels (Out), as ChangeChannels mixes it
    // (Normalized: the 5.1 down-mix scaled never to pass full scale).
    static void mixFrame(const float *In, int From, float *Out, int To, bool Normalized = false);
};
