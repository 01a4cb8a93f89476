#include "TimeFormat.h"

#include <cmath>

QString FormatMs(uint32_t Ms)
{
    return QString::asprintf("%.3u:%.2u.%.3u", Ms / 60000, (Ms % 60000) / 1000, Ms % 1000);
}

std::optional<int64_t> ParseInteger(const QString &Text)
{
    bool ok = false;
    const qlonglong value = Text.toLongLong(&ok, 10);
    // toLongLong accepts surrounding blanks; the edits' conversion does not.
    if (!ok || Text.trimmed() != Text)
        return std::nullopt;
    return value;
}

std::optional<uint32_t> ParseMs(const QString &Text)
{
    const qsizetype colon = Text.indexOf(QLatin1Char(':'));
    if (colon < 0)
        return std::nullopt;
    const QString rest = Text.mid(colon + 1);
    const qsizetype point = rest.indexOf(QLatin1Char('.'));
    if (point < 0)
        return std::nullopt;
    const auto minutes = ParseInteger(Text.left(colon));
    const auto seconds = ParseInteger(rest.left(point));
    const auto millis = ParseInteger(rest.mid(point + 1));
    if (!minutes || !seconds || !millis)
        return std::nullopt;
    return static_cast<uint32_t>(*millis + *seconds * 1000 + *minutes * 60000);
}

QString FormatDuration(double Seconds)
{
    // Round to whole milliseconds first so that 29.9996 s shows as 0:00:30.000.
    const double totalMs = std::llround(std::max(Seconds, 0.0) * 1000.0);
    const int64_t ms = static_cast<int64_t>(totalMs) % (24LL * 3600 * 1000);
    return QString::asprintf("%d:%02d:%02d.%03d", static_cast<int>(ms / 3600000),
                             static_cast<int>(ms / 60000 % 60), static_cast<int>(ms / 1000 % 60),
                             static_cast<int>(ms % 1000));
}
