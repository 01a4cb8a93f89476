/*
 * Measures loudness over the document's range and normalizes it to a target. plan turns the
 * measured figures into a gain, lowered when the true peak would pass the ceiling. Normalize
 * applies that gain as a plain scale. NormalizeLimited does the same unless the ceiling stopped
 * the plan; otherwise it rewrites the range through a true-peak limiter, re-measuring after each
 * pass and correcting the gain until the loudness is within 0.05 of the target or MaxLimitPasses
 * is reached.
 */
#include "document/LoudnessOperations.h"

#include "document/EffectOperations.h"
#include "core/EngineError.h"
#include "document/FrameRange.h"
#include "audio/LoudnessMeter.h"
#include "document/WaveFile.h"
#include "core/StoreFrames.h"
#include "document/DspOperations.h"
#include "core/LargeFile.h"
#include "document/Rewrite.h"
#include "dsp/TruePeakLimiter.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

QString oneDecimal(double Value)
{
    // Never "-0.0": a value that rounds to zero is shown as 0.0.
    const double rounded = std::round(Value * 10.0) / 10.0;
    // For example, −0.04 gives round(−0.4) / 10 = −0.0, which compares equal to 0.0 and is shown
    // as 0.0.
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 1);
}

void raiseProgress(std::atomic<int> &Progress, int Value)
{
    int current = Progress.load();
    // On failure, compare_exchange_weak reloads current; the loop ends once the stored value is at
    // least Value, so progress only rises.
    while (current < Value && !Progress.compare_exchange_weak(current, Value)) {
    }
}

} // namespace

LoudnessOperations::Plan LoudnessOperations::plan(const LoudnessFigures &Figures, double Target,
                                                  double Ceiling)
{
    Plan plan;
    // Without an integrated loudness the gain is 0.
    const double integrated = Figures.Integrated.value_or(Target);
    plan.GainDb = Target - integrated;
    if (const auto peak = LoudnessFigures::decibels(Figures.TruePeak);
        peak && *peak + plan.GainDb > Ceiling) {
        // For example, target −14 LUFS and integrated −20 give a gain of 6 dB; a true peak of −3
        // dBTP would then reach +3, above a −1 ceiling, so the gain becomes 2 dB and Reached is
        // −18.
        plan.GainDb = Ceiling - *peak;
        plan.StoppedAtCeiling = true;
    }
    plan.Reached = integrated + plan.GainDb;
    return plan;
}

QString LoudnessOperations::resultText(const Plan &Plan, double Ceiling)
{
    if (Plan.StoppedAtCeiling)
        return QCoreApplication::translate("LoudnessOperations",
                                           "stopped at %1 LUFS: true peak ceiling %2 dBTP")
            .arg(oneDecimal(Plan.Reached), QString::number(Ceiling, 'g', 4));
    return QCoreApplication::translate("LoudnessOperations", "reached %1 LUFS")
        .arg(oneDecimal(Plan.Reached));
}

LoudnessFigures LoudnessOperations::measureRange(Twavefile &Doc)
{
    const FrameRange range = FrameRange::of(Doc);
    LoudnessFigures figures = measureStore(Doc, *Doc.Store, range.Start, range.Stop, 0, 100);
    // measureStore counts frames from Start; adding Start makes the peak's frame a document
    // position.
    figures.TruePeakFrame += range.Start;
    return figures;
}

LoudnessFigures LoudnessOperations::measureStore(Twavefile &Doc, TLargeFile &Store, int64_t Start,
                                                 int64_t Stop, int From, int To)
{
    const TStoreFrames store(Store, Doc.Channels);
    const int channels = Doc.Channels;
    LoudnessMeter::Job job;
    job.Channels = channels;
    job.Rate = Doc.SampleRate;
    job.Frames = Stop - Start;
    job.Read = [&store, first = Start](int64_t First, uint32_t Frames, float *Out) {
        store.ReadFloats(first + First, Frames, Out);
    };
    job.Cancelled = [&Doc] { return Doc.CancelRequested.load(std::memory_order_relaxed); };
    job.Progress = [&Doc, From, To](int Percent) {
        // For example, From 20, To 30 and 50 % give 25.
        raiseProgress(Doc.Progress, From + Percent * (To - From) / 100);
    };
    LoudnessFigures figures = LoudnessMeter::measure(job);
    Doc.ThrowIfCancelled();
    return figures;
}

void LoudnessOperations::Measure(Twavefile &Doc)
{
    Doc.Progress = 0;
    Doc.Loudness = measureRange(Doc);
    Doc.Progress = 100;
}

double LoudnessOperations::integratedOf(const LoudnessFigures &Figures)
{
    if (!Figures.Integrated)
        throw EngineError(QCoreApplication::translate(
            "LoudnessOperations",
            "There is no integrated loudness to normalize: the audio is silent or shorter than "
            "400 ms."));
    return *Figures.Integrated;
}

void LoudnessOperations::consentToGain(Twavefile &Doc, double Target, double GainDb)
{
    if (GainDb <= LargeGainDb)
        return;
    if (!Doc.AskLargeGain)
        throw EngineError(QCoreApplication::translate(
                              "LoudnessOperations",
                              "Reaching %1 LUFS needs a gain of +%2 dB, more than +40 dB.")
                              .arg(oneDecimal(Target), oneDecimal(GainDb)));
    bool consent = false;
    Doc.RunOnGuiThread([&] { consent = Doc.AskLargeGain(GainDb); });
    if (!consent)
        throw EAbort();
}

