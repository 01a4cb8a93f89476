#include "view/MarkerLayout.h"

#include "view/WaveViewModel.h"

#include <QFontMetrics>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Pixels of fill around a tag's text, and the least gap between two tags.
constexpr int TagPadding = 3;
constexpr int TagGap = 2;

int column(const TWaveViewModel &Model, int64_t Frame, int WaveWidth)
{
    return int(std::clamp<int64_t>(Model.FrameToColumn(Frame, WaveWidth), -1000000, 1000000));
}

} // namespace

TMarkerLayout::TMarkerLayout(const TMarkerList &Markers, const TWaveViewModel &Model,
                             int WaveWidth, int TagTop, const QFont &Font)
{
    const QFontMetrics metrics(Font);
    m_tagHeight = metrics.height() + 2;
    if (WaveWidth <= 0 || Model.ViewLength == 0)
        return;
    for (qsizetype i = 0; i < Markers.Count(); ++i) {
        const TMarker &item = Markers.At(i);
        TMarkerShape shape;
        shape.Index = i;
        shape.Region = item.IsRegion();
        shape.X1 = column(Model, item.Start, WaveWidth);
        shape.X2 = shape.Region ? column(Model, item.End, WaveWidth) : shape.X1;
        // A region reaching into the window from the left shows; a marker must be inside it.
        if (shape.X2 < 0 || shape.X1 >= WaveWidth)
            continue;
        m_shapes.push_back(shape);
    }
    // Each tag starts at its item (a region begun left of the window at column 0) and ends
    // before the next tag's start; a region's tag stays inside the region.
    std::vector<int> starts;
    starts.reserve(m_shapes.size());
    for (const TMarkerShape &shape : m_shapes)
        starts.push_back(std::max(shape.X1, 0));
    const QString ellipsis(QChar(0x2026));
    const int least = metrics.horizontalAdvance(ellipsis) + 2 * TagPadding;
    for (size_t k = 0; k < m_shapes.size(); ++k) {
        TMarkerShape &shape = m_shapes[k];
        // The list is sorted by start, so the next tag to the right is the next item's (items
        // sharing a column leave the tag to the last of them).
        int limit = k + 1 < m_shapes.size() ? starts[k + 1] - TagGap : WaveWidth;
        if (shape.Region)
            limit = std::min(limit, shape.X2);
        const int room = limit - starts[k];
        const QString name = Markers.At(shape.Index).Name;
        if (room < least || name.isEmpty())
            continue;
        const int wanted = metrics.horizontalAdvance(name) + 2 * TagPadding;
        shape.Text = wanted <= room
                         ? name
                         : metrics.elidedText(name, Qt::ElideRight, room - 2 * TagPadding);
        if (shape.Text.isEmpty())
            continue;
        const int width = std::min(metrics.horizontalAdvance(shape.Text) + 2 * TagPadding, room);
        shape.Tag = QRect(starts[k], TagTop, width, m_tagHeight);
    }
}

TMarkerLayout::THit TMarkerLayout::EdgeAt(int X, int Grip) const
{
    THit hit;
    int best = INT_MAX;
    for (const TMarkerShape &shape : m_shapes) {
        const auto consider = [&](int x, int edge) {
            const int distance = std::abs(X - x);
            // Later items win ties: they are drawn on top.
            if (distance <= Grip && distance <= best) {
                best = distance;
                hit = {shape.Index, edge};
            }
        };
        consider(shape.X1, 1);
        if (shape.Region)
            consider(shape.X2, 2);
    }
    return hit;
}

qsizetype TMarkerLayout::RegionAt(int X) const
{
    qsizetype found = -1;
    int shortest = INT_MAX;
    for (const TMarkerShape &shape : m_shapes) {
        if (shape.Region && X >= shape.X1 && X < std::max(shape.X2, shape.X1 + 1)
            && shape.X2 - shape.X1 < shortest) {
            shortest = shape.X2 - shape.X1;
            found = shape.Index;
        }
    }
    return found;
}

int64_t TMarkerLayout::Snap(int64_t Frame, const std::vector<int64_t> &Targets,
                            double FramesPerColumn, int Grip)
{
    const double reach = FramesPerColumn * Grip;
    int64_t best = Frame;
    double distance = reach;
    for (int64_t target : Targets) {
        const double d = std::abs(double(target - Frame));
        if (d <= distance) {
            distance = d;
            best = target;
        }
    }
    return best;
}
