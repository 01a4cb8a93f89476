#pragma once
// TLabelText: markers and regions as the plain tab-separated label text other audio tools read
// and write: one item per line, "START<TAB>END<TAB>NAME" with START and END in seconds (a point
// label has START == END). Lines that start with a backslash carry a tool's extra data (e.g. a
// frequency range) for the line before and are skipped; empty lines are skipped.
#include "core/MarkerList.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace TLabelText {

// The largest label file read: far more labels than anyone writes by hand or by tool, and a
// bound on what a wrong choice of file (a device, a recording) can cost.
inline constexpr qint64 MaxFileBytes = 4 << 20;
// The most labels one import takes.
inline constexpr qsizetype MaxLabels = 100'000;

// Reads label text into markers at SampleRate frames per second. Throws EngineError naming the
// first malformed line ("Line 3 of the label file is not START<tab>END<tab>NAME."). NUL
// characters in names are left out (a WAV label ends at its first); *NulNames counts the names
// that held one.
TMarkerList Parse(const QByteArray &Text, uint32_t SampleRate, qsizetype *NulNames = nullptr);

// The whole of the label file FileName into Text; '' on success, else why it cannot be read:
// the system's reason, or that it is no regular file (a device, a FIFO) or larger than
// MaxFileBytes. Opened without blocking, so a FIFO never waits for a writer.
QString ReadFile(const QString &FileName, QByteArray &Text);

// What an import of labels into a document of Frames frames takes and what it leaves out.
struct Import {
    TMarkerList Markers;     // the labels to add, inside the audio
    qsizetype PastEnd = 0;   // labels starting past the end: left out
    qsizetype CutBack = 0;   // regions reaching past the end: cut back to it
    qsizetype NulNames = 0;  // names whose NUL characters were left out
    qsizetype OverMax = 0;   // labels past the first MaxLabels: left out

    // Sentences saying what was left out or changed; '' when nothing was.
    QString Text() const;
};
// Parses Text (as Parse, throwing its error) and fits the labels to Frames frames.
Import Take(const QByteArray &Text, uint32_t SampleRate, int64_t Frames);
// Writes Markers as label text (seconds with six decimals, '.' as the decimal point whatever
// the locale; tabs and line breaks in names become spaces).
QByteArray Format(const TMarkerList &Markers, uint32_t SampleRate);

}  // namespace TLabelText
