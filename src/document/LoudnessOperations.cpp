#include "document/LoudnessOperations.h"

#include "document/EffectOperations.h"
#include "core/EngineError.h"
#include "document/FrameRange.h"
#include "audio/LoudnessMeter.h"
#include "document/WaveFile.h"
#include "core/StoreFrames.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace {

QString oneDecimal(double Value)
{
    // Never "-0.0": a value that rounds to zero is shown as 0.0.
    const double rounded = std::round(Value * 10.0) / 10.0;
    return QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 1);
}

void raiseProgress(std::atomic<int> &Progress, int Value)
{
    int current = Progress.load();
    while (current < Value && !Progress.compare_exchange_weak(current, Value)) {
    }
}

} // namespace

LoudnessOperations::Plan LoudnessOperations::plan(const LoudnessFigures &Figures, double Target,
                                                  double Ceiling)
{
    Plan plan;
    const double integrated = Figures.Integrated.value_or(Target);
    plan.GainDb = Target - integrated;
    if (const auto peak = LoudnessFigures::decibels(Figures.TruePeak);
        peak && *peak + plan.GainDb > Ceiling) {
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
    const TStoreFrames store(*Doc.Store, Doc.Channels);
    const int channels = Doc.Channels;
    LoudnessMeter::Job job;
    job.Channels = channels;
    job.Rate = Doc.SampleRate;
    job.Frames = range.Length();
    job.Read = [&store, first = range.Start](int64_t First, uint32_t Frames, float *Out) {
        store.ReadFloats(first + First, Frames, Out);
    };
    job.Cancelled = [&Doc] { return Doc.CancelRequested.load(std::memory_order_relaxed); };
    job.Progress = [&Doc](int Percent) { raiseProgress(Doc.Progress, Percent); };
    LoudnessFigures figures = LoudnessMeter::measure(job);
    Doc.ThrowIfCancelled();
    figures.TruePeakFrame += range.Start;
    return figures;
}

void LoudnessOperations::Measure(Twavefile &Doc)
{
    Doc.Progress = 0;
    Doc.Loudness = measureRange(Doc);
    Doc.Progress = 100;
}

void LoudnessOperations::Normalize(Twavefile &Doc)
{
    Doc.Progress = 0;
    Doc.OperationResult.clear();
    const LoudnessFigures figures = measureRange(Doc);
    if (!figures.Integrated)
        throw EngineError(QCoreApplication::translate(
            "LoudnessOperations",
            "There is no integrated loudness to normalize: the audio is silent or shorter than "
            "400 ms."));
    const double target = Doc.LoudnessTarget;
    const double ceiling = Doc.TruePeakCeiling;
    const Plan plan = LoudnessOperations::plan(figures, target, ceiling);
    if (plan.GainDb > LargeGainDb) {
        if (!Doc.AskLargeGain)
            throw EngineError(QCoreApplication::translate(
                                  "LoudnessOperations",
                                  "Reaching %1 LUFS needs a gain of +%2 dB, more than +40 dB.")
                                  .arg(oneDecimal(target), oneDecimal(plan.GainDb)));
        bool consent = false;
        Doc.RunOnGuiThread([&] { consent = Doc.AskLargeGain(plan.GainDb); });
        if (!consent)
            throw EAbort();
    }
    EffectOperations::Scale(Doc, std::pow(10.0, plan.GainDb / 20.0));
    Doc.OperationResult = resultText(plan, ceiling);
}
