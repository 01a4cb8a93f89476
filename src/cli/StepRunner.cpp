/*
 * Runs the command line's steps against one Twavefile as a chain of asynchronous operations. start
 * opens the input; with --record, startRecording records first and recorded adopts the take. Each
 * OnReady queues operationEnded, which judges the outcome, prints what the ended step found and
 * calls runNextStep. That loop runs synchronous steps inline and returns as soon as startStep has
 * started an operation. Every failure goes through fail, which prints and keeps the message, then
 * finish, which closes the document once and emits finished. m_running marks an awaited operation;
 * m_messageSeen and m_loaded record what the document signalled for it.
 */
#include "cli/StepRunner.h"

#include "cli/CliRecording.h"
#include "cli/DocumentReport.h"
#include "core/EngineError.h"
#include "audio/LabelText.h"
#include "cli/ProgressLine.h"
#include "cli/UsageError.h"
#include "document/WaveFile.h"
#include "document/DspOperations.h"
#include "document/LoudnessOperations.h"
#include "dsp/DspError.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// A step that failed outside the engine (writing a report); the message is printed as it is.
struct RunFailure {
    // The message is already complete, prefix included, and is printed unchanged.
    QString message;
};

// The document's own prefix, in the language of the run.
QString failedPrefix()
{
    // Translated in the "Twavefile" context so it matches the prefix of the document's own
    // messages.
    return QCoreApplication::translate("Twavefile", "Operation failed: ");
}

