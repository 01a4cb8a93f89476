#include "ViewGlobals.h"

#include <cstdint>

int RulerHeight = 20;
int ScaleWidth = 30;
int LabelFontHeight = 10;

QColor ViewBackColor(30, 30, 30);
QColor ViewScaleColor(220, 220, 220);
QColor ViewWaveColor(0, 191, 255);

int MulDiv(int Value, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    const int64_t product = int64_t(Value) * Numerator;
    const bool negative = (product < 0) != (Denominator < 0);
    const int64_t num = product < 0 ? -product : product;
    const int64_t den = Denominator < 0 ? -int64_t(Denominator) : Denominator;
    const int64_t q = (2 * num + den) / (2 * den);
    return int(negative ? -q : q);
}

void ScaleViewMetrics(int M, int D)
{
    RulerHeight = MulDiv(20, M, D);
    ScaleWidth = MulDiv(30, M, D);
    LabelFontHeight = MulDiv(10, M, D);
}
