#pragma once
// TStoreSampleSource: the waveform's samples read from the document's store through its
// display window (PeekSample), so drawing never moves the window the worker and player use.
// GUI thread only, and only while the document is Ready.
#include "ColumnPeaks.h"

class TLargeFile;

class TStoreSampleSource : public TSampleSource {
public:
    explicit TStoreSampleSource(TLargeFile *Store) : m_store(Store) {}
    // A store that cannot be read (mapping failed) gives silence rather than breaking a paint.
    void ReadSamples(int64_t First, int Count, int16_t *Out) override;

private:
    TLargeFile *m_store;
};
