#pragma once
// TMarkerLayout: where the document's markers and regions go in the waveform view, worked out
// without a window: the columns of their edges, the span of each region and a name tag for each
// one that has room. Tags sit in one row under the ruler, in the order of their items; a name
// longer than the room up to the next tag (or a region's end) is shortened with an ellipsis,
// and one without room for even that is left out, so tags never overlap. Also the hit tests of
// the mouse (an edge within a few columns, the region under a column) and the snapping of a
// dragged edge.
//
// Columns are wave-area pixels (0 .. WaveWidth - 1); an edge outside the window lies left of 0
// or at or beyond WaveWidth. Indexes are those of the TMarkerList laid out.
#include "core/MarkerList.h"

#include <QFont>
#include <QRect>
#include <QString>
#include <cstdint>
#include <vector>

class TWaveViewModel;

struct TMarkerShape {
    qsizetype Index = 0;  // into the list
    bool Region = false;
    int X1 = 0;           // column of the start
    int X2 = 0;           // column of the end (a marker: X1)
    QRect Tag;            // the name tag; empty when the name is not shown
    QString Text;         // the name as shown, shortened with "…" when it had to be
};

class TMarkerLayout {
public:
    TMarkerLayout() = default;
    // Lays out Markers over the visible window of Model, WaveWidth columns wide, with the tags'
    // row starting at TagTop and their text in Font.
    TMarkerLayout(const TMarkerList &Markers, const TWaveViewModel &Model, int WaveWidth,
                  int TagTop, const QFont &Font);

    // Every item at least partly inside the window, in list order.
    const std::vector<TMarkerShape> &Shapes() const { return m_shapes; }
    // Height of the tags' row in pixels.
    int TagHeight() const { return m_tagHeight; }

    // The edge nearest to column X within Grip columns: the item's index and 1 for its start,
    // 2 for a region's end; Index -1 when none.
    struct THit {
        qsizetype Index = -1;
        int Edge = 0;
    };
    THit EdgeAt(int X, int Grip) const;
    // The shortest region that holds column X; -1 when none.
    qsizetype RegionAt(int X) const;

    // Frame, or the target nearest to it when that lies within Grip columns at FramesPerColumn
    // frames a column.
    static int64_t Snap(int64_t Frame, const std::vector<int64_t> &Targets,
                        double FramesPerColumn, int Grip);

private:
    std::vector<TMarkerShape> m_shapes;
    int m_tagHeight = 0;
};
