#pragma once
// TStoreSampleSource: the waveform's samples read from the document's store through its
// display window (PeekSample), so drawing never moves the window the worker and player use.
// GUI thread only, and only while the document is Ready (but for ReadFloatFrames).
#include "view/ColumnPeaks.h"

class TLargeFile;

class TStoreSampleSource : public TSampleSource {
public:
    explicit TStoreSampleSource(TLargeFile *Store) : m_store(Store) {}
    // A store that cannot be read (mapping failed) gives silence rather than breaking a paint.
    void ReadSamples(int64_t First, int Count, int16_t *Out) override;

    // Frames First .. First + Count - 1 of the first Channels (<= 8) channels of a store of
    // StoreChannels channels and Frames frames, as floats (full scale 1.0), channel after channel
    // (Out[c * Count + i]); frames outside the store read as 0. Any thread: reads through Fd with
    // pread, as a store's sample bytes never change once it is a state of the document. A read
    // that fails gives silence.
    static void ReadFloatFrames(int Fd, int StoreChannels, int64_t Frames, int Channels,
                                int64_t First, int Count, float *Out);

private:
    TLargeFile *m_store;
};