void LoudnessOperations::Normalize(Twavefile &Doc)
{
    Doc.Progress = 0;
    Doc.OperationResult.clear();
    const LoudnessFigures figures = measureRange(Doc);
    // Called only for its throw: with no integrated loudness there is nothing to normalize.
    integratedOf(figures);
    const TLoudnessParams &params = Doc.ParamsOf<TLoudnessParams>();
    const double target = params.Target;
    const double ceiling = params.Ceiling;
    const Plan plan = LoudnessOperations::plan(figures, target, ceiling);
    // The question is about the gain after the ceiling cap, which is the gain applied.
    consentToGain(Doc, target, plan.GainDb);
    // Converts dB to amplitude: +6 dB is a factor of about 1.995.
    EffectOperations::Scale(Doc, std::pow(10.0, plan.GainDb / 20.0));
    Doc.OperationResult = resultText(plan, ceiling);
}

void LoudnessOperations::Start(Twavefile &Doc, double Target, double Ceiling, bool Limit,
                               int64_t Start, int64_t Stop)
{
    if (!Limit) {
        Doc.NormalizeLoudness(Target, Ceiling, Start, Stop);
        return;
    }
    // Target and Ceiling are captured by value for the effect to run with.
    Doc.RunEffect([=](Twavefile &D) { NormalizeLimited(D, Target, Ceiling); }, Start, Stop);
}

QString LoudnessOperations::limitedText(double Reached, double ReductionDb)
{
    return QCoreApplication::translate("LoudnessOperations",
                                       "reached %1 LUFS; limited by at most %2 dB")
        .arg(oneDecimal(Reached), oneDecimal(ReductionDb));
}

void LoudnessOperations::NormalizeLimited(Twavefile &Doc, double Target, double Ceiling)
{
    Doc.Progress = 0;
    Doc.OperationResult.clear();
    if (const QString problem = LimiterSettings{Ceiling}.problem(); !problem.isEmpty())
        throw EngineError(problem);
    const FrameRange range = FrameRange::of(Doc);
    const LoudnessFigures figures = measureStore(Doc, *Doc.Store, range.Start, range.Stop, 0, 20);
    const double integrated = integratedOf(figures);
    const Plan plain = plan(figures, Target, Ceiling);
    // Here the consent covers the full gain to the target, which the limited passes start from.
    consentToGain(Doc, Target, Target - integrated);
    if (!plain.StoppedAtCeiling) {
        EffectOperations::Scale(Doc, std::pow(10.0, plain.GainDb / 20.0));
        Doc.OperationResult = resultText(plain, Ceiling);
        return;
    }
    const int64_t frames = Doc.Samples;
    Rewrite rewrite(Doc);
    TLargeFile &out = rewrite.Begin(frames * Doc.Channels * Doc.Kind().bytes());
    // Frames before and after the range are copied unchanged to the same positions in the new
    // store.
    rewrite.Copy(0, range.Start, 0);
    rewrite.Copy(range.Stop, frames - range.Stop, range.Stop);
    const LimiterSettings limiter{Ceiling};
    const double rate = Doc.SampleRate;
    double gainDb = Target - integrated;
    double reached = integrated;
    double reduction = 0.0;
    int64_t clipped = 0;
    // The loudness the last pass reached with its gain: the next gain follows the secant
    // through it and the pass before (limiting makes a dB of gain worth less than a dB).
    double lastGain = 0.0;
    double lastReached = integrated;
    // Progress runs 0–20 for the first measurement, then an equal share per pass: the first half
    // for limiting and the second half for measuring the result.
    const int share = 80 / MaxLimitPasses;
    for (int pass = 0; pass < MaxLimitPasses; ++pass) {
        DspOperations::Pass job;
        job.Make = [&](int Channels) {
            return std::make_unique<TruePeakLimiter>(limiter, rate, Channels);
        };
        job.Done = [&](const AudioEffect &Kernel) {
            // Each pass overwrites it, so the reported reduction is the last pass's.
            reduction = static_cast<const TruePeakLimiter &>(Kernel).largestReductionDb();
        };
        job.Gain = std::pow(10.0, gainDb / 20.0);
        job.ProgressFrom = 20 + pass * share;
        job.ProgressTo = 20 + pass * share + share / 2;
        clipped = DspOperations::run(Doc, out, range.Start, range.Stop, job);
        const LoudnessFigures result = measureStore(Doc, out, range.Start, range.Stop,
                                                    job.ProgressTo, job.ProgressFrom + share);
        // A pass that yields no integrated loudness keeps the previous value.
        reached = result.Integrated.value_or(reached);
        if (std::abs(reached - Target) <= 0.05)
            break;
        // For example, with integrated −20 and target −14, the first pass uses 6 dB and reaches
        // −15.5; the slope is (−15.5 + 20) / 6 = 0.75, so the next gain is 6 + 1.5 / 0.75 = 8 dB.
        // The clamp keeps each correction between 1 and 20 times the shortfall.
        const double slope = std::clamp((reached - lastReached) / (gainDb - lastGain), 0.05, 1.0);
        lastGain = gainDb;
        lastReached = reached;
        gainDb += (Target - reached) / slope;
    }
    // The rewrite finishes whether or not the loop met the target; the result text reports the
    // loudness reached.
    rewrite.Finish(frames, 100);
    Doc.Note = DspOperations::clippedText(clipped);
    Doc.OperationResult = limitedText(reached, reduction);
}
