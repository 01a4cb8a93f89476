/*
 * Implements the window, cursor and selection arithmetic of the model. The zoom and scroll methods
 * change ViewLength or ViewStart and then restore the window invariant through NormalizeView,
 * either directly or by way of Recentre. ZoomAbout clamps its own result and ShowWhole sets the
 * window outright. The column mappings and selection spans only read this state, and KeepWithin
 * trims the cursor and the selection after the document shrinks.
 */
#include "view/WaveViewModel.h"

#include "view/ViewMath.h"

#include <algorithm>

void TWaveViewModel::NormalizeView(int64_t Samples)
{
    // Both ends are clipped to the length before they are put in order, so a window past the end
    // shrinks to zero length instead of going negative. For example, 900..1000 with Samples 800
    // becomes 800..800, and then the whole 0..800.
    const int64_t s = std::min(ViewStart, Samples);
    const int64_t e = std::min(ViewEnd, Samples);
    ViewStart = std::min(s, e);
    ViewEnd = std::max(s, e);
    ViewLength = ViewEnd - ViewStart;
    if (Samples == 0) {
        ViewStart = ViewEnd = ViewLength = 0;
    } else if (ViewLength == 0) {
        ViewStart = 0;
        ViewEnd = ViewLength = Samples;
    }
}

bool TWaveViewModel::ZoomInWindow(int64_t Samples)
{
    if (ViewLength <= MinViewFrames)
        return false;
    // The result is never narrower than MinViewFrames. For example, a 60-frame window gives 40,
    // which is raised to 50, and the next call returns false.
    ViewLength = std::max<int64_t>(ViewRound(ViewLength / 1.5L), MinViewFrames);
    Recentre(Samples);
    return true;
}

bool TWaveViewModel::ZoomOutWindow(int64_t Samples)
{
    if (ViewLength >= Samples)
        return false;
    // A zero-length window is taken as 1, since multiplying 0 would never widen it. The cap keeps
    // the result at most the whole document: 600 of 800 frames gives 900, cut to 800.
    const int64_t length = std::max<int64_t>(ViewLength, 1);
    ViewLength = std::min<int64_t>(ViewRound(length * 1.5L), Samples);
    Recentre(Samples);
    return true;
}

void TWaveViewModel::ShowWhole(int64_t Samples)
{
    ViewStart = 0;
    ViewEnd = ViewLength = Samples;
}

void TWaveViewModel::ScrollWindow(int64_t Start, int64_t Samples)
{
    // Negative starts become 0. The end is clamped only when the window fits the document: a
    // 100-frame window in 1000 frames asked to start at 950 shows 900..1000. A longer window is
    // left for NormalizeView to clip.
    Start = std::max<int64_t>(Start, 0);
    if (ViewLength > 0 && ViewLength <= Samples)
        Start = std::min(Start, Samples - ViewLength);
    ViewStart = Start;
    ViewEnd = Start + ViewLength;
    NormalizeView(Samples);
}

void TWaveViewModel::Recentre(int64_t Samples)
{
    // The centre is the cursor, pushed inward so that it stays at least half a window from either
    // end. With length 100 in 1000 frames, Position 980 gives centre 950 (window 900..1000), and
    // Position 10 gives centre 50 (window 0..100).
    const int64_t half = ViewLength / 2;
    int64_t centre = Position;
    if (half > centre)
        centre = half;
    else if (int64_t(Samples) - half < int64_t(centre))
        centre = Samples - half;
    ViewStart = centre - half;
    ViewEnd = ViewStart + ViewLength;
    NormalizeView(Samples);
}

double TWaveViewModel::FramesPerColumn(int WaveWidth) const
{
    if (WaveWidth <= 0)
        return 0.0;
    return static_cast<double>(ViewLength) / WaveWidth;
}

int64_t TWaveViewModel::FrameToColumn(int64_t Frame, int WaveWidth) const
{
    // The offset from ViewStart is scaled by WaveWidth / ViewLength. For example, ViewStart 1000,
    // length 2000 and width 500 put frame 1400 at column 100.
    if (ViewLength == 0 || WaveWidth <= 0)
        return 0;
    return ViewRound(static_cast<long double>(Frame - int64_t(ViewStart)) * WaveWidth / ViewLength);
}

