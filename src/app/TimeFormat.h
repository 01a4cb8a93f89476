#pragma once
// Texts of positions and durations shown by the main window. Pure functions, any thread.
#include <QString>
#include <cstdint>
#include <optional>

// Ms as minutes ":" seconds "." milliseconds: "%.3u:%.2u.%.3u" of (Ms / 60000, Ms % 60000 / 1000,
// Ms % 1000). 0 -> "000:00.000", 83456 -> "001:23.456"; minutes above 999 take more digits.
QString FormatMs(uint32_t Ms);

// Reads FormatMs's layout back: minutes before the first ':', then seconds before the first '.'
// of the rest, then milliseconds. Seconds are not limited to 59 ("000:75.000" is 75000 ms).
// Each part must be a plain decimal integer; otherwise (empty part, missing separator, letters)
// the result is empty. The sum wraps modulo 2^32 like the unsigned arithmetic it mirrors.
std::optional<uint32_t> ParseMs(const QString &Text);

// A strict decimal integer (optional sign, digits only, no blanks); empty when Text is not one or
// does not fit in 64 bits.
std::optional<int64_t> ParseInteger(const QString &Text);
