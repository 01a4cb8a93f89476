/*
 * Builds one lane's stroke as a span of covered rows per column, then fills those spans row by row
 * into a 32-bit image. The constructor seeds column 0 and each Add extends the next column.
 * DirectTarget tells beforehand whether the painter's image may be written this way.
 */
#include "view/ColumnRaster.h"

#include <QPainter>

#include <algorithm>
#include <climits>

QImage *TColumnRaster::DirectTarget(QPainter &Painter)
{
    QPaintDevice *device = Painter.device();
    // Only an image device can be cast to QImage below; widgets and pixmaps are left to the
    // painter.
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    const QImage::Format format = image->format();
    const bool wordPixels = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
        || format == QImage::Format_ARGB32_Premultiplied;
    // Draw writes raw pixels at image coordinates, so any transform or clip the painter would
    // apply has to be absent.
    if (!wordPixels || !Painter.transform().isIdentity() || Painter.hasClipping())
        return nullptr;
    return image;
}

TColumnRaster::TColumnRaster(int Columns, int StartY)
    : m_top(size_t(std::max(Columns, 1)), INT_MAX), m_bottom(size_t(std::max(Columns, 1)), INT_MIN),
      m_lastY(StartY)
{
    cover(0, StartY, StartY);
}

void TColumnRaster::cover(int Column, int From, int To)
{
    if (Column < 0 || Column >= int(m_top.size()))
        return;
    m_top[Column] = std::min({m_top[Column], From, To});
    m_bottom[Column] = std::max({m_bottom[Column], From, To});
}

void TColumnRaster::Add(int First, int Second)
{
    const int previous = m_lastY;
    // The column advances before anything is covered; once past the last column, cover drops the
    // rows.
    const int column = ++m_column;
    // The join from the previous column: its rows split at the middle, the first half in the
    // previous column and the rest in this one, so the stroke has no gap.
    if (First > previous + 1) {
        // From row 10 to First 20: middle 15, so the previous column gets rows 10..15 and this one
        // 16..20.
        const int middle = previous + (First - previous) / 2;
        cover(column - 1, previous, middle);
        cover(column, middle + 1, First);
    } else if (First < previous - 1) {
        const int middle = previous - (previous - First) / 2;
        cover(column - 1, middle, previous);
        cover(column, First, middle - 1);
    }
    cover(column, First, Second);
    m_lastY = Second;
}

void TColumnRaster::Draw(QImage &Image, QRgb Color) const
{
    const int columns = std::min(int(m_top.size()), Image.width());
    if (columns <= 0)
        return;
    // Only the band of rows that some column covers is scanned, clipped to the image; empty
    // columns keep INT_MAX/INT_MIN and match no row.
    const int top = std::max(0, *std::min_element(m_top.begin(), m_top.begin() + columns));
    const int bottom
        = std::min(Image.height() - 1, *std::max_element(m_bottom.begin(), m_bottom.begin() + columns));
    uchar *bits = Image.bits();
    const qsizetype stride = Image.bytesPerLine();
    const int *tops = m_top.data();
    const int *bottoms = m_bottom.data();
    for (int y = top; y <= bottom; ++y) {
        auto *row = reinterpret_cast<QRgb *>(bits + y * stride);
        // Branch-free, so the compiler writes whole vectors of pixels per step.
        for (int x = 0; x < columns; ++x)
            row[x] = (tops[x] <= y && y <= bottoms[x]) ? Color : row[x];
    }
}
