#pragma once
// A finished take put into an open document as one undo step: inserted at a position, or over
// a range it replaces (punch-in). Run as the document's operation 24 (Twavefile::RunEffect), a
// rewrite like paste. The take's store must have the document's kind, channels and rate; its
// dropouts become "Dropout" markers at their places in the document.
#include "document/Recorder.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

class Twavefile;

struct TTakePlacement {
    QString TakeFile;                // a complete store (TRecorder::TakeFile after Stop)
    std::vector<TDropout> Dropouts;  // frames of the take
};

class TakeOperations {
public:
    // The routine that puts Placement's take over frames [Start, Stop) of the document
    // (Start == Stop: inserted at Start). For Twavefile::RunEffect(routine, Start, Stop).
    static std::function<void(Twavefile &)> Place(const TTakePlacement &Placement);
};
