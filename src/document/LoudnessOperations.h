#pragma once
// Operations 17 and 18: measure loudness, and normalize to a loudness. Measuring reads only;
// normalizing is one rewrite of the range with a single gain (one undo step).
#include "audio/LoudnessFigures.h"

#include <QString>

class Twavefile;

class LoudnessOperations {
public:
    // The gain a normalize takes: Target − integrated loudness, lowered so the true peak stays at
    // or below Ceiling (dBTP). Reached is the loudness after the gain (LUFS).
    struct Plan {
        double GainDb = 0.0;
        double Reached = 0.0;
        bool StoppedAtCeiling = false;
    };
    // Needs Figures.Integrated and a true peak above 0.
    static Plan plan(const LoudnessFigures &Figures, double Target, double Ceiling);
    // "reached -16.0 LUFS" or "stopped at -17.2 LUFS: true peak ceiling -1 dBTP".
    static QString resultText(const Plan &Plan, double Ceiling);
    // Gains above this many dB are applied only after AskLargeGain said yes.
    static constexpr double LargeGainDb = 40.0;

    // Worker thread. Doc.Loudness := the figures of frames RangeStart … RangeStop (half-open;
    // TruePeakFrame counted from the document's start). Progress 0 … 100; cancellable.
    static void Measure(Twavefile &Doc);
    // Worker thread. Measures the range, then scales it by the plan's gain for
    // Doc.LoudnessTarget and Doc.TruePeakCeiling; Doc.OperationResult := resultText. Fails when
    // the range has no integrated loudness, and when the gain passes LargeGainDb without consent.
    static void Normalize(Twavefile &Doc);

private:
    static LoudnessFigures measureRange(Twavefile &Doc);
};
