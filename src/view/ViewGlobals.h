#pragma once
// Values shared by every waveform view: the layout metrics (pixels, scaled with the screen's
// logical DPI) and the three colours the application sets from the settings.
// GUI thread only.
#include <QColor>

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

// Value * Numerator / Denominator rounded to nearest, halves away from zero; -1 when
// Denominator is 0.
int MulDiv(int Value, int Numerator, int Denominator);

// Sets the three metrics from their 96-dpi bases scaled by M / D (for example dpi / 96).
void ScaleViewMetrics(int M, int D);
