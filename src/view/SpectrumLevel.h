#pragma once
// TSpectrumLevel: what one entry of the spectrogram's cache holds at a zoom level, and which
// entries a pixel column is drawn from. Pure arithmetic; no window.
//
// Zoomed out (a column covers at least half a window), entry k covers the frames
// [floor(k Step), floor((k + 1) Step)) with Step = frames per column, and holds for each bin
// the strongest value of the frames (hop = half a window) centred in it, so a click or a short
// whistle never falls between columns. Zoomed in, entry k is the one frame centred at k Step
// with Step = a quarter window (three quarters overlap), and a column's value is interpolated
// between the two entries around its centre.
#include <cstdint>
#include <tuple>

struct TSpectrumLevel {
    int WindowSize = 2048;   // frames per FFT, a power of two 256 .. 8192
    double Step = 512;       // frames per entry
    bool Strongest = false;  // entries are column maxima (zoomed out), else single frames

    // The level for columns of FramesPerColumn (> 0) frames.
    static TSpectrumLevel ForColumns(int WindowSize, double FramesPerColumn);
    // Hop between the frames an entry takes its maximum over.
    int Hop() const { return WindowSize / 2; }

    // Where column X of a view starting at ViewStart with FramesPerColumn draws from: entry
    // First, and when interpolating (zoomed in) entry First + 1 with weight Weight (0 .. 1).
    void ColumnEntries(int64_t ViewStart, double FramesPerColumn, int X, int64_t &First,
                       float &Weight) const;

    bool operator<(const TSpectrumLevel &Other) const
    {
        return std::tie(WindowSize, Step, Strongest)
               < std::tie(Other.WindowSize, Other.Step, Other.Strongest);
    }
    bool operator==(const TSpectrumLevel &Other) const
    {
        return WindowSize == Other.WindowSize && Step == Other.Step && Strongest == Other.Strongest;
    }
};
