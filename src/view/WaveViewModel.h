#pragma once
// TWaveViewModel: the visible window of frames, the cursor and the selection of the waveform
// view, with the column <-> frame mapping and the zoom and scroll rules. No window needed.
//
// Frames are 64-bit (documents of many hours pass 2^32 frames); columns are pixels of the wave area (0 .. WaveWidth - 1).
// Invariant after NormalizeView(L): L > 0 gives 0 <= ViewStart < ViewEnd <= L and
// ViewLength = ViewEnd - ViewStart >= 1; L = 0 gives all three 0.
#include <cstdint>

// Narrowest visible window in frames; zooming in stops there.
constexpr int64_t MinViewFrames = 50;

class TWaveViewModel {
public:
    // The visible window, in frames; ViewEnd is the frame after it.
    int64_t ViewLength = 0;
    int64_t ViewStart = 0;
    int64_t ViewEnd = 0;
    // The cursor in frames and in milliseconds (kept equal to the ms of Position).
    int64_t Position = 0;
    uint32_t PositionMs = 0;
    // The selection, SelStart <= SelStop, frames; drawn and active only while Selected.
    int64_t SelStart = 0;
    int64_t SelStop = 0;
    bool Selected = false;

    // The frames an operation of the window works on: the selection when a non-empty one is
    // made, else the whole document of Samples frames. Half-open [Start, Stop).
    struct TWorkRange {
        int64_t Start = 0;
        int64_t Stop = 0;
        bool Selected = false;
    };
    TWorkRange WorkRange(int64_t Samples) const
    {
        if (Selected && SelStop > SelStart)
            return {SelStart, SelStop, true};
        return {0, Samples, false};
    }

    // The cursor and the selection held inside a document of Samples frames (a selection left
    // without width is dropped); true when either had to move.
    bool KeepWithin(int64_t Samples);
    // What playing starts with: the selection, or from the cursor to the end (nothing from a
    // cursor beyond the end) of a document of Samples frames, as its first frame and length.
    TWorkRange PlayRange(int64_t Samples) const
    {
        if (Selected)
            return {SelStart, SelStop, true};
        return {Position, Position < Samples ? Samples : Position, false};
    }

    // Clamps the window into a document of Samples frames; an empty window becomes the whole.
    void NormalizeView(int64_t Samples);
    // Narrows the window by 1.5 (never below MinViewFrames) around the cursor. False when the
    // window already is that narrow.
    bool ZoomInWindow(int64_t Samples);
    // Widens the window by 1.5 (never beyond Samples) around the cursor. False when the whole
    // document is already visible.
    bool ZoomOutWindow(int64_t Samples);
    // Shows the whole document.
    void ShowWhole(int64_t Samples);
    // Moves the window to start at Start, keeping its length where the document allows: a start
    // too near the end shows the last full window instead (the zoom never changes).
    void ScrollWindow(int64_t Start, int64_t Samples);
    // Narrows (Factor < 1) or widens (Factor > 1) the window by Factor about Frame, which stays
    // at the same fraction of the window (the column under the mouse keeps its frame), within
    // MinViewFrames .. Samples. False when the window's length cannot change that way.
    bool ZoomAbout(int64_t Frame, double Factor, int64_t Samples);
    // Centres the window on the cursor as far as the document's ends allow, then normalizes.
    void Recentre(int64_t Samples);

    // Frames per column as a double; 0 when WaveWidth <= 0.
    double FramesPerColumn(int WaveWidth) const;
    // Column of a frame: negative left of the window, >= WaveWidth right of it; 0 when the window
    // is empty or WaveWidth <= 0.
    int64_t FrameToColumn(int64_t Frame, int WaveWidth) const;
    // Frame under a column (the column is not limited here).
    int64_t ColumnToFrame(int X, int WaveWidth) const;
    // Columns [X1, X2) of the selection clipped to the wave area, as a full render draws it.
    // False when nothing of it is to be drawn (not Selected, outside the window, or no width).
    bool SelectionColumns(int WaveWidth, int &X1, int &X2) const;
    // The same span as a drag draws it (the cursor mapping, no check of Selected); False when
    // the window is empty or the span has no width.
    bool DragColumns(int WaveWidth, int &X1, int &X2) const;
    // Scroll bar single step: ViewLength / 50, at least 1.
    int SmallStep() const;
};
