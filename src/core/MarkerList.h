#pragma once
// TMarkerList: the document's markers and regions, kept sorted by start (then end, then name).
// A marker is a position (Start == End); a region is the half-open frame range [Start, End) with
// End > Start. Positions are frames and name the boundary before that frame, so they move with
// the audio through every edit: MoveThrough applies one edit to the whole list.
// A plain value: copied into each history state, so adding, renaming or deleting one is a cheap
// undo step that never touches a store. No thread of its own; guard it like the document fields.
#include <QList>
#include <QString>
#include <cstdint>

struct TMarker {
    int64_t Start = 0;
    int64_t End = 0;
    QString Name;

    bool IsRegion() const { return End > Start; }
    int64_t Length() const { return End - Start; }
    bool operator==(const TMarker &) const = default;
};

// One edit of the audio, in frames, as the markers see it.
struct TMarkerEdit {
    enum class Kind {
        Remove,   // frames [Start, Stop) deleted or cut
        Insert,   // Length frames inserted at Start (paste, insert silence)
        Reverse,  // frames [Start, Stop) reversed
    };
    Kind What = Kind::Remove;
    int64_t Start = 0;
    int64_t Stop = 0;
    int64_t Length = 0;

    static TMarkerEdit removed(int64_t start, int64_t stop) { return {Kind::Remove, start, stop, 0}; }
    static TMarkerEdit inserted(int64_t at, int64_t length) { return {Kind::Insert, at, at, length}; }
    static TMarkerEdit reversed(int64_t start, int64_t stop) { return {Kind::Reverse, start, stop, 0}; }
};

class TMarkerList {
public:
    const QList<TMarker> &Items() const { return m_items; }
    qsizetype Count() const { return m_items.size(); }
    bool IsEmpty() const { return m_items.isEmpty(); }
    const TMarker &At(qsizetype Index) const { return m_items.at(Index); }

    // Adds a marker (End <= Start: a marker at Start) or a region, keeping the order; returns its
    // index. Negative positions are taken as 0.
    qsizetype Add(TMarker Marker);
    // Adds many at once (as Add would, one after another), sorting once: O(n log n) for n items
    // in any order, where Add alone costs O(n) an item.
    void AddAll(const QList<TMarker> &Markers);
    void Remove(qsizetype Index);
    void Rename(qsizetype Index, const QString &Name);
    // Moves an item to new bounds (a marker: End ignored); returns its new index.
    qsizetype Move(qsizetype Index, int64_t Start, int64_t End);
    void Clear() { m_items.clear(); }

    // Applies one edit: a marker inside a removed range goes, a region loses what was removed
    // from it and goes when nothing is left; what follows an insert or removal shifts; a reverse
    // mirrors what lies inside it. A marker at an insert position moves with the audio after it;
    // a region ending there does not grow.
    void MoveThrough(const TMarkerEdit &Edit);
    // Drops whatever starts at or past Frames and cuts regions back to it (a document that got
    // shorter by other means, e.g. a read whose end was missing).
    void ClampTo(int64_t Frames);

    // The nearest marker or region edge strictly before / after Frame; -1 when none.
    int64_t PreviousEdge(int64_t Frame) const;
    int64_t NextEdge(int64_t Frame) const;

    bool operator==(const TMarkerList &) const = default;

private:
    void sort();
    QList<TMarker> m_items;
};
