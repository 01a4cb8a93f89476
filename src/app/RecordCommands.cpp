#include "app/RecordCommands.h"

#include "app/CommandSet.h"
#include "app/Config.h"
#include "app/Prompts.h"
#include "app/RecordingMeter.h"
#include "app/StatusPanels.h"
#include "core/DiskSpace.h"
#include "core/MarkerList.h"
#include "document/Recorder.h"
#include "document/TakeOperations.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QKeySequence>
#include <QMenu>
#include <algorithm>
#include <memory>

namespace {

QString said(const char *Text)
{
    return QCoreApplication::translate("TRecordCommands", Text);
}

// H:MM:SS of Seconds.
QString clock(int64_t Seconds)
{
    return QStringLiteral("%1:%2:%3")
        .arg(Seconds / 3600)
        .arg(Seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Seconds % 60, 2, 10, QLatin1Char('0'));
}

// A take started with less than this left on the disk is asked about first.
constexpr int64_t AskBelowSeconds = 60;

} // namespace

TRecordCommands::TRecordCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                                 TStatusPanels *Status, const TPrompts &Prompts,
                                 const config &Settings, QWidget *Window)
    : QObject(Window), m_document(Document), m_view(View), m_commands(Commands), m_status(Status),
      m_prompts(Prompts), m_settings(Settings), m_window(Window)
{
    m_meter = new TRecordingMeter(Status);
    m_meter->hide();
    Status->addPermanentWidget(m_meter);
    // The meter within 50 ms of the input: 10 ms fragments, the writer's 10 ms wait, this 25 ms.
    m_timer.setInterval(25);
    connect(&m_timer, &QTimer::timeout, this, &TRecordCommands::poll);
    connect(Commands->recordAction, &QAction::triggered, this, &TRecordCommands::toggle);
}

TRecordCommands::~TRecordCommands()
{
    // The window's view may be gone already: it is not told; nothing draws it after this.
    if (m_recorder)
        m_recorder->Stop();
}

void TRecordCommands::toggle()
{
    if (m_recorder)
        stop();
    else
        start();
}

void TRecordCommands::start()
{
    if (m_document->Busy) {
        m_prompts.tell(said("Wait until the running operation has ended."), QMessageBox::Information);
        return;
    }
    // Into the open document in its own format, else a new one in the settings' format.
    m_intoDocument = m_document->Ready && m_document->Samples > 0;
    TRecordSettings settings;
    settings.Format.Source = m_settings.recordsource;
    if (m_intoDocument) {
        settings.Format.Rate = m_document->SampleRate;
        settings.Format.Channels = m_document->Channels;
        settings.Format.Kind = m_document->Kind();
        const auto range = m_view->WorkRange(m_document->Samples);
        m_start = range.Selected ? range.Start : std::clamp<int64_t>(m_view->Position, 0, m_document->Samples);
        m_stop = range.Selected ? range.Stop : m_start;
    } else {
        settings.Format.Rate = uint32_t(m_settings.recordrate);
        settings.Format.Channels = m_settings.recordchannels;
        settings.Format.Kind = m_settings.recordfloat ? TStoreKind::Float32 : TStoreKind::Int16;
    }
    settings.Monitor = m_settings.recordmonitor;
    const int64_t bytesPerSecond
        = int64_t(settings.Format.Rate) * settings.Format.Channels * settings.Format.Kind.bytes();
    const QString folder = m_document->WorkspaceFolder();
    if (!folder.isEmpty() && DiskSpace::available(folder) / std::max<int64_t>(bytesPerSecond, 1) < AskBelowSeconds
        && m_prompts.Ask(QMessageBox::Question,
                         said("Less than a minute of recording fits on the disk that holds the "
                              "workspace (%1). Record anyway?").arg(folder),
                         QMessageBox::Yes | QMessageBox::No)
               != QMessageBox::Yes)
        return;
    const bool started = m_prompts.guard([&] {
        m_recorder = std::make_unique<TRecorder>(*m_document, settings);
        m_recorder->Start();
    });
    if (!started) {
        m_recorder.reset();
        return;
    }
    if (!m_recorder->Note().isEmpty())
        m_status->showMessage(m_recorder->Note(), 5000);
    // A new document is drawn as the take grows (a take into an open one shows once placed).
    if (!m_intoDocument && m_recorder->Shown())
        m_view->TakeStarted(m_recorder->Shown());
    m_meter->Reset(m_recorder->Format().Channels);
    m_meter->show();
    lockCommands(true);
    m_clock.start();
    m_bytesLeft = folder.isEmpty() ? 0 : DiskSpace::available(folder);
    m_timer.start();
    poll();
}

