/*
 * Paints a frame of the waveform view through a borrowed QPainter. It draws the background and
 * separators, the level scale with per-lane lines and labels, the ruler with ticks and dashed grid
 * lines, and the waveform. It also draws hatched gaps, the selection tint, the cursor, and markers
 * with region spans and name tags. Width, height, ruler height and scale width are taken at
 * construction; colours are read from the view globals at each draw. The waveform is written
 * straight into the target image per device pixel when possible. Otherwise it is drawn as
 * polylines, or as segments between single frames when zoomed in.
 */
#include "view/WaveRenderer.h"

#include "view/ColumnRaster.h"
#include "view/MarkerLayout.h"
#include "view/ViewGlobals.h"
#include "view/ViewMath.h"
#include "view/WaveViewModel.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>
#include <cmath>

namespace {
// The grid's dashes alternate the two, so they show on any background.
const QColor DashBlack(0, 0, 0);
const QColor DashWhite(255, 255, 255);
constexpr int DashLength = 3;
// Columns left free at the view's left edge: the keyboard focus frame is drawn there.
constexpr int LabelMargin = 3;
} // namespace

TWaveRenderer::TWaveRenderer(QPainter &Painter, int Width, int Height)
    : m_painter(Painter), m_width(Width), m_height(Height), m_ruler(RulerHeight),
      m_scaleWidth(ScaleWidth)
{
    // With antialiasing off, one-pixel lines stay on whole pixels, so grid, separators and cursor
    // have hard edges.
    m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void TWaveRenderer::line(int X1, int Y1, int X2, int Y2, const QColor &Color)
{
    // A width-0 pen is Qt's cosmetic pen, one device pixel wide at any transform.
    m_painter.setPen(QPen(Color, 0));
    m_painter.drawLine(X1, Y1, X2, Y2);
}

void TWaveRenderer::label(int X, int Y, const QString &Text)
{
    QFont font = m_painter.font();
    font.setPixelSize(LabelFontHeight);
    m_painter.setFont(font);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setPen(ViewTextColor);
    // The box is 1000 wide and two font heights tall, so it only anchors the label at its top left
    // and does not clip it.
    m_painter.drawText(QRect(X, Y, 1000, LabelFontHeight * 2), Qt::AlignLeft | Qt::AlignTop, Text);
}

void TWaveRenderer::dashedVerticalLine(int X, int Top, int Bottom)
{
    // Black and white dashes of DashLength alternate, and the last dash is cut at Bottom. With Top
    // 20 and Bottom 27: black 20..22, white 23..25, black 26..27.
    for (int y = Top; y <= Bottom; y += 2 * DashLength) {
        m_painter.fillRect(QRect(X, y, 1, std::min(DashLength, Bottom - y + 1)), DashBlack);
        if (y + DashLength <= Bottom)
            m_painter.fillRect(QRect(X, y + DashLength, 1, std::min(DashLength, Bottom - y - DashLength + 1)),
                               DashWhite);
    }
}

void TWaveRenderer::DrawBackground()
{
    // The whole widget gets the scale colour first; the wave area below the ruler and left of the
    // scale margin is then painted over with the background.
    m_painter.fillRect(QRect(0, 0, m_width, m_height), ViewScaleColor);
    m_painter.fillRect(QRect(0, m_ruler, WaveWidth(), m_height - m_ruler), ViewBackColor);
    line(0, m_ruler, m_width, m_ruler, ViewSeparatorColor);
    line(WaveWidth(), m_ruler, WaveWidth(), m_height, ViewSeparatorColor);
}

TLaneLayout TWaveRenderer::DrawLevelScale(int Lanes)
{
    const TLaneLayout layout(m_height, m_ruler, Lanes);
    const int off = layout.Offset();
    const QString fullScale = QStringLiteral("0 dB");
    const QString silence = QStringLiteral("-90 dB");
    // Only the first MaxLanes lanes get lines and labels.
    const int lanes = std::min(layout.Lanes(), MaxLanes);
    for (int i = 0; i < lanes; ++i) {
        const int centre = layout.Center(i);
        // Each lane gets its two full-scale lines at centre plus and minus Offset, then a boundary
        // line unless it is the last lane. Its centre line is drawn last, over the others.
        for (int y : {centre + off, centre - off})
            line(0, y, WaveWidth(), y, ViewFullScaleColor);
        if (layout.Lanes() > 1 && i < layout.Lanes() - 1) {
            const int b = layout.Boundary(i);
            line(0, b, WaveWidth(), b, ViewBoundaryColor);
        }
        line(0, centre, WaveWidth(), centre, ViewCentreColor);
    }

    // The widest label decides the font: the margin's width less the gap at its left.
    constexpr int MinLabelPixels = 6;
    const int left = WaveWidth() + 2;
    QFont font = m_painter.font();
    font.setPixelSize(std::max(LabelFontHeight, MinLabelPixels));
    // Shrinks the font one pixel at a time until "-90 dB" fits between left and the right edge,
    // but never below 6 pixels.
    while (font.pixelSize() > MinLabelPixels
           && QFontMetrics(font).horizontalAdvance(silence) > m_width - left - 1)
        font.setPixelSize(font.pixelSize() - 1);
    const int textHeight = QFontMetrics(font).height();
    m_painter.setFont(font);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    m_painter.setPen(ViewTextColor);
    m_scaleLabels.clear();
    // freeFrom is the first row not yet used by a label. A label that would overlap the one above,
    // or run past the bottom, is skipped, so crowded lanes drop labels instead of overprinting
    // them.
    int freeFrom = m_ruler;
    for (int i = 0; i < lanes; ++i) {
        const int centre = layout.Center(i);
        for (const auto &[y, text] : {std::pair{centre - off, fullScale}, std::pair{centre, silence},
                                      std::pair{centre + off, fullScale}}) {
            const QRect box(left, y - textHeight / 2, m_width - left, textHeight);
            if (box.top() < freeFrom || box.bottom() >= m_height)
                continue;
            m_painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
            m_scaleLabels.push_back(box);
            freeFrom = box.bottom() + 1;
        }
    }
    return layout;
}

void TWaveRenderer::DrawEmptyGrid()
{
    // Lines fall every tenth of the wave width, starting one step in from the left edge. Below 10
    // pixels the step is 0 and every line lands on column 0.
    const int step = WaveWidth() / 10;
    for (int k = 1; k <= 11; ++k)
        dashedVerticalLine(k * step, m_ruler, m_height);
}

void TWaveRenderer::HatchColumns(int X1, int X2)
{
    // The columns are clamped to the wave area, and an empty or inverted range draws nothing.
    X1 = std::max(X1, 0);
    X2 = std::min(X2, WaveWidth());
    if (X1 >= X2)
        return;
    const QRect area(X1, m_ruler, X2 - X1, m_height - m_ruler);
    m_painter.fillRect(area, ViewBackColor);
    // Half-way between the background and the waveform: plainly not a signal.
    QColor lines = ViewWaveColor;
    lines.setAlpha(90);
    QBrush hatch(lines, Qt::BDiagPattern);
    // The pattern anchored to the view, so the lines do not move when a gap shrinks.
    m_painter.setBrushOrigin(0, 0);
    m_painter.fillRect(area, hatch);
}

void TWaveRenderer::DrawWaveform(const TWaveViewModel &Model, const TLaneLayout &Layout,
                                 const TWaveData &Data)
{
    const int width = WaveWidth();
    // An empty view, a wave area with no width or a document with no channels draws no waveform
    // over the background.
    if (Model.ViewLength == 0 || width <= 0 || Data.Channels <= 0)
        return;
    // At most DrawnChannels lanes get a line; further channels are not drawn.
    const int drawn = std::min(Data.Channels, DrawnChannels);
    m_painter.setPen(QPen(ViewWaveColor, 0));
    m_painter.setBrush(Qt::NoBrush);

    // Each lane is one continuous line down and up through every column's two values: written
    // into the image row by row, per device pixel, where it can be.
    if (QImage *image = TColumnRaster::DirectTarget(m_painter); image && ViewWaveColor.alpha() == 255) {
        // Reached only when DirectTarget yields an image and the wave colour is opaque.
        const qreal ratio = image->devicePixelRatio();
        // The raster works in device columns: 500 logical columns at ratio 2 give 1000, each
        // covering half the frames of a logical column.
        const int columns = int(std::lround(width * ratio));
        // Taken only while a device column covers at least one frame. Otherwise control falls
        // through to the painter paths below.
        if (Model.FramesPerColumn(columns) >= 1) {
            // Rows per sample unit follow the device height; the lanes stay centred where the
            // painter draws their centre lines.
            const TLaneLayout device(int(std::lround(m_height * ratio)),
                                     int(std::lround(m_ruler * ratio)), Layout.Lanes());
            std::array<int, DrawnChannels> centre{};
            for (int c = 0; c < drawn; ++c)
                centre[c] = int(std::floor(Layout.Center(c) * ratio));
            TColumnPeaks devicePeaks(Data, Model.ViewStart, Model.FramesPerColumn(columns));
            std::vector<TColumnRaster> rasters;
            for (int c = 0; c < drawn; ++c)
                rasters.emplace_back(columns + 1, centre[c]);
            std::array<int, DrawnChannels> first{}, second{};
            for (int x = 0; x < columns; ++x) {
                devicePeaks.Column(x, first, second);
                for (int c = 0; c < drawn; ++c)
                    rasters[c].Add(device.ValueY(centre[c], first[c]),
                                   device.ValueY(centre[c], second[c]));
            }
            for (const TColumnRaster &raster : rasters)
                raster.Draw(*image, ViewWaveColor.rgba());
            // The direct path is complete, so the painter paths are skipped.
            return;
        }
    }

    // Frames per logical column; the peaks object is built for both painter paths, since the
    // zoomed-in path reads single samples through it.
    const double s = Model.FramesPerColumn(width);
    TColumnPeaks peaks(Data, Model.ViewStart, s);
    if (s >= 1) {
        std::array<QPolygon, DrawnChannels> lanes;
        for (int c = 0; c < drawn; ++c) {
            lanes[c].reserve(2 * width + 1);
            // Each polyline starts at the lane centre in column 0. The two values of column x go
            // at x + 1, so the line runs down and up inside each column.
            lanes[c] << QPoint(0, Layout.Center(c));
        }
        std::array<int, DrawnChannels> first{}, second{};
        for (int x = 0; x < width; ++x) {
            peaks.Column(x, first, second);
            for (int c = 0; c < drawn; ++c) {
                lanes[c] << QPoint(x + 1, Layout.ValueY(Layout.Center(c), first[c]))
                         << QPoint(x + 1, Layout.ValueY(Layout.Center(c), second[c]));
            }
        }
        for (int c = 0; c < drawn; ++c)
            m_painter.drawPolyline(lanes[c]);
        return;
    }

    // A frame covers more than one column: join the frames, and mark each when they are far
    // enough apart to be told apart.
    const bool markSamples = ViewRound(1 / s) > 6;
    std::array<QPoint, DrawnChannels> previous;
    for (int c = 0; c < drawn; ++c)
        previous[c] = QPoint(0, Layout.Center(c));
    // Stops at the end of the view or at the document's last frame, whichever comes first.
    for (int64_t i = 0; i < Model.ViewLength && Model.ViewStart + i < Data.Samples; ++i) {
        // Frame i sits at i / s columns, rounded: with s 0.25, frame 3 is at x 12.
        const int x = int(ViewRound(i / static_cast<long double>(s)));
        for (int c = 0; c < drawn; ++c) {
            // Samples are read by interleaved index, that is frame times the channel count plus
            // the channel.
            const int v = peaks.Sample((int64_t(Model.ViewStart) + i) * Data.Channels + c);
            const QPoint point(x, Layout.ValueY(Layout.Center(c), v));
            // The first segment of each lane starts at the centre in column 0.
            m_painter.drawLine(previous[c], point);
            previous[c] = point;
            if (markSamples)
                m_painter.drawRect(QRect(x - 2, point.y() - 2, 4, 4));
        }
    }
}

void TWaveRenderer::DrawRuler(const TRulerMarks &Marks)
{
    for (const TRulerTick &tick : Marks.Ticks) {
        for (int j = 1; j <= 9; ++j) {
            // Nine minor ticks, 2 pixels tall and Minor pixels apart, follow each major tick,
            // which is 6 tall.
            const int x = int(ViewRound(j * Marks.Minor + tick.X));
            line(x, 0, x, 2, ViewTextColor);
        }
        line(tick.X, 0, tick.X, 6, ViewTextColor);
        dashedVerticalLine(tick.X, m_ruler, m_height);
        // A label starts 10 pixels before its tick, but never under the focus frame at the
        // view's left edge.
        label(std::max(tick.X - 10, LabelMargin), 8, tick.Label);
    }
}

void TWaveRenderer::FillSelection(const QRect &Rect)
{
    // A fully transparent selection colour or an empty rectangle paints nothing.
    if (ViewSelectionColor.alpha() == 0 || Rect.isEmpty())
        return;
    m_painter.fillRect(Rect, ViewSelectionColor);
}

void TWaveRenderer::DrawCursorMarker(int X)
{
    const int r = m_ruler, h = m_height;
    // A line down the wave area, with a 5-pixel-wide triangle pointing down at its top and one
    // pointing up at its bottom.
    line(X, r, X, h, ViewCursorColor);
    line(X - 2, r, X + 2, r, ViewCursorColor);
    line(X + 2, r, X, r + 2, ViewCursorColor);
    line(X, r + 2, X - 2, r, ViewCursorColor);
    line(X - 2, h - 1, X + 2, h - 1, ViewCursorColor);
    line(X + 2, h - 1, X, h - 3, ViewCursorColor);
    line(X, h - 3, X - 2, h - 1, ViewCursorColor);
}

void TWaveRenderer::DrawMarkers(const TMarkerLayout &Layout, const QFont &Font)
{
    const int right = WaveWidth();
    // The wave rectangle starts one row under the ruler separator, so region tints leave the
    // separator line visible.
    const QRect wave(0, m_ruler + 1, right, m_height - m_ruler - 1);
    // A bar at the ruler's foot shows a region's span even where the wave area is busy.
    const int bar = std::max(2, m_ruler / 7);
    m_painter.save();
    // Clipped to the columns left of the scale margin, so no shape spills into it. The save and
    // restore undo the clip and the pen, brush and font changes.
    m_painter.setClipRect(QRect(0, 0, right, m_height));
    for (const TMarkerShape &shape : Layout.Shapes()) {
        if (!shape.Region)
            continue;
        // The span is cut to the wave columns; a region out of view gives an empty rectangle,
        // which fillRect ignores.
        const QRect span = QRect(shape.X1, 0, shape.X2 - shape.X1, m_height).intersected(QRect(0, 0, right, m_height));
        m_painter.fillRect(span.intersected(wave), ViewRegionColor);
        m_painter.fillRect(QRect(span.left(), m_ruler - bar, span.width(), bar), ViewMarkerColor);
    }
    // flag is a quarter of the ruler height, at least 3, and edge lines start two flags above the
    // ruler. With ruler 20, flag is 5 and the lines start at row 10.
    const int flag = std::max(3, m_ruler / 4);
    for (const TMarkerShape &shape : Layout.Shapes()) {
        for (int x : {shape.X1, shape.X2}) {
            // Edges outside the wave columns are skipped, so a region partly in view shows only
            // its visible edge and flag.
            if (x < 0 || x >= right)
                continue;
            m_painter.fillRect(QRect(x, m_ruler - flag * 2, 1, m_height - m_ruler + flag * 2),
                               ViewMarkerColor);
            if (!shape.Region || x == shape.X1) {
                // A flag pointing right marks a start (and a marker), one pointing left an end.
                m_painter.setPen(Qt::NoPen);
                m_painter.setBrush(ViewMarkerColor);
                m_painter.drawPolygon(QPolygon({QPoint(x, m_ruler - flag * 2),
                                                QPoint(x + flag, m_ruler - flag * 2),
                                                QPoint(x, m_ruler - flag)}));
            } else {
                m_painter.setPen(Qt::NoPen);
                m_painter.setBrush(ViewMarkerColor);
                m_painter.drawPolygon(QPolygon({QPoint(x + 1, m_ruler - flag * 2),
                                                QPoint(x + 1 - flag, m_ruler - flag * 2),
                                                QPoint(x + 1, m_ruler - flag)}));
            }
        }
    }
    m_painter.setFont(Font);
    m_painter.setRenderHint(QPainter::TextAntialiasing, true);
    for (const TMarkerShape &shape : Layout.Shapes()) {
        // Shapes with an empty tag rectangle get no name tag.
        if (shape.Tag.isEmpty())
            continue;
        m_painter.fillRect(shape.Tag, ViewMarkerColor);
        m_painter.setPen(ViewMarkerTextColor);
        // The name is centred on one line over the marker fill, in the colour chosen for contrast
        // with that fill.
        m_painter.drawText(shape.Tag, Qt::AlignCenter | Qt::TextSingleLine, shape.Text);
    }
    m_painter.restore();
}
