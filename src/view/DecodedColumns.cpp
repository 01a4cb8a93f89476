/*
 * Marks each wave column as decoded or not by the frames TColumnPeaks would read for it, then
 * turns the marks into runs of undecoded columns for hatching.
 */
#include "view/DecodedColumns.h"

#include "core/PeakIndex.h"

#include <algorithm>

std::vector<bool> TDecodedColumns::Of(const TWaveViewModel &Model, int WaveWidth,
                                      const std::vector<std::pair<int64_t, int64_t>> &Decoded,
                                      double IndexFrames)
{
    std::vector<bool> columns(size_t(std::max(WaveWidth, 0)), false);
    if (WaveWidth <= 0 || Model.ViewLength == 0)
        return columns;
    const double s = Model.FramesPerColumn(WaveWidth);
    const bool fromIndex = s >= IndexFrames;
    const int64_t block = int64_t(IndexBlockFrames);
    for (int x = 0; x < WaveWidth; ++x) {
        // The frames TColumnPeaks reads for the column.
        int64_t first = 0, end = 0;
        if (fromIndex) {
            // From the index a column reads whole blocks, from the one holding its start: with s =
            // 2.5 blocks starting in block 4, the end is (4 + 2 + 1) blocks, covering blocks 4, 5
            // and 6.
            const int64_t b0 = int64_t((x * s + Model.ViewStart) / double(block));
            first = b0 * block;
            end = (b0 + int64_t(s / double(block)) + 1) * block;
        } else {
            first = int64_t(Model.ViewStart) + int64_t(x * s);
            // From the samples a column reads int(s) + 1 frames from its start.
            end = first + std::max<int64_t>(int64_t(s), 0) + 1;
        }
        for (const auto &[from, to] : Decoded) {
            // Index columns need only overlap a decoded range; sample columns must lie wholly
            // inside one range.
            const bool decoded = fromIndex ? from < end && first < to : from <= first && end <= to;
            if (decoded) {
                columns[size_t(x)] = true;
                break;
            }
        }
    }
    return columns;
}

std::vector<std::pair<int, int>> TDecodedColumns::Gaps(const std::vector<bool> &Columns)
{
    std::vector<std::pair<int, int>> gaps;
    const int count = int(Columns.size());
    for (int x = 0; x < count;) {
        if (Columns[size_t(x)]) {
            ++x;
            continue;
        }
        const int start = x;
        // Each run ends at the next decoded column or at the end; all-decoded input gives no gaps.
        while (x < count && !Columns[size_t(x)])
            ++x;
        gaps.emplace_back(start, x);
    }
    return gaps;
}
