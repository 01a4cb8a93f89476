#pragma once
// Operations 22 and 23: change the tempo and pitch (TimeStretcher), or the speed like a tape
// (Resampler: both together). Each rewrites the document with the range [RangeStart, RangeStop)
// replaced by its changed audio, which is round(length / ratio) frames long; what follows moves
// with the new length, markers and regions included (positions inside the range divided by the
// ratio). One undo step.
#include <cstdint>

class TMarkerList;
class Twavefile;

class TempoOperations {
public:
    static constexpr double MinSpeed = 0.1;
    static constexpr double MaxSpeed = 10.0;

    // Worker thread. The TStretchSettings parameters applied to the range (its tempo, pitch, formants and quality).
    // Settings outside their ranges and a range shorter than the stretcher's window are refused
    // before the history changes. A 16-bit document's samples beyond full scale are clipped, and
    // the Note says how many.
    static void Stretch(Twavefile &Doc);
    // Worker thread. The range played TSpeedParams::Ratio times as fast (pitch with it), resampled.
    static void ChangeSpeed(Twavefile &Doc);

    // Markers through a change of [Start, Stop) to NewLength frames: positions inside scaled by
    // NewLength / (Stop - Start) and rounded, those at or past Stop shifted by the difference.
    static void scaleMarkers(TMarkerList &Markers, int64_t Start, int64_t Stop, int64_t NewLength);
};
