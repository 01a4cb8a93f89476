/*
 * Draws a one-line progress bar on stderr by polling a shared atomic percent. begin records the
 * step name, starts the clock, draws once at once and then starts a QTimer that redraws every 100
 * ms. end stops the timer and, only if something was drawn, erases the line with a carriage return
 * and erase-to-end-of-line so later output starts on a clean line. The destructor calls end, so a
 * bar is never left behind.
 */
#include "cli/ProgressLine.h"

#include <algorithm>
#include <cstdio>

namespace {
constexpr int BarWidth = 30;
constexpr int RedrawMs = 100;
} // namespace

ProgressLine::ProgressLine(const std::atomic<int> &progress, bool enabled, QObject *parent)
    : QObject(parent), m_progress(progress), m_enabled(enabled)
{
    m_timer.setInterval(RedrawMs);
    connect(&m_timer, &QTimer::timeout, this, &ProgressLine::draw);
}

ProgressLine::~ProgressLine()
{
    // Also clears a line still shown when the object goes away while a step runs.
    end();
}

void ProgressLine::begin(const QString &step)
{
    if (!m_enabled)
        return;
    m_step = step;
    m_clock.start();
    draw();
    m_timer.start();
}

void ProgressLine::end()
{
    m_timer.stop();
    // Nothing was printed when disabled or before the first draw, so nothing is erased then.
    if (!m_shown)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    m_shown = false;
}

// Example: percent 45 and 83450 ms give filled = 45 × 30 / 100 = 13 '#' and 17 '-', and tenths =
// 834, shown as 1:23.4. The step name is left-aligned in 10 columns.
QString ProgressLine::format(const QString &step, int percent, qint64 elapsedMs)
{
    percent = std::clamp(percent, 0, 100);
    const int filled = percent * BarWidth / 100;
    const qint64 tenths = elapsedMs / 100;
    return QStringLiteral("%1 [%2%3] %4%  %5:%6.%7")
        .arg(step, -10)
        .arg(QString(filled, QLatin1Char('#')), QString(BarWidth - filled, QLatin1Char('-')))
        .arg(percent, 3)
        .arg(tenths / 600)
        .arg((tenths / 10) % 60, 2, 10, QLatin1Char('0'))
        .arg(tenths % 10);
}

void ProgressLine::draw()
{
    // A relaxed load is enough: only the latest value is shown.
    const QByteArray line =
        format(m_step, m_progress.load(std::memory_order_relaxed), m_clock.elapsed()).toLocal8Bit();
    std::fprintf(stderr, "\r%s", line.constData());
    std::fflush(stderr);
    m_shown = true;
}
