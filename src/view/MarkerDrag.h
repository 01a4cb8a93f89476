#pragma once
// TMarkerDrag: one mouse drag of a marker or of a region's edge in the waveform view, without a
// window: the list as the drag shows it, the dragged item's index as it moves through the sorted
// list, and the snapping of the edge to the cursor and to the other items' edges. A region's
// edge stops one frame before the other edge. Frames are 64-bit; the document is not touched
// until the view hands Markers() to it at the release.
#include "core/MarkerList.h"

#include <cstdint>
#include <vector>

class TMarkerDrag {
public:
    bool Active() const { return m_active; }
    // The drag moved the edge at least once (a press and release in place is a click).
    bool Moved() const { return m_moved; }
    // Column where the button went down.
    int DownX() const { return m_downX; }
    // The list as the drag shows it.
    const TMarkerList &Markers() const { return m_markers; }
    qsizetype Index() const { return m_index; }

    // Starts dragging edge Edge (1 start, 2 a region's end) of item Index of Markers, pressed at
    // column X. The cursor at Cursor is a snapping target.
    void Begin(const TMarkerList &Markers, qsizetype Index, int Edge, int X, int64_t Cursor);
    // Puts the edge at Frame, or at a target within Grip columns at FramesPerColumn frames a
    // column, held inside 0 .. Samples. True when the list changed.
    bool MoveTo(int64_t Frame, double FramesPerColumn, int Grip, int64_t Samples);
    // Ends the drag; Markers() stays as it was left.
    void End() { m_active = false; }

private:
    TMarkerList m_markers;
    std::vector<int64_t> m_targets;
    qsizetype m_index = -1;
    int m_edge = 0;
    int m_downX = 0;
    bool m_active = false;
    bool m_moved = false;
};
