#pragma once
// TColumnRaster: one lane of the zoomed-out waveform (a line down and up through every column's
// two values, as a polyline of 1-pixel pen would draw it) written straight into a 32-bit image,
// row by row. A whole-document render of an hour-long file strokes millions of pixels; rows
// keep those writes in order in memory, where the painter's line drawing goes down columns.
#include <QImage>
#include <QRgb>
#include <vector>

class QPainter;

class TColumnRaster {
public:
    // The painter's image when these rasters may be written into it directly: 32 bits per
    // pixel, no transform beyond the image's device-pixel ratio, no clipping. Null otherwise
    // (the caller draws with the painter). The rasters work in the image's device pixels.
    static QImage *DirectTarget(QPainter &Painter);

    // The line starts at column 0, row StartY.
    TColumnRaster(int Columns, int StartY);

    // The next column (1, 2, ...): joined from the previous point to First, then straight down
    // or up to Second.
    void Add(int First, int Second);
    // Writes every covered pixel of rows 0 .. Image.height() - 1 in Color.
    void Draw(QImage &Image, QRgb Color) const;

private:
    // Rows covered in each column (top ≤ bottom), the column of the last point and its row.
    void cover(int Column, int From, int To);
    std::vector<int> m_top;
    std::vector<int> m_bottom;
    int m_column = 0;
    int m_lastY;
};
