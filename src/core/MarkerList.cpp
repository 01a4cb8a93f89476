/*
 * Keeps markers and regions ordered by (Start, End) and carries their positions through audio
 * edits. Add inserts after equal items and AddAll sorts stably, so both give equal items the same
 * order. MoveThrough maps every boundary with moveBoundary, dropping markers and regions the edit
 * destroys, then re-sorts because a reverse can reorder items.
 */
#include "core/MarkerList.h"

#include <algorithm>
#include <tuple>

namespace {

// Where the boundary before frame P lies after Edit (a removed range's inner boundaries fold
// onto its start).
int64_t moveBoundary(int64_t p, const TMarkerEdit &edit, bool isRegionEnd)
{
    // Remove [10,20): p=5 stays 5, p=25 becomes 15, p=15 folds to 10.
    switch (edit.What) {
    case TMarkerEdit::Kind::Remove:
        if (p <= edit.Start)
            return p;
        if (p >= edit.Stop)
            return p - (edit.Stop - edit.Start);
        return edit.Start;
    // Insert at 10 of 5 frames: a marker or region start at 10 moves to 15, but a region end at 10
    // stays 10, so the region does not grow.
    case TMarkerEdit::Kind::Insert:
        if (p > edit.Start || (p == edit.Start && !isRegionEnd))
            return p + edit.Length;
        return p;
    case TMarkerEdit::Kind::Reverse:
        // Reverse [10,20): p=12 becomes 18; both ends are included, so 10 and 20 swap.
        if (p >= edit.Start && p <= edit.Stop)
            return edit.Start + edit.Stop - p;
        return p;
    }
    return p;
}

bool strictlyInside(int64_t p, const TMarkerEdit &edit)
{
    // A marker exactly at a removed range's start or stop survives: the start stays and the stop
    // folds onto the start.
    return p > edit.Start && p < edit.Stop;
}

}  // namespace

void TMarkerList::sort()
{
    std::stable_sort(m_items.begin(), m_items.end(), [](const TMarker &a, const TMarker &b) {
        return std::tie(a.Start, a.End) < std::tie(b.Start, b.End);
    });
}

qsizetype TMarkerList::Add(TMarker Marker)
{
    Marker.Start = std::max<int64_t>(Marker.Start, 0);
    Marker.End = std::max(Marker.End, Marker.Start);
    // upper_bound places the new item after any equal ones, matching the stable sort in AddAll.
    const auto at = std::upper_bound(m_items.begin(), m_items.end(), Marker,
                                     [](const TMarker &a, const TMarker &b) {
                                         return std::tie(a.Start, a.End) < std::tie(b.Start, b.End);
                                     });
    const qsizetype index = at - m_items.begin();
    m_items.insert(index, std::move(Marker));
    return index;
}

void TMarkerList::AddAll(const QList<TMarker> &Markers)
{
    m_items.reserve(m_items.size() + Markers.size());
    for (TMarker marker : Markers) {
        marker.Start = std::max<int64_t>(marker.Start, 0);
        marker.End = std::max(marker.End, marker.Start);
        m_items.append(std::move(marker));
    }
    sort();  // stable: equal items keep the order Add would give them
}

void TMarkerList::Remove(qsizetype Index)
{
    if (Index >= 0 && Index < m_items.size())
        m_items.removeAt(Index);
}

void TMarkerList::Rename(qsizetype Index, const QString &Name)
{
    if (Index >= 0 && Index < m_items.size())
        m_items[Index].Name = Name;
}

qsizetype TMarkerList::Move(qsizetype Index, int64_t Start, int64_t End)
{
    if (Index < 0 || Index >= m_items.size())
        return -1;
    TMarker moved = m_items.takeAt(Index);
    const bool region = moved.IsRegion();
    moved.Start = std::max<int64_t>(Start, 0);
    // A region keeps at least one frame, so moving it never turns it into a marker.
    moved.End = region ? std::max(End, moved.Start + 1) : moved.Start;
    return Add(std::move(moved));
}

void TMarkerList::MoveThrough(const TMarkerEdit &Edit)
{
    // Empty ranges and inserts of no frames leave the list untouched.
    if (Edit.What != TMarkerEdit::Kind::Insert && Edit.Stop <= Edit.Start)
        return;
    if (Edit.What == TMarkerEdit::Kind::Insert && Edit.Length <= 0)
        return;
    QList<TMarker> moved;
    moved.reserve(m_items.size());
    for (TMarker item : std::as_const(m_items)) {
        if (!item.IsRegion()) {
            if (Edit.What == TMarkerEdit::Kind::Remove && strictlyInside(item.Start, Edit))
                continue;
            item.Start = item.End = moveBoundary(item.Start, Edit, false);
        } else {
            const int64_t a = moveBoundary(item.Start, Edit, false);
            const int64_t b = moveBoundary(item.End, Edit, true);
            // A reverse can swap the mapped ends: region [12,15) in reverse [10,20) maps to 18 and
            // 15, giving [15,18).
            item.Start = std::min(a, b);
            item.End = std::max(a, b);
            // A region fully inside a removed range folds both ends onto its start and is dropped.
            if (item.End == item.Start)
                continue;
        }
        moved.append(std::move(item));
    }
    m_items = std::move(moved);
    sort();
}

void TMarkerList::ClampTo(int64_t Frames)
{
    QList<TMarker> kept;
    for (TMarker item : std::as_const(m_items)) {
        // A marker at Frames names the end boundary and is kept; a region starting there would be
        // empty and is dropped.
        if (item.IsRegion() ? item.Start >= Frames : item.Start > Frames)
            continue;
        item.End = std::min(item.End, Frames);
        kept.append(std::move(item));
    }
    m_items = std::move(kept);
}

int64_t TMarkerList::PreviousEdge(int64_t Frame) const
{
    // -1 doubles as the "none" result.
    int64_t best = -1;
    for (const TMarker &item : m_items)
        for (const int64_t edge : {item.Start, item.End})
            if (edge < Frame && edge > best)
                best = edge;
    return best;
}

int64_t TMarkerList::NextEdge(int64_t Frame) const
{
    int64_t best = -1;
    for (const TMarker &item : m_items)
        for (const int64_t edge : {item.Start, item.End})
            if (edge > Frame && (best < 0 || edge < best))
                best = edge;
    return best;
}
