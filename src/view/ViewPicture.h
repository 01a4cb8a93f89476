#pragma once
// TViewPicture: the waveform view's two images. Buffer is what is shown; CleanCopy is the last
// full render without the selection and the cursor, from which pixels under a moving cursor or
// a drag overlay are restored, so nothing is drawn twice and nothing flickers. Also keeps where
// the drag overlay is. Rectangles are in logical pixels. GUI thread.
#include <QImage>
#include <QRect>
#include <QSize>

class QPainter;

class TViewPicture {
public:
    // A black picture of Size logical pixels.
    explicit TViewPicture(QSize Size);
    const QImage &Buffer() const { return m_buffer; }
    QImage &Buffer() { return m_buffer; }
    const QImage &CleanCopy() const { return m_cleanCopy; }
    // Buffer sized for Size logical pixels at Ratio device pixels each (kept when it is).
    void Fit(QSize Size, qreal Ratio);
    // CleanCopy := Buffer, into the same memory when the sizes agree (a fresh image of this size
    // would be paged in anew at each render).
    void KeepClean();
    // Copies Rect from CleanCopy into Buffer through Painter (which paints on Buffer).
    void RestoreClean(QPainter &Painter, const QRect &Rect) const;

    // The drag overlay drawn over the clean picture, if any.
    bool HasOverlay() const { return m_overlayValid; }
    const QRect &Overlay() const { return m_overlay; }
    void SetOverlay(const QRect &Rect);
    void ForgetOverlay();

private:
    QImage m_buffer;
    QImage m_cleanCopy;
    QRect m_overlay;
    bool m_overlayValid = false;
};
