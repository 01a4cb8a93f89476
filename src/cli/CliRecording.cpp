/*
 * Runs one --record take through TRecorder. start() turns the parsed record options into settings,
 * creates the recorder, starts it and starts a 20 ms timer. poll() reports progress from that
 * timer and does all of the ending, once the recorder stops by itself or stop() has been called.
 * Ending means stopping the timer and recorder, then emitting finished() with the take file and
 * the remarks.
 */
#include "cli/CliRecording.h"

#include "cli/CliArguments.h"
#include "document/Recorder.h"

#include <QStringList>
#include <cstdio>

CliRecording::CliRecording(Twavefile &Doc, const CliArguments &Arguments, QObject *parent)
    : QObject(parent), m_doc(Doc), m_args(Arguments)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &CliRecording::poll);
}

CliRecording::~CliRecording() = default;

void CliRecording::start()
{
    TRecordSettings settings;
    settings.Format.Source = m_args.recordSource;
    settings.Format.Rate = uint32_t(m_args.recordRate);
    settings.Format.Channels = m_args.recordChannels;
    settings.Format.Kind = m_args.recordFloat ? TStoreKind::Float32 : TStoreKind::Int16;
    settings.MaxSeconds = m_args.recordSeconds;
    m_recorder = std::make_unique<TRecorder>(m_doc, settings);
    // Cleared so that a stop asked before this start cannot end the new take at its first poll.
    m_stopAsked = false;
    m_recorder->Start();
    m_timer.start();
}

void CliRecording::stop()
{
    // Only sets a flag. The recorder is stopped and finished() emitted by the next poll, so the
    // ending runs on one path.
    m_stopAsked = true;
}

void CliRecording::poll()
{
    const int64_t durable = m_recorder->DurableFrames();
    // A line is printed only when the durable count grew, and stdout is flushed so a reader of the
    // pipe sees it at once.
    if (durable > m_reported) {
        m_reported = durable;
        std::printf("{\"durable\": %lld}\n", static_cast<long long>(durable));
        std::fflush(stdout);
    }
    if (m_recorder->Running() && !m_stopAsked)
        return;
    // The timer is stopped first so no later poll can emit finished() a second time.
    m_timer.stop();
    m_recorder->Stop();
    QStringList remarks;
    if (!m_recorder->Note().isEmpty())
        remarks << m_recorder->Note();
    if (!m_recorder->EndReason().isEmpty())
        remarks << m_recorder->EndReason();
    for (const TDropout &dropout : m_recorder->Dropouts())
        remarks << QStringLiteral("%1 at frame %2 (%3 frames of silence)")
                       .arg(TRecorder::DropoutName())
                       .arg(dropout.At)
                       .arg(dropout.Frames);
    // The remarks are joined by newlines; with no note, end reason or dropout the remark is empty.
    emit finished(m_recorder->TakeFile(), remarks.join(QLatin1Char('\n')));
}
