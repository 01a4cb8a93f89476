#pragma once
// Values shared by every waveform view: the layout metrics (pixels, scaled with the screen's
// logical DPI) and the colours of the picture, either derived from the application's palette
// or the three the user chose in the settings with their fixed companions.
// GUI thread only.
#include <QColor>

class QPalette;

// Height of the ruler band; 20 at 96 dpi.
extern int RulerHeight;
// Width of the level-scale margin right of the wave area; 30 at 96 dpi.
extern int ScaleWidth;
// Pixel height of the ruler and scale labels; 10 at 96 dpi.
extern int LabelFontHeight;

// Background of the wave area (setting "backcolor"), default RGB(30,30,30).
extern QColor ViewBackColor;
// Ruler band and scale margin (setting "scalecolor"), default RGB(220,220,220).
extern QColor ViewScaleColor;
// The waveform (setting "wavecolor"), default RGB(0,191,255).
extern QColor ViewWaveColor;
// Ruler ticks and the ruler and scale labels, default black.
extern QColor ViewTextColor;
// The cursor marker, default RGB(255,255,0).
extern QColor ViewCursorColor;
// The "0 dB" lines, default RGB(111,135,159); the centre ("-90 dB") lines, default RGB(140,23,23).
extern QColor ViewFullScaleColor;
extern QColor ViewCentreColor;
// The lines between lanes, default white.
extern QColor ViewBoundaryColor;
// The separators below the ruler and left of the scale, default RGB(150,150,150).
extern QColor ViewSeparatorColor;
// Laid over the selection, default RGB(255,238,221) at alpha 64.
extern QColor ViewSelectionColor;
// Marker and region edges and the name tags' fill, default RGB(230,110,230); the tags' text,
// default black; laid over a region's span, the marker colour at alpha 40.
extern QColor ViewMarkerColor;
extern QColor ViewMarkerTextColor;
extern QColor ViewRegionColor;

// The user's own colours: the three given, the others as the classic picture has them.
void SetViewColors(const QColor &Back, const QColor &Scale, const QColor &Wave);
// Every colour derived from Palette: the wave area on Base, ruler and scale on Window with
// WindowText labels, the waveform in Highlight (Text where Highlight is too close to Base), a
// cursor that stands out from Base, lines mixed from Base and Text, markers in a magenta that
// stands out from Base and from the waveform, their names in Base or Text, whichever reads. A dark palette gives a dark
// picture, a light one a light picture, each with readable contrast.
void SetViewColorsFromPalette(const QPalette &Palette);
// Relative luminance contrast of two colours, 1 .. 21 (WCAG).
double ColorContrast(const QColor &A, const QColor &B);

// Value * Numerator / Denominator rounded to nearest, halves away from zero; -1 when
// Denominator is 0.
int MulDiv(int Value, int Numerator, int Denominator);

// Sets the three metrics from their 96-dpi bases scaled by M / D (for example dpi / 96).
void ScaleViewMetrics(int M, int D);