int64_t TWaveViewModel::ColumnToFrame(int X, int WaveWidth) const
{
    // This is the inverse of FrameToColumn, so column 100 maps back to 1000 + 100 * 4 = 1400. The
    // rounding on each side can make a round trip differ by a frame.
    return int64_t(ViewStart) + ViewRound(static_cast<long double>(X) * FramesPerColumn(WaveWidth));
}

bool TWaveViewModel::SelectionColumns(int WaveWidth, int &X1, int &X2) const
{
    // Ends outside the window snap to 0 or WaveWidth. A selection that ends exactly at ViewStart
    // passes this test but rounds to zero width, so nothing is reported.
    if (!Selected || SelStart > ViewEnd || SelStop < ViewStart || ViewLength == 0)
        return false;
    const long double perFrame = static_cast<long double>(WaveWidth) / ViewLength;
    int64_t x1 = SelStart < ViewStart ? 0 : ViewRound((SelStart - ViewStart) * perFrame);
    int64_t x2 = SelStop > ViewEnd ? WaveWidth : ViewRound((SelStop - ViewStart) * perFrame);
    if (x1 > x2)
        std::swap(x1, x2);
    X1 = static_cast<int>(std::max<int64_t>(x1, 0));
    X2 = static_cast<int>(std::min<int64_t>(x2, WaveWidth));
    return X1 != X2;
}

bool TWaveViewModel::DragColumns(int WaveWidth, int &X1, int &X2) const
{
    if (ViewLength == 0)
        return false;
    // Unlike SelectionColumns, this ignores Selected and goes through FrameToColumn, so during a
    // drag the span lines up with the columns the cursor mapping gives.
    int64_t x1 = SelStart < ViewStart ? 0 : FrameToColumn(SelStart, WaveWidth);
    int64_t x2 = SelStop > ViewEnd ? WaveWidth : FrameToColumn(SelStop, WaveWidth);
    if (x1 > x2)
        std::swap(x1, x2);
    X1 = static_cast<int>(std::max<int64_t>(x1, 0));
    X2 = static_cast<int>(std::min<int64_t>(x2, WaveWidth));
    return X1 != X2;
}

int TWaveViewModel::SmallStep() const
{
    // For example, 1000 frames give 20 per step and windows under 100 frames give 1. The cap keeps
    // the value inside the scroll bar's int range.
    return static_cast<int>(std::clamp<int64_t>(ViewLength / 50, 1, INT32_MAX));
}

bool TWaveViewModel::ZoomAbout(int64_t Frame, double Factor, int64_t Samples)
{
    if (Samples == 0 || ViewLength == 0)
        return false;
    // The target length is held between MinViewFrames (or the whole length of a shorter document)
    // and Samples. If it rounds back to the current length, nothing changes and the result is
    // false.
    const int64_t length = std::clamp<int64_t>(ViewRound(ViewLength * static_cast<long double>(Factor)),
                                               std::min<int64_t>(MinViewFrames, Samples), Samples);
    if (length == ViewLength)
        return false;
    // The frame keeps its fraction of the window. For example, window 1000..2000 with frame 1250
    // has fraction 0.25; Factor 1.5 gives length 1500 and start 1250 - 375 = 875. The start is
    // then clamped so that the window stays inside 0..Samples.
    const int64_t frame = std::clamp(Frame, ViewStart, ViewEnd);
    const long double fraction = static_cast<long double>(frame - ViewStart) / ViewLength;
    const int64_t start = std::clamp<int64_t>(frame - ViewRound(fraction * length), 0, Samples - length);
    ViewStart = start;
    ViewLength = length;
    ViewEnd = start + length;
    return true;
}

bool TWaveViewModel::KeepWithin(int64_t Samples)
{
    // moved is computed before clamping. Only SelStop is tested, since SelStart never exceeds it.
    // A selection clipped to zero width loses Selected but keeps its bounds.
    const bool moved = Position > Samples || SelStop > Samples;
    Position = std::min(Position, Samples);
    SelStart = std::min(SelStart, Samples);
    SelStop = std::min(SelStop, Samples);
    Selected = Selected && SelStart != SelStop;
    return moved;
}
