#pragma once
// TLabelText: markers and regions as the plain tab-separated label text other audio tools read
// and write: one item per line, "START<TAB>END<TAB>NAME" with START and END in seconds (a point
// label has START == END). Lines that start with a backslash carry a tool's extra data (e.g. a
// frequency range) for the line before and are skipped; empty lines are skipped.
#include "core/MarkerList.h"

#include <QByteArray>
#include <cstdint>

namespace TLabelText {

// Reads label text into markers at SampleRate frames per second. Throws EngineError naming the
// first malformed line ("Line 3 of the label file is not START<tab>END<tab>NAME.").
TMarkerList Parse(const QByteArray &Text, uint32_t SampleRate);
// Writes Markers as label text (seconds with six decimals, '.' as the decimal point whatever
// the locale; tabs and line breaks in names become spaces).
QByteArray Format(const TMarkerList &Markers, uint32_t SampleRate);

}  // namespace TLabelText
