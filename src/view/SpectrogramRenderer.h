#pragma once
// TSpectrogramRenderer: draws channel lanes of spectra into an image, and the spectrogram's
// legend: each lane's frequency labels under a "kHz" heading in the level-scale strip, and the
// level key (a colour bar between its "dB" ends) in the wave area's top-right corner, where the
// strip is too narrow for it beside the frequencies.
// Pure over the column data and the settings; runs in tests without a window or a store.
//
// Levels come as hundredths of a dB (TSpectrumAnalysis); level L is coloured by the perceptually
// uniform map at (L + Gain + Range) / Range, held in 0 .. 1. In a lane of Height rows, row 0 is
// the top (the Nyquist frequency) and row Height - 1 the bottom (0 Hz, or MinLogFrequency on
// the logarithmic axis); a row covering several bins shows the strongest, a row between two bins
// interpolates them.
#include "view/SpectrumSettings.h"

#include <QRect>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <vector>

class QImage;
class QPainter;
class TLaneLayout;

// What one pixel column is drawn from: entry First, blended towards Second by Weight (Second
// may equal First). Each points at the levels of channel 0; channel c follows at c * bins.
// First null: not computed yet (drawn hatched).
struct TSpectrumColumn {
    const int16_t *First = nullptr;
    const int16_t *Second = nullptr;
    float Weight = 0;
};

struct TFrequencyTick {
    int Row = 0;       // row in the lane, 0 = top
    double Hz = 0;
    QString Label;     // in kHz: "5", "0.5"; empty for an unlabelled tick
};

struct TLegendLabel {
    QRect Box;
    QString Text;
};

// Where the legend's parts go, in the view's logical pixels.
struct TSpectrogramLegend {
    QRect Key;                         // the level key's framed box
    QRect Bar;                         // its colour bar: the floor colour left, the top right
    std::vector<TLegendLabel> Labels;  // the key's dB ends, then each lane's unit and ticks
};

class TSpectrogramRenderer {
public:
    // Lowest frequency of the logarithmic axis.
    static constexpr double MinLogFrequency = 20.0;

    TSpectrogramRenderer(const TSpectrumSettings &Settings, int SampleRate);

    // The colour map: Fraction 0 is the floor colour, 1 the top colour.
    static QRgb MapColour(double Fraction);
    // The colour of a level in hundredths of a dB.
    QRgb LevelColour(int Level) const;

    // Frequency (Hz) at the middle of a row of a lane of Height rows.
    double RowFrequency(int Row, int Height) const;
    // The row where frequency Hz lies in a lane of Height rows (may lie outside it).
    int FrequencyRow(double Hz, int Height) const;
    // The ticks of a lane of Height rows: labelled ones no closer than MinGap rows.
    std::vector<TFrequencyTick> FrequencyTicks(int Height, int MinGap) const;

    // Fills Lane (a rectangle of Image, in image pixels) with channel Channel of Columns
    // (one per column of Lane, left to right).
    void DrawLane(QImage &Image, const QRect &Lane, const std::vector<TSpectrumColumn> &Columns,
                  int Channel) const;
    // The legend for lanes as given to DrawLane, the strip lying right of WaveWidth up to
    // Width, with labels FontPixels high (needs a QGuiApplication for the font's metrics).
    TSpectrogramLegend Legend(const std::vector<QRect> &Lanes, int WaveWidth, int Width,
                              int FontPixels) const;
    // Draws Legend(Lanes, WaveWidth, Width, FontPixels).
    void DrawLegend(QPainter &Painter, const std::vector<QRect> &Lanes, int WaveWidth,
                    int Width, int FontPixels) const;

private:
    // For each row of a lane of Height rows: the bins [Low, High] it takes the strongest of,
    // or (Low == High) the bin to interpolate from towards Low + 1 by Fraction.
    struct TRowBins {
        int Low = 0;
        int High = 0;
        float Fraction = 0;
    };
    std::vector<TRowBins> rowBins(int Height) const;

    TSpectrumSettings m_settings;
    int m_rate;
    int m_bins;
    double m_nyquist;
    std::vector<QRgb> m_levelColours;   // by (Level - FloorValue) / LevelStep
};
