#pragma once
// Operations 17 and 18: measure loudness, and normalize to a loudness. Measuring reads only;
// normalizing is one rewrite of the range with a single gain (one undo step).
#include "audio/LoudnessFigures.h"

#include <QString>

class TLargeFile;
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
    // the TLoudnessParams' Target and Ceiling; Doc.OperationResult := resultText. Fails when
    // the range has no integrated loudness, and when the gain passes LargeGainDb without consent.
    static void Normalize(Twavefile &Doc);

    // GUI thread: normalize frames Start … Stop to Target LUFS, the true peak at or below Ceiling
    // dBTP. With Limit, a true-peak limiter takes the peaks down where the ceiling is in the way,
    // so the target is reached (NormalizeLimited); else the gain stops short (operation 18).
    static void Start(Twavefile &Doc, double Target, double Ceiling, bool Limit, int64_t Start,
                      int64_t Stop);
    // Worker thread. Like Normalize, but when the ceiling would stop the gain short, the range is
    // written with the full gain through a TruePeakLimiter at Ceiling, and the gain corrected by
    // what the limiter took off until the written result measures within 0.05 LU of the target
    // (at most MaxLimitPasses passes). Doc.OperationResult := limitedText, or resultText when
    // nothing had to be limited.
    static void NormalizeLimited(Twavefile &Doc, double Target, double Ceiling);
    static constexpr int MaxLimitPasses = 8;
    // "reached -14.0 LUFS; limited by at most 2.3 dB".
    static QString limitedText(double Reached, double ReductionDb);

private:
    static LoudnessFigures measureRange(Twavefile &Doc);
    // The figures of frames [Start, Stop) of Store; progress From … To.
    static LoudnessFigures measureStore(Twavefile &Doc, TLargeFile &Store, int64_t Start,
                                        int64_t Stop, int From, int To);
    // The integrated loudness of the range, or the failure that there is none; asks for consent
    // to a gain above LargeGainDb (EAbort when refused).
    static double integratedOf(const LoudnessFigures &Figures);
    static void consentToGain(Twavefile &Doc, double Target, double GainDb);
};
