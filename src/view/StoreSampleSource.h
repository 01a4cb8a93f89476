#pragma once
// TStoreSampleSource: the waveform's samples of a store on the 16-bit scale, read through
// TStoreFrames. A render asks column after column for short runs in order, so each read takes a
// run of ReadAhead samples from the file and the following columns are served from it. Made for
// one render and dropped after it (a run read earlier is never served again); GUI thread.
#include "view/ColumnPeaks.h"
#include "core/StoreFrames.h"

#include <optional>
#include <vector>

class TStoreSampleSource : public TSampleSource {
public:
    // Samples read in one go when a request lies outside the run held.
    static constexpr int ReadAhead = 32768;

    // Nothing (std::nullopt) reads as silence.
    explicit TStoreSampleSource(std::optional<TStoreFrames> Frames);
    // A store that cannot be read gives silence rather than breaking a paint.
    void ReadSamples(int64_t First, int Count, int16_t *Out) override;

private:
    std::optional<TStoreFrames> m_frames;
    std::vector<int16_t> m_run;  // samples m_runFirst … m_runFirst + m_run.size() - 1
    int64_t m_runFirst = 0;
};
