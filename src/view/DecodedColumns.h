#pragma once
// TDecodedColumns: which pixel columns of the wave area show decoded audio while a document is
// still being opened. Pure (frames in, columns out), so it is tested without a window.
#include "view/WaveViewModel.h"

#include <cstdint>
#include <utility>
#include <vector>

class TDecodedColumns {
public:
    // Decoded: half-open frame ranges [first, end). Each column is judged by the frames
    // TColumnPeaks reads for it: a column drawn from the peak index (FramesPerColumn >=
    // IndexFrames) counts as decoded when any of its index blocks is, since its line then shows
    // the extremes of those blocks; a column drawn from the samples only when all of its frames
    // are (it would otherwise show samples not yet written).
    static std::vector<bool> Of(const TWaveViewModel &Model, int WaveWidth,
                                const std::vector<std::pair<int64_t, int64_t>> &Decoded,
                                double IndexFrames);
    // The runs of columns that are not decoded, as [first, end) column pairs.
    static std::vector<std::pair<int, int>> Gaps(const std::vector<bool> &Columns);
};
