/*
 * Lays out one rectangle per channel lane below the ruler and hands the store and lanes to
 * TSpectrogram. It copies the lane part of the spectrogram's picture into the painter, then draws
 * the legend.
 */
#include "view/SpectrogramLanes.h"

#include "document/WaveFile.h"
#include "view/Spectrogram.h"
#include "view/ViewGlobals.h"
#include "view/WaveViewModel.h"

#include <QPainter>
#include <algorithm>
#include <vector>

TLaneLayout TSpectrogramLanes::Draw(QPainter &Painter, TSpectrogram &Spectrogram,
                                    const Twavefile &Doc, const TWaveViewModel &Model,
                                    const TSpectrumSettings &Settings, int WaveWidth,
                                    int PaintWidth, int PaintHeight, double PixelRatio)
{
    const TLaneLayout layout(PaintHeight, RulerHeight, int(Doc.Channels));
    // Called on every draw; an unchanged store and length keep the spectrogram's cache and jobs.
    Spectrogram.SetStore(Doc.Store.get(), int(Doc.Channels), Doc.Samples, int(Doc.SampleRate));
    std::vector<QRect> lanes;
    const int count = std::min(layout.Lanes(), MaxLanes);
    for (int i = 0; i < count; ++i) {
        // The first lane starts under the ruler, the others a row below the previous boundary; the
        // layout's last lane reaches the paint bottom, and lanes past MaxLanes are not drawn.
        const int top = i == 0 ? RulerHeight + 1 : layout.Boundary(i - 1) + 1;
        const int bottom = i == layout.Lanes() - 1 ? PaintHeight - 1 : layout.Boundary(i) - 1;
        lanes.emplace_back(0, top, WaveWidth, std::max(bottom - top + 1, 0));
    }
    if (lanes.empty() || WaveWidth <= 0)
        return layout;
    const QImage picture = Spectrogram.Picture(Model, WaveWidth, lanes, Settings, PixelRatio);
    const int top = lanes.front().top();
    const int height = lanes.back().bottom() + 1 - top;
    const qreal ratio = picture.devicePixelRatio();
    Painter.drawImage(QRectF(0, top, WaveWidth, height), picture,
                      QRectF(0, top * ratio, WaveWidth * ratio, height * ratio));
    Spectrogram.DrawLegend(Painter, lanes, WaveWidth, PaintWidth, LabelFontHeight, Settings);
    return layout;
}