void printError(const QString &text)
{
    // stderr gets the local 8-bit encoding, flushed at once so it is not held behind the progress
    // line.
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace

StepRunner::StepRunner(Twavefile &Doc, const CliArguments &Arguments, ProgressLine &Progress,
                       QObject *parent)
    : QObject(parent), m_doc(Doc), m_args(Arguments), m_progress(Progress)
{
    connect(&m_doc, &Twavefile::OnReady, this, &StepRunner::onReady);
    connect(&m_doc, &Twavefile::OnMessage, this, &StepRunner::onMessage);
    connect(&m_doc, &Twavefile::OnLoaded, this, [this] { m_loaded = true; });
    // Notes are informative only: printed at once, never counted as a failure.
    connect(&m_doc, &Twavefile::OnNote, this,
            [](const QString &Text) { printError(QStringLiteral("tarvelo-cli: ") + Text); });
}

StepRunner::~StepRunner() = default;

void StepRunner::start()
{
    // With --record the take becomes the document, so INPUT is not opened.
    if (m_args.record) {
        startRecording();
        return;
    }
    m_running = QStringLiteral("open");
    m_clock.start();
    m_progress.begin(m_running);
    m_doc.Open(m_args.input);
    // Without Busy no operation started and no OnReady will ever come, so the run must end here.
    if (!m_doc.Busy)
        fail(1, failedPrefix() + QCoreApplication::translate("StepRunner", "the input could not be opened"));
}

void StepRunner::startRecording()
{
    m_clock.start();
    // Owned here; its finished signal continues the run in recorded.
    m_recording = std::make_unique<CliRecording>(m_doc, m_args);
    connect(m_recording.get(), &CliRecording::finished, this, &StepRunner::recorded);
    try {
        m_recording->start();
    } catch (const EngineError &e) {
        // A recording that cannot start ends the run with status 1.
        fail(1, failedPrefix() + e.message());
    }
}

void StepRunner::recorded(const QString &TakeFile, const QString &Remark)
{
    if (!Remark.isEmpty())
        printError(QStringLiteral("tarvelo-cli: ") + Remark);
    // recorded runs inside the recording's own finished signal, so it is released and deleted
    // later instead of destroyed while emitting. Clearing m_recording also makes interrupt cancel
    // the operation from now on rather than stopping the take.
    m_recording.release()->deleteLater();
    // Made the document as a recovered store is: taken over where it lies, its index built.
    m_running = QStringLiteral("record");
    // Set before Recover so the OnReady of the operation it starts is handled by onReady.
    m_progress.begin(m_running);
    try {
        m_doc.Recover(TakeFile, QString());
        m_doc.RecordTake(QString());
    } catch (const EngineError &e) {
        m_running.clear();
        fail(1, failedPrefix() + e.message());
        return;
    }
    // As in start: no Busy means no OnReady will come.
    if (!m_doc.Busy) {
        m_running.clear();
        fail(1, failedPrefix() + QCoreApplication::translate("StepRunner", "the input could not be opened"));
    }
}

void StepRunner::interrupt()
{
    // An interrupted take ends there and is kept: the steps still run on what was recorded.
    if (m_recording) {
        m_recording->stop();
        return;
    }
    // The operation is asked to stop through CancelRequested. m_interrupted then makes
    // operationEnded skip the step's report and end the run with status 1 instead of going on.
    m_interrupted = true;
    m_doc.CancelRequested = true;
}

void StepRunner::onReady()
{
    // Empty when no operation is awaited, for example after a synchronous step or after fail; such
    // an OnReady is ignored.
    if (m_running.isEmpty())
        return;
    // The document reports a failure's message right after OnReady, in the same call; look at
    // the outcome once that call has returned and the document is no longer Busy.
    QMetaObject::invokeMethod(this, &StepRunner::operationEnded, Qt::QueuedConnection);
}

void StepRunner::onMessage(const QString &Text)
{
    // The bar is erased first so the message does not share its line.
    m_progress.end();
    // Kept even when not printed, so a batch can read it through failure().
    m_failure = Text;
    if (m_printErrors)
        printError(Text);
    m_messageSeen = true;
}

void StepRunner::operationEnded()
{
    // The name is copied before m_running is cleared; clearing it makes any later OnReady be
    // ignored until the next step starts.
    const QString step = m_running;
    m_running.clear();
    m_progress.end();
    // An open also counts as failed when OnLoaded never came for it, even if the document reports
    // success.
    const bool failed = m_messageSeen || !m_doc.Succeeded
                        || (step == QLatin1String("open") && !m_loaded);
    if (failed) {
        // A failure the document did not put into words still ends the run with status 1.
        const QString reason = m_doc.ErrorText.isEmpty() ? QCoreApplication::translate("StepRunner", "%1 did not complete").arg(step)
                                                         : m_doc.ErrorText;
        // A message from OnMessage was already printed and kept in m_failure; passing '' avoids
        // printing it twice and keeps that text as the failure.
        fail(1, m_messageSeen ? QString() : failedPrefix() + reason);
        return;
    }
    reportTime(step);
    // A save that lost something says what, whatever --quiet says.
    if ((step == QLatin1String("save") || step == QLatin1String("saverange"))
        && m_doc.SaveReport.Noteworthy())
        printError(QStringLiteral("tarvelo-cli: %1: ").arg(step) + m_doc.SaveReport.Text());
    // m_next is 0 after the open or the recording, which has no step to report; otherwise m_next -
    // 1 is the step just ended, because runNextStep advances m_next before starting a step.
    if (m_next > 0 && !m_interrupted) {
        // What the step found, on standard output.
        const CliStep &ended = m_args.steps[m_next - 1];
        try {
            if (ended.kind == CliStep::Kind::Loudness)
                writeLine(DocumentReport::loudnessJson(m_doc));
            else if (ended.kind == CliStep::Kind::LoudNorm && !m_doc.OperationResult.isEmpty())
                writeLine(ended.name + QStringLiteral(": ") + m_doc.OperationResult);
            else if (ended.kind == CliStep::Kind::FindSilence
                     || ended.kind == CliStep::Kind::SplitSilence)
                markSilences(ended);
        } catch (const RunFailure &e) {
            fail(1, e.message);
            return;
        }
    }
    // Checked after the outcome, so a failed operation reports its own reason; a completed but
    // interrupted one still stops the run with status 1.
    if (m_interrupted) {
        fail(1, failedPrefix() + QCoreApplication::translate("Twavefile", "Operation cancelled by user"));
        return;
    }
    runNextStep();
}

void StepRunner::runNextStep()
{
    // Synchronous steps (startStep false) run back to back in this loop, and their time is
    // reported here, since no operationEnded comes for them.
    while (m_next < m_args.steps.size()) {
        // Advanced before the step starts, so operationEnded finds it at m_next - 1.
        const CliStep &step = m_args.steps[m_next++];
        try {
            checkInside(step);
            m_clock.start();
            if (startStep(step))
                return;
            reportTime(step.name);
        } catch (const UsageError &e) {
            // Usage errors end with status 2, and fail then also prints the usage text.
            fail(2, QStringLiteral("tarvelo-cli: ") + e.message());
            return;
        } catch (const EngineError &e) {
            fail(1, failedPrefix() + e.message());
            return;
        } catch (const std::exception &e) {
            fail(1, failedPrefix() + QString::fromLocal8Bit(e.what()));
            return;
        } catch (const RunFailure &e) {
            fail(1, e.message);
            return;
        }
    }
    // Reached only when every step has run without starting a pending operation at the end.
    finish(0);
}

void StepRunner::checkInside(const CliStep &step) const
{
    // Checked against the length when the step starts, because earlier steps may have changed it.
    const qint64 frames = m_doc.Samples;
    // Only the end is compared: with 48000 frames a range 0..48000 passes and 0..50000 is a usage
    // error; a position may equal the length.
    if (step.hasRange && step.stop > frames)
        throw UsageError(QCoreApplication::translate("StepRunner", "%1: the range %2..%3 is not inside the document (%4 frames)")
                             .arg(step.name)
                             .arg(step.start)
                             .arg(step.stop)
                             .arg(frames));
    if (step.hasPosition && step.start > frames)
        throw UsageError(QCoreApplication::translate("StepRunner", "%1: the position %2 is not inside the document (%3 frames)")
                             .arg(step.name)
                             .arg(step.start)
                             .arg(frames));
}

bool StepRunner::startStep(const CliStep &step)
{
    using Kind = CliStep::Kind;
    // The first switch does the steps that finish at once and the preparations; a case that breaks
    // falls through to the second switch, which starts the operation.
    switch (step.kind) {
    case Kind::Info:
        writeInfo();
        return false;
    case Kind::Tag: {
        // A change of the tags only (one undo step, no operation); the saves after it write them.
        TAudioTags tags = m_doc.Tags;
        tags.set(step.tagKey, step.tagValue);
        m_doc.SetTags(tags);
        return false;
    }
    case Kind::Marker:
    case Kind::Region: {
        // A change of the markers only (one undo step, no operation).
        TMarkerList markers = m_doc.Markers;
        // A point marker gets the same start and end; a region uses the step's stop.
        markers.Add({step.start, step.kind == Kind::Region ? step.stop : step.start, step.label});
        m_doc.SetMarkers(markers);
        return false;
    }
    case Kind::Markers:
        writeLine(DocumentReport::markersJson(m_doc));
        return false;
    case Kind::ImportLabels:
        importLabels(step.path);
        return false;
    case Kind::ExportLabels:
        if (const QString error = DocumentReport::writeLabels(m_doc, step.path); !error.isEmpty())
            throw RunFailure{QStringLiteral("tarvelo-cli: ") + QCoreApplication::translate("StepRunner", "cannot write the labels to %1: %2")
                                 .arg(step.path, error)};
        return false;
    case Kind::Index:
        if (const QString error = DocumentReport::writeIndex(m_doc, step.path); !error.isEmpty())
            throw RunFailure{QStringLiteral("tarvelo-cli: ") + QCoreApplication::translate("StepRunner", "cannot write the index to %1: %2")
                                 .arg(step.path, error)};
        return false;
    case Kind::ProfileSave:
        try {
            const TNoiseProfile &profile = m_doc.NoiseProfile;
            profile.CheckFits(profile.Channels(), profile.Rate());
            profile.Save(step.path);
        } catch (const TDspError &e) {
            // Turned into EngineError so runNextStep reports it with the operation-failed prefix
            // and status 1.
            throw EngineError(e.message());
        }
        return false;
    case Kind::DenoiseFile:
        try {
            // The loaded profile replaces the document's, then the denoise below runs with it.
            m_doc.NoiseProfile = TNoiseProfile::Load(step.path);
        } catch (const TDspError &e) {
            throw EngineError(e.message());
        }
        break;
    case Kind::Undo:
    case Kind::Redo:
        // Having nothing to undo or redo is only said on stderr; the step is skipped and the run
        // goes on.
        if (!(step.kind == Kind::Undo ? m_doc.CanUndo() : m_doc.CanRedo())) {
            printError(QStringLiteral("tarvelo-cli: ") + QCoreApplication::translate("StepRunner", "%1: nothing to %1").arg(step.name));
            return false;
        }
        break;
    default:
        break;
    }

    // Set before the call so an OnReady or OnMessage raised for this operation is taken as its
    // outcome; the flag is reset because it belongs to the previous step.
    m_running = step.name;
    m_messageSeen = false;
    m_progress.begin(step.name);
    // Only the saves and the region export can report here that they refused to start.
    bool started = true;
    switch (step.kind) {
    case Kind::Delete: m_doc.Delete(step.start, step.stop); break;
    case Kind::Silence: m_doc.InsertSilence(step.start, step.length); break;
    case Kind::FadeIn: m_doc.FadeIn(step.start, step.stop); break;
    case Kind::FadeOut: m_doc.FadeOut(step.start, step.stop); break;
    case Kind::Normalize:
        step.hasRange ? m_doc.Normalize(step.percent, step.start, step.stop)
                      : m_doc.Normalize(step.percent);
        break;
    case Kind::Reverse: step.hasRange ? m_doc.Reverse(step.start, step.stop) : m_doc.Reverse(); break;
    case Kind::Invert: step.hasRange ? m_doc.Invert(step.start, step.stop) : m_doc.Invert(); break;
    case Kind::Amplify: m_doc.Amplify(step.percent, step.start, step.stop); break;
    case Kind::Loudness: {
        const auto [first, stop] = step.rangeIn(m_doc.Samples);
        m_doc.MeasureLoudness(first, stop);
        break;
    }
    case Kind::LoudNorm: {
        const auto [first, stop] = step.rangeIn(m_doc.Samples);
        LoudnessOperations::Start(m_doc, step.target, step.ceiling, step.limit, first, stop);
        break;
    }
    case Kind::Equalize:
    case Kind::HighPass:
    case Kind::LowPass:
    case Kind::Compress:
    case Kind::Limit: {
        const auto [start, stop] = step.rangeIn(m_doc.Samples);
        if (step.kind == Kind::Equalize)
            DspOperations::Equalize(m_doc, step.equalizer, start, stop);
        else if (step.kind == Kind::Compress)
            DspOperations::Compress(m_doc, step.compressor, start, stop);
        else if (step.kind == Kind::Limit)
            DspOperations::Limit(m_doc, step.limiter, start, stop);
        else
            DspOperations::Filter(m_doc, step.filter, start, stop);
        break;
    }
    case Kind::Resample: m_doc.Resample(uint32_t(step.rate)); break;
    case Kind::Channels: m_doc.ChangeChannels(step.channels, step.normalizedDownMix); break;
    case Kind::Tempo:
    case Kind::Pitch:
        m_doc.ChangeTempo(step.stretch, step.hasRange ? step.start : 0,
                          step.hasRange ? step.stop : m_doc.Samples);
        break;
    case Kind::Speed:
        m_doc.ChangeSpeed(step.ratio, step.hasRange ? step.start : 0,
                          step.hasRange ? step.stop : m_doc.Samples);
        break;
    case Kind::Denoise:
    case Kind::DenoiseLearnt:
    case Kind::DenoiseFile:
    case Kind::Dehum: {
        TNoiseReductionSettings settings;
        // Denoise sets Automatic and ReduceNoise; DenoiseLearnt and DenoiseFile set ReduceNoise
        // only; Dehum sets neither. Each passes step.mains as HumHz.
        settings.Automatic = step.kind == Kind::Denoise;
        settings.ReduceNoise = step.kind != Kind::Dehum;
        settings.HumHz = step.mains;
        const int64_t stop = step.hasRange ? step.stop : m_doc.Samples;
        m_doc.ReduceNoise(settings, step.hasRange ? step.start : 0, stop);
        break;
    }
    case Kind::LearnNoise: m_doc.LearnNoiseProfile(step.start, step.stop); break;
    case Kind::FindSilence:
    case Kind::SplitSilence:
        // The range and the finds are kept so markSilences can turn them into markers once OnReady
        // has come.
        m_silenceRange = step.rangeIn(m_doc.Samples);
        m_silences = SilenceOperations::Find(m_doc, step.silence, m_silenceRange.first,
                                             m_silenceRange.second);
        break;
    case Kind::TruncateSilence: {
        const auto [start, stop] = step.rangeIn(m_doc.Samples);
        SilenceOperations::Truncate(m_doc, step.silence, step.keepSeconds, start, stop);
        break;
    }
    case Kind::Copy: m_doc.Copy(step.start, step.stop); break;
    case Kind::Cut: m_doc.Cut(step.start, step.stop); break;
    case Kind::Paste: m_doc.Paste(step.start); break;
    case Kind::Undo:
    case Kind::Redo: {
        // A tag step is undone or redone at once, without an operation.
        const size_t tagSteps = m_doc.Metadata.UndoSteps.size();
        step.kind == Kind::Undo ? m_doc.Undo() : m_doc.Redo();
        if (m_doc.Metadata.UndoSteps.size() != tagSteps) {
            m_running.clear();
            m_progress.end();
            return false;
        }
        break;
    }
    case Kind::Save:
    case Kind::SaveRange: {
        // Set before the save so the encoder questions are answered from the step's options
        // without asking anyone.
        useSaveOptions(step);
        // save writes the whole document (as Save As does); saverange a part, which leaves the
        // document modified.
        started = step.kind == Kind::Save ? m_doc.SaveAs(step.path)
                                          : m_doc.SaveRange(step.path, step.start, step.stop);
        break;
    }
    case Kind::ExportRegions: {
        useSaveOptions(step);
        // PATTERN is a path: its folder, its name without the extension, its extension.
        const QFileInfo pattern(step.path);
        TExportSettings settings;
        settings.Folder = pattern.absolutePath();
        settings.Extension = pattern.suffix().toLower();
        // Example: "out/take-#.flac" gives the absolute folder of out, extension "flac", and
        // pattern "take-#" once the 5 characters ".flac" are chopped.
        settings.Pattern = pattern.fileName().chopped(settings.Extension.size() + 1);
        QString problem;
        started = m_doc.ExportRegions(settings, &problem);
        // A refusal with a reason fails with that reason; without one it reaches the generic "did
        // not start" below.
        if (!started && !problem.isEmpty()) {
            m_running.clear();
            m_progress.end();
            throw RunFailure{failedPrefix() + problem};
        }
        break;
    }
    case Kind::Info:
    case Kind::Index:
    case Kind::Tag:
    case Kind::Marker:
    case Kind::Region:
    case Kind::Markers:
    case Kind::ImportLabels:
    case Kind::ExportLabels:
    case Kind::ProfileSave:
        break;
    }
    // A step counts as started only when the document is Busy, because only then will OnReady
    // come.
    if (started && m_doc.Busy)
        return true;
    m_running.clear();
    m_progress.end();
    throw RunFailure{failedPrefix() + QCoreApplication::translate("StepRunner", "%1 did not start").arg(step.name)};
}

void StepRunner::markSilences(const CliStep &step)
{
    // split-silence marks the sound between silences; otherwise the silences become markers or
    // regions as the step asks.
    const TSilenceMarks marks = step.kind == CliStep::Kind::SplitSilence ? TSilenceMarks::SoundRegions
                                : step.silenceMarkers                    ? TSilenceMarks::Markers
                                                                         : TSilenceMarks::Regions;
    // One SetMarkers call makes all new markers one undo step.
    m_doc.SetMarkers(SilenceOperations::Marked(m_doc.Markers, *m_silences, marks,
                                               m_silenceRange.first, m_silenceRange.second));
    writeLine(step.name + QStringLiteral(": ")
              + QCoreApplication::translate("StepRunner", "%1 silences found").arg(m_silences->size()));
}

void StepRunner::useSaveOptions(const CliStep &step)
{
    const TMP3Settings mp3 = step.mp3;
    // Each callback captures its own copy of the step's settings and returns true, so the save
    // goes on without a dialog.
    m_doc.AskMp3Settings = [mp3](TMP3Settings &Settings) {
        Settings = mp3;
        return true;
    };
    m_doc.FlacLevel = step.flacLevel;
    // The bit depth changes only when given; dither is always taken from the step.
    if (step.depth.given)
        m_doc.SaveDepth = step.depth.bits;
    m_doc.Dither = step.depth.dither;
    const TOpusSettings opus = step.opus;
    m_doc.AskOpusSettings = [opus](TOpusSettings &Settings) {
        Settings = opus;
        return true;
    };
    const TVorbisSettings vorbis = step.vorbis;
    m_doc.AskVorbisSettings = [vorbis](TVorbisSettings &Settings) {
        Settings = vorbis;
        return true;
    };
}

void StepRunner::importLabels(const QString &FileName)
{
    QByteArray text;
    if (const QString reason = TLabelText::ReadFile(FileName, text); !reason.isEmpty())
        throw EngineError(QCoreApplication::translate("StepRunner", "cannot read the labels from %1: %2")
                              .arg(FileName, reason));
    // Added to the markers there are, as one step; what could not be taken is said.
    const TLabelText::Import imported = TLabelText::Take(text, m_doc.SampleRate, m_doc.Samples);
    TMarkerList markers = m_doc.Markers;
    markers.AddAll(imported.Markers.Items());
    m_doc.SetMarkers(markers);
    if (const QString leftOut = imported.Text(); !leftOut.isEmpty())
        printError(QStringLiteral("tarvelo-cli: import-labels: ") + leftOut);
}

void StepRunner::writeInfo()
{
    writeLine(DocumentReport::infoJson(m_doc));
}

void StepRunner::writeLine(const QString &text)
{
    // Standard output gets UTF-8, unlike stderr; a short write or a failed flush, for example on a
    // closed pipe, becomes a RunFailure.
    const QByteArray line = text.toUtf8() + '\n';
    if (std::fwrite(line.constData(), 1, size_t(line.size()), stdout) != size_t(line.size())
        || std::fflush(stdout) != 0)
        throw RunFailure{QStringLiteral("tarvelo-cli: ") + QCoreApplication::translate("StepRunner", "cannot write to standard output")};
}

void StepRunner::reportTime(const QString &step) const
{
    // Seconds from nanoseconds to three places, e.g. 1234567890 ns prints 1.235.
    if (m_args.times)
        printError(QStringLiteral("tarvelo-cli: time %1 %2")
                       .arg(step)
                       .arg(double(m_clock.nsecsElapsed()) / 1e9, 0, 'f', 3));
}

void StepRunner::fail(int status, const QString &message)
{
    // The bar is erased before any message is printed.
    m_progress.end();
    if (!message.isEmpty())
        m_failure = message;
    if (!message.isEmpty() && m_printErrors)
        printError(message);
    if (status == 2 && m_printErrors)
        printError(CliArguments::usage().trimmed());
    finish(status);
}

void StepRunner::finish(int status)
{
    // Guards against a second finish, so the document is closed and finished emitted only once.
    if (m_finished)
        return;
    m_finished = true;
    // Closed before the signal so its store files are gone by the time the receiver acts on the
    // status.
    m_doc.Close();
    emit finished(status);
}
