/*
 * Drags an edge over a private copy of the marker list. Begin fixes the item, the edge and the
 * snap targets; MoveTo then works only while the drag is active.
 */
#include "view/MarkerDrag.h"

#include "view/MarkerLayout.h"

#include <algorithm>

void TMarkerDrag::Begin(const TMarkerList &Markers, qsizetype Index, int Edge, int X,
                        int64_t Cursor)
{
    m_markers = Markers;
    m_index = Index;
    m_edge = Edge;
    m_downX = X;
    m_active = Index >= 0 && Index < Markers.Count();
    m_moved = false;
    // The snap targets are the cursor and every other item's edges, never the dragged item's own.
    m_targets = {Cursor};
    for (qsizetype i = 0; i < Markers.Count(); ++i) {
        if (i == Index)
            continue;
        m_targets.push_back(Markers.At(i).Start);
        if (Markers.At(i).IsRegion())
            m_targets.push_back(Markers.At(i).End);
    }
}

bool TMarkerDrag::MoveTo(int64_t Frame, double FramesPerColumn, int Grip, int64_t Samples)
{
    if (!m_active)
        return false;
    const TMarker item = m_markers.At(m_index);
    int64_t frame = std::clamp<int64_t>(TMarkerLayout::Snap(Frame, m_targets, FramesPerColumn, Grip),
                                        0, std::max<int64_t>(Samples, 0));
    int64_t start = item.Start, end = item.End;
    // A plain marker moves whole; a region's start stays at least one frame below its end, and its
    // end at least one above its start.
    if (!item.IsRegion())
        start = end = frame;
    else if (m_edge == 1)
        start = std::min(frame, item.End - 1);
    else
        end = std::max(frame, item.Start + 1);
    // An unchanged position reports no change, so the caller has nothing to redraw.
    if (start == item.Start && end == item.End)
        return false;
    // The index returned by Move is kept, so later moves still address the dragged item.
    m_index = m_markers.Move(m_index, start, end);
    m_moved = true;
    return true;
}
