/*
 * Manages the shown image and its clean snapshot. Fit reallocates the buffer only when its device
 * size or ratio changes, KeepClean snapshots it after a full render, and RestoreClean paints
 * pixels back from the snapshot to erase cursor or overlay drawing. The overlay rectangle is only
 * recorded here.
 */
#include "view/ViewPicture.h"

#include <QPainter>
#include <cstring>

TViewPicture::TViewPicture(QSize Size) : m_buffer(Size, QImage::Format_ARGB32_Premultiplied)
{
    m_buffer.fill(Qt::black);
    m_cleanCopy = m_buffer;
}

void TViewPicture::Fit(QSize Size, qreal Ratio)
{
    const QSize pixels = Size * Ratio;
    if (m_buffer.size() == pixels && m_buffer.devicePixelRatio() == Ratio)
        return;
    m_buffer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_buffer.setDevicePixelRatio(Ratio);
}

void TViewPicture::KeepClean()
{
    if (m_cleanCopy.size() == m_buffer.size() && m_cleanCopy.format() == m_buffer.format()
        && m_cleanCopy.bytesPerLine() == m_buffer.bytesPerLine()) {
        std::memcpy(m_cleanCopy.bits(), m_buffer.constBits(), size_t(m_buffer.sizeInBytes()));
        m_cleanCopy.setDevicePixelRatio(m_buffer.devicePixelRatio());
    } else {
        m_cleanCopy = m_buffer.copy();
    }
}

void TViewPicture::RestoreClean(QPainter &Painter, const QRect &Rect) const
{
    const qreal ratio = m_buffer.devicePixelRatio();
    // Rect is in logical pixels and the clean copy is in device pixels, so the source is scaled:
    // at ratio 2, (10,0 5x20) reads (20,0 10x40).
    const QRectF source(QPointF(Rect.topLeft()) * ratio, QSizeF(Rect.size()) * ratio);
    // Source mode copies the clean pixels, alpha included, instead of blending them over what is
    // there. The usual SourceOver mode is set back afterwards.
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(QRectF(Rect), m_cleanCopy, source);
    Painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void TViewPicture::SetOverlay(const QRect &Rect)
{
    m_overlay = Rect;
    m_overlayValid = true;
}

void TViewPicture::ForgetOverlay()
{
    m_overlayValid = false;
    m_overlay = QRect();
}
