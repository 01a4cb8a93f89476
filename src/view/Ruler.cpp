/*
 * Works out the labelled ticks of the ruler band from the visible frame range. TimeMarks turns
 * frames into milliseconds, picks a round step with TimeStep and starts at the round value at or
 * before the view's start. It then lays ticks StepPx columns apart up to the wave area's right
 * edge. FrameMarks does the same in frames with FrameStep. Nothing is stored between calls, and
 * every column passes through truncColumns.
 */
#include "view/Ruler.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncates a column count; clamped so that an empty span (p = 1e-10) cannot overflow.
int64_t truncColumns(double v)
{
    return static_cast<int64_t>(std::clamp(std::trunc(v), -1e9, 1e9));
}

} // namespace

int64_t TRuler::TimeStep(double SpanMs)
{
    // Aims at six steps per span, then rounds down to a multiple of base times a power of ten:
    // SpanMs 10000 gives a = 1666, the loop stops at m = 1000 (5000 > 1666), m becomes 100 and the
    // step is 1666 rounded down to 500s, 1500.
    int64_t a = std::max<int64_t>(static_cast<int64_t>(SpanMs / 6), 10);
    const int64_t base = a > 300000 ? 300 : a > 60000 ? 60 : 5;
    int64_t m = 1;
    while (a / (base * m) > 0)
        m *= 10;
    if (m >= 10)
        m /= 10;
    const int64_t step = a - a % (base * m);
    return step == 0 ? a : step;
}

QString TRuler::TimeLabel(int64_t Ms)
{
    Ms = std::max<int64_t>(Ms, 0);
    const int64_t minutes = Ms / 60000;
    const int64_t seconds = (Ms % 60000) / 1000;
    const int64_t hundredths = (Ms % 1000) / 10;
    return QStringLiteral("%1:%2.%3")
        .arg(minutes)
        .arg(seconds, 2, 10, QLatin1Char('0'))
        .arg(hundredths, 2, 10, QLatin1Char('0'));
}

TRulerMarks TRuler::TimeMarks(int64_t ViewStart, int64_t ViewEnd, uint32_t Rate, int WaveWidth)
{
    TRulerMarks marks;
    if (Rate == 0 || WaveWidth <= 0)
        return marks;
    const double t0 = double(ViewStart) / Rate * 1000;
    const double t1 = double(ViewEnd) / Rate * 1000;
    const double span = t1 - t0;
    marks.Step = TimeStep(span);
    double p = span / WaveWidth;
    if (std::fabs(p) < 1e-10)
        p = 1e-10;
    marks.StepPx = static_cast<int>(truncColumns(marks.Step / p));
    // Truncation puts ms after t0 when t0 is negative; x is then positive, and one step back puts
    // the first tick at or left of column 0.
    int64_t ms = static_cast<int64_t>(t0 / marks.Step) * marks.Step;
    int64_t x = truncColumns((ms - t0) / p);
    if (x > 0) {
        x -= marks.StepPx;
        ms -= marks.Step;
    }
    // A wave area too narrow for one step between labels shows only the first label.
    int64_t count = 0;
    if (marks.StepPx > 0)
        while (x + (count + 1) * marks.StepPx < WaveWidth)
            ++count;
    marks.Minor = marks.StepPx / 10.0;
    for (int64_t k = 0; k <= count; ++k)
        marks.Ticks.push_back({static_cast<int>(x + k * marks.StepPx), TimeLabel(ms + k * marks.Step)});
    return marks;
}

int64_t TRuler::FrameStep(int64_t ViewLength)
{
    const int64_t a = ViewLength / 5;
    const int64_t unit = ViewLength <= 10000 ? 500 : 5000;
    // ViewLength 44100 gives 8820 rounded down to 5000s, 5000; ViewLength 2000 rounds to 0 and
    // falls back to 400; fewer than 5 frames give 1.
    int64_t step = (a / unit) * unit;
    if (step == 0)
        step = a;
    if (step == 0)
        step = 1;
    return step;
}

TRulerMarks TRuler::FrameMarks(int64_t ViewStart, int64_t ViewLength, int WaveWidth)
{
    TRulerMarks marks;
    if (WaveWidth <= 0)
        return marks;
    marks.Step = FrameStep(ViewLength);
    int64_t count = ViewLength / marks.Step;
    double s = double(ViewLength) / WaveWidth;
    if (std::fabs(s) < 1e-10)
        s = 1;
    marks.StepPx = static_cast<int>(truncColumns(marks.Step / s));
    int64_t first = (ViewStart / marks.Step) * marks.Step;
    int64_t x = truncColumns((first - int64_t(ViewStart)) / s);
    if (x > 0) {
        x -= marks.StepPx;
        first -= marks.Step;
        ++count;
    }
    marks.Minor = marks.StepPx / 10.0;
    for (int64_t k = 0; k <= count; ++k)
        marks.Ticks.push_back(
            {static_cast<int>(x + k * marks.StepPx), QString::number(first + k * marks.Step)});
    return marks;
}
