#pragma once
// TRuler: where the ruler band's labelled ticks go and what they read, as times
// (minutes:seconds.hundredths) or as frame numbers. Pure arithmetic; the renderer draws it.
//
// Columns are wave-area pixels; a tick may lie left of 0 or at or beyond WaveWidth (the image
// clips it). Each labelled tick has nine minor ticks after it, Minor columns apart.
#include <QString>
#include <cstdint>
#include <vector>

struct TRulerTick {
    int X = 0;       // column of the labelled tick
    QString Label;   // drawn with its top-left corner at (max(X - 10, 3), 8)
};

struct TRulerMarks {
    int64_t Step = 0;   // milliseconds or frames between labelled ticks
    int StepPx = 0;     // columns between labelled ticks
    double Minor = 0;   // columns between minor ticks (StepPx / 10)
    std::vector<TRulerTick> Ticks;
};

class TRuler {
public:
    // Milliseconds between labelled ticks for a visible span of SpanMs: about six labels, a
    // multiple of 5, 60 or 300 times a power of ten (at least 10 ms).
    static int64_t TimeStep(double SpanMs);
    // "m:ss.hh" of Ms milliseconds (hundredths truncated).
    static QString TimeLabel(int64_t Ms);
    // The time ruler for the frames [ViewStart, ViewEnd) at Rate frames/s over WaveWidth columns.
    // Empty when Rate is 0 or WaveWidth <= 0.
    static TRulerMarks TimeMarks(int64_t ViewStart, int64_t ViewEnd, uint32_t Rate,
                                 int WaveWidth);
    // Frames between labelled ticks for ViewLength visible frames (at least 1).
    static int64_t FrameStep(int64_t ViewLength);
    // The frame-number ruler for ViewLength frames from ViewStart over WaveWidth columns.
    // Empty when WaveWidth <= 0.
    static TRulerMarks FrameMarks(int64_t ViewStart, int64_t ViewLength, int WaveWidth);
};
