#pragma once
// TWaveRenderer: draws the pieces of the waveform view into an image through a QPainter:
// the frame and separators, the level scale and lanes, the empty-view grid, the waveform,
// a ruler, the translucent selection and the cursor marker.
//
// Coordinates are the view's logical pixels: W x H control, ruler band rows 0 .. RulerHeight-1,
// wave area columns 0 .. WaveWidth-1 with WaveWidth = W - ScaleWidth. Rectangles exclude their
// right column and bottom row; lines include both end points. No antialiasing except text.
#include "view/ColumnPeaks.h"
#include "view/LaneLayout.h"
#include "view/Ruler.h"

#include <QColor>
#include <QRect>
#include <vector>

class QPainter;
class QFont;
class TMarkerLayout;
class TWaveViewModel;

class TWaveRenderer {
public:
    // The colours are the view's globals (ViewGlobals.h), read at every call.
    TWaveRenderer(QPainter &Painter, int Width, int Height);

    int WaveWidth() const { return m_width - m_scaleWidth; }

    // Scale-colour frame, dark wave area and the grey separators below the ruler and left of
    // the scale margin.
    void DrawBackground();
    // The "0 dB" and "-90 dB" lines and labels of Lanes lanes and the lane boundaries. The
    // labels take a font small enough for the scale margin; a label that would overlap the one
    // above it is left out.
    TLaneLayout DrawLevelScale(int Lanes);
    // Rectangles of the scale labels DrawLevelScale drew, top to bottom.
    const std::vector<QRect> &ScaleLabels() const { return m_scaleLabels; }
    // Eleven dashed vertical lines a tenth of the wave area apart: the picture without a document.
    void DrawEmptyGrid();
    // The waveform of every drawn channel over the visible window of Model. Into an image it is
    // drawn per device pixel: at a device-pixel ratio r the columns and rows are those of the
    // image, as sharp as at ratio 1.
    void DrawWaveform(const TWaveViewModel &Model, const TLaneLayout &Layout, const TWaveData &Data);
    // Columns [X1, X2) of the lanes as not yet decoded: the wave area's background crossed by
    // diagonal lines, over whatever was drawn there.
    void HatchColumns(int X1, int X2);
    // Minor and labelled ticks, labels and dashed grid lines of a ruler.
    void DrawRuler(const TRulerMarks &Marks);
    // The selection colour over Rect, blended.
    void FillSelection(const QRect &Rect);
    // The yellow cursor line with its top and bottom triangles at column X.
    void DrawCursorMarker(int X);
    // Markers and regions as Layout placed them: each region's span tinted over the wave area
    // and barred at the foot of the ruler, every edge a line from the ruler down with a flag in
    // the ruler, and the name tags in Font. Lines are whole pixels, never blended.
    void DrawMarkers(const TMarkerLayout &Layout, const QFont &Font);

private:
    void dashedVerticalLine(int X, int Top, int Bottom);
    void label(int X, int Y, const QString &Text);
    void line(int X1, int Y1, int X2, int Y2, const QColor &Color);

    QPainter &m_painter;
    int m_width;
    int m_height;
    int m_ruler;
    int m_scaleWidth;
    std::vector<QRect> m_scaleLabels;
};
