/*
 * Picks a zoom level's mode and step, and maps a view column to its cache entries.
 */
#include "view/SpectrumLevel.h"

#include <cmath>

TSpectrumLevel TSpectrumLevel::ForColumns(int WindowSize, double FramesPerColumn)
{
    TSpectrumLevel level;
    level.WindowSize = WindowSize;
    level.Strongest = FramesPerColumn >= WindowSize / 2;
    level.Step = level.Strongest ? FramesPerColumn : WindowSize / 4;
    return level;
}

void TSpectrumLevel::ColumnEntries(int64_t ViewStart, double FramesPerColumn, int X,
                                   int64_t &First, float &Weight) const
{
    if (Strongest) {
        First = int64_t(std::floor(double(ViewStart) / Step)) + X;
        Weight = 0;
        return;
    }
    const double centre = ViewStart + (X + 0.5) * FramesPerColumn;
    const double at = centre / Step;
    First = int64_t(std::floor(at));
    // With ViewStart 0, 100 frames per column and Step 512, column 10 centres at 1050: First is 2
    // and Weight is 0.05.
    Weight = float(at - std::floor(at));
}
