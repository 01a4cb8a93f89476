#pragma once
// TSpectrogramLanes: the spectrogram view of a ready document: one picture per channel lane in
// the wave area and the legend in the level-scale strip. GUI thread.
#include "view/LaneLayout.h"

class QPainter;
class TSpectrogram;
struct TSpectrumSettings;
class TWaveViewModel;
class Twavefile;

class TSpectrogramLanes {
public:
    // Draws Doc's lanes for the window of Model (WaveWidth columns of a PaintWidth × PaintHeight
    // picture at PixelRatio device pixels a pixel) through Spectrogram; returns the lane layout.
    static TLaneLayout Draw(QPainter &Painter, TSpectrogram &Spectrogram, const Twavefile &Doc,
                            const TWaveViewModel &Model, const TSpectrumSettings &Settings,
                            int WaveWidth, int PaintWidth, int PaintHeight, double PixelRatio);
};
