/*
 * Converts milliseconds to FormatMs's minutes:seconds.milliseconds text and back, with
 * ParseInteger as the strict reader of each part.
 */
#include "app/TimeFormat.h"

QString FormatMs(uint32_t Ms)
{
    // A precision on %u pads with zeros to at least that many digits.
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
    // No part is range-checked, so "1:75.1200" gives 60000 + 75000 + 1200 = 136200.
    return static_cast<uint32_t>(*millis + *seconds * 1000 + *minutes * 60000);
}