QString TRecordCommands::statusText() const
{
    if (!m_recorder)
        return QString();
    const TCaptureFormat &format = m_recorder->Format();
    const int64_t bytesPerSecond = int64_t(format.Rate) * format.Channels * format.Kind.bytes();
    const int64_t dropouts = int64_t(m_recorder->Dropouts().size());
    return said("Recording %1 — %2 left on disk — dropouts: %3")
        .arg(clock(m_recorder->Frames() / std::max<int64_t>(format.Rate, 1)),
             clock(m_bytesLeft / std::max<int64_t>(bytesPerSecond, 1)))
        .arg(dropouts);
}

void TRecordCommands::poll()
{
    if (!m_recorder)
        return;
    std::vector<float> peaks(size_t(m_recorder->Format().Channels));
    m_recorder->TakePeaks(peaks.data(), int(peaks.size()));
    m_meter->Show(peaks, m_clock.elapsed());
    // The free space once a second: statvfs is cheap, but not worth 20 calls a second.
    if (m_clock.elapsed() / 1000 != (m_clock.elapsed() - m_timer.interval()) / 1000)
        m_bytesLeft = DiskSpace::available(m_document->WorkspaceFolder());
    m_status->showMessage(statusText());
    if (!m_intoDocument)
        m_view->OpeningProgress();
    if (!m_recorder->Running())
        stop();
}

void TRecordCommands::stop()
{
    m_timer.stop();
    m_recorder->Stop();
    lockCommands(false);
    m_meter->hide();
    m_status->clearMessage();
    const QString reason = m_recorder->EndReason();
    const QString take = m_recorder->TakeFile();
    const std::vector<TDropout> dropouts = m_recorder->Dropouts();
    const int64_t frames = m_recorder->Frames();
    // The view lets go of the take's peaks before they go.
    if (!m_intoDocument)
        m_view->TakeEnded();
    m_recorder.reset();
    if (frames == 0) {
        QFile::remove(take);
        m_document->RecordTake(QString());
    } else if (m_intoDocument) {
        // One undo step; the take's file goes once the document has taken its samples.
        auto done = std::make_shared<QMetaObject::Connection>();
        *done = connect(m_document, &Twavefile::OnReady, this, [this, done, take] {
            disconnect(*done);
            QFile::remove(take);
            m_document->RecordTake(QString());
        });
        m_document->RunEffect(TakeOperations::Place({take, dropouts}), m_start, m_stop);
    } else {
        // The take becomes the document where it lies; its dropouts become markers once loaded.
        auto done = std::make_shared<QMetaObject::Connection>();
        *done = connect(m_document, &Twavefile::OnReady, this, [this, done, dropouts] {
            disconnect(*done);
            if (dropouts.empty())
                return;
            // Once the load's OnReady has returned: the document is still Busy inside it.
            QMetaObject::invokeMethod(this, [this, dropouts] {
                TMarkerList markers = m_document->Markers;
                for (const TDropout &dropout : dropouts)
                    markers.Add({dropout.At, dropout.At, TRecorder::DropoutName()});
                m_document->SetMarkers(markers);
            }, Qt::QueuedConnection);
        });
        m_prompts.guard([&] {
            m_document->Recover(take, QString());
            m_document->RecordTake(QString());
        });
    }
    if (!reason.isEmpty())
        m_prompts.tell(reason, QMessageBox::Warning);
}

void TRecordCommands::lockCommands(bool Locked)
{
    QAction *record = m_commands->recordAction;
    if (Locked) {
        m_locked.clear();
        for (QAction *action : m_commands->findChildren<QAction *>()) {
            if (action == record || action->menu())
                continue;
            m_locked.emplace_back(action, action->isEnabled());
            action->setEnabled(false);
        }
        record->setShortcuts({QKeySequence(Qt::Key_R), QKeySequence(Qt::Key_Space)});
        return;
    }
    for (const auto &[action, enabled] : m_locked)
        action->setEnabled(enabled);
    m_locked.clear();
    record->setShortcuts({QKeySequence(Qt::Key_R)});
}
