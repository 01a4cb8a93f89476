/*
 * Holds the view-wide metrics and colours as plain globals and offers two ways to set the colours.
 * One keeps three user-chosen colours and resets the rest to fixed companions. The other derives
 * everything from a palette, using WCAG contrast checks. MulDiv gives the rounded integer scaling
 * used for the DPI-dependent metrics.
 */
#include "view/ViewGlobals.h"

#include <QPalette>

#include <cmath>
#include <cstdint>

int RulerHeight = 20;
int ScaleWidth = 30;
int LabelFontHeight = 10;

QColor ViewBackColor(30, 30, 30);
QColor ViewScaleColor(220, 220, 220);
QColor ViewWaveColor(0, 191, 255);
QColor ViewTextColor(0, 0, 0);
QColor ViewCursorColor(255, 255, 0);
QColor ViewFullScaleColor(111, 135, 159);
QColor ViewCentreColor(140, 23, 23);
QColor ViewBoundaryColor(255, 255, 255);
QColor ViewSeparatorColor(150, 150, 150);
QColor ViewSelectionColor(255, 238, 221, 64);
QColor ViewMarkerColor(230, 110, 230);
QColor ViewMarkerTextColor(0, 0, 0);
QColor ViewRegionColor(230, 110, 230, 40);

namespace {

// A + (B - A) * T per channel, opaque.
QColor mix(const QColor &A, const QColor &B, double T)
{
    // T 0 gives A and T 1 gives B, for example red 30 to 230 at T 0.35 gives 30 + 70 = 100. The
    // three-argument QColor drops alpha, so the result is opaque.
    const auto channel = [T](int a, int b) { return int(std::lround(a + (b - a) * T)); };
    return QColor(channel(A.red(), B.red()), channel(A.green(), B.green()),
                  channel(A.blue(), B.blue()));
}

double luminance(const QColor &C)
{
    // Converts an sRGB channel to linear light; values up to 0.03928 lie on the linear segment of
    // the curve.
    const auto linear = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(C.red()) + 0.7152 * linear(C.green()) + 0.0722 * linear(C.blue());
}

} // namespace

double ColorContrast(const QColor &A, const QColor &B)
{
    const double a = luminance(A), b = luminance(B);
    // The +0.05 keeps the ratio finite for black: white against black gives 1.05 / 0.05 = 21, and
    // equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

void SetViewColors(const QColor &Back, const QColor &Scale, const QColor &Wave)
{
    ViewBackColor = Back;
    ViewScaleColor = Scale;
    ViewWaveColor = Wave;
    // The other colours go back to their startup values, so switching from palette colours to user
    // colours leaves no derived colour behind.
    ViewTextColor = QColor(0, 0, 0);
    ViewCursorColor = QColor(255, 255, 0);
    ViewFullScaleColor = QColor(111, 135, 159);
    ViewCentreColor = QColor(140, 23, 23);
    ViewBoundaryColor = QColor(255, 255, 255);
    ViewSeparatorColor = QColor(150, 150, 150);
    ViewSelectionColor = QColor(255, 238, 221, 64);
    ViewMarkerColor = QColor(230, 110, 230);
    ViewMarkerTextColor = QColor(0, 0, 0);
    ViewRegionColor = QColor(230, 110, 230, 40);
}

void SetViewColorsFromPalette(const QPalette &Palette)
{
    const QColor base = Palette.color(QPalette::Active, QPalette::Base);
    const QColor text = Palette.color(QPalette::Active, QPalette::Text);
    // The palette counts as dark when its background is darker than its text.
    const bool dark = luminance(base) < luminance(text);
    ViewBackColor = base;
    ViewScaleColor = Palette.color(QPalette::Active, QPalette::Window);
    ViewTextColor = Palette.color(QPalette::Active, QPalette::WindowText);
    const QColor highlight = Palette.color(QPalette::Active, QPalette::Highlight);
    // A waveform needs at least the contrast of large text against its background.
    ViewWaveColor = ColorContrast(highlight, base) >= 3.0 ? highlight : text;
    // Made opaque because the renderer's direct raster path is taken only for a wave colour with
    // alpha 255.
    ViewWaveColor.setAlpha(255);
    ViewCursorColor = dark ? QColor(255, 255, 0) : QColor(200, 40, 0);
    ViewFullScaleColor = mix(base, text, 0.35);
    ViewCentreColor = mix(base, dark ? QColor(230, 60, 60) : QColor(190, 20, 20), 0.6);
    ViewBoundaryColor = mix(base, text, 0.55);
    ViewSeparatorColor = Palette.color(QPalette::Active, QPalette::Mid);
    ViewSelectionColor = highlight;
    ViewSelectionColor.setAlpha(dark ? 80 : 64);
    // Magenta reads on both kinds of background and differs from the usual blue highlight and
    // from the cursor's yellow or red.
    ViewMarkerColor = dark ? QColor(230, 110, 230) : QColor(160, 40, 170);
    // Tag text takes whichever of Base and Text contrasts more with the marker fill.
    ViewMarkerTextColor = ColorContrast(base, ViewMarkerColor) >= ColorContrast(text, ViewMarkerColor)
                              ? base
                              : text;
    ViewMarkerTextColor.setAlpha(255);
    ViewRegionColor = ViewMarkerColor;
    ViewRegionColor.setAlpha(dark ? 48 : 36);
}

int MulDiv(int Value, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    // The product is formed in 64 bits, so two full-range ints cannot overflow.
    const int64_t product = int64_t(Value) * Numerator;
    const bool negative = (product < 0) != (Denominator < 0);
    const int64_t num = product < 0 ? -product : product;
    const int64_t den = Denominator < 0 ? -int64_t(Denominator) : Denominator;
    // Rounds the magnitudes half up and then reapplies the sign. For 7 * 1 / 2: num 7, den 2, (14
    // + 2) / 4 = 4; -7 * 1 / 2 gives -4.
    const int64_t q = (2 * num + den) / (2 * den);
    return int(negative ? -q : q);
}

void ScaleViewMetrics(int M, int D)
{
    // At 144 dpi with M 144 and D 96: 20 becomes 30, 30 becomes 45 and 10 becomes 15. D 0 sets all
    // three to -1.
    RulerHeight = MulDiv(20, M, D);
    ScaleWidth = MulDiv(30, M, D);
    LabelFontHeight = MulDiv(10, M, D);
}
