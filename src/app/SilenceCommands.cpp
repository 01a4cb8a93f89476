/*
 * Wires the three silence commands. Each runs inside the prompts' guard, goes ahead only when
 * prepare finds the document ready and idle (and stops playback), and takes its range from the
 * view's WorkRange. Find and Truncate show TSilenceForm through the replaceable RunSilenceForm and
 * store the confirmed values in QSettings; Split reuses the stored values without a dialog. Find
 * and Split start SilenceOperations::Find and turn its result into markers only after the document
 * reports OnReady with success.
 */
#include "app/SilenceCommands.h"

#include "app/CommandSet.h"
#include "app/PlaybackControl.h"
#include "app/Prompts.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QSettings>
#include <QTimer>

namespace {

const QString ThresholdKey = QStringLiteral("Silence/Threshold");
const QString RelativeKey = QStringLiteral("Silence/Relative");
const QString MinSilenceKey = QStringLiteral("Silence/MinSilence");
const QString MinSoundKey = QStringLiteral("Silence/MinSound");

} // namespace

TSilenceCommands::TSilenceCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                                   TPlaybackControl *Playback, const TPrompts &Prompts,
                                   QWidget *Window)
    : QObject(Window), m_document(Document), m_view(View), m_playback(Playback),
      m_prompts(Prompts), m_window(Window)
{
    // The default runs the dialog modally.
    RunSilenceForm = [](TSilenceForm &Form) { return Form.exec() == QDialog::Accepted; };
    connect(Commands->findSilenceAction, &QAction::triggered, this,
            [this] { m_prompts.guard([this] { find(); }); });
    connect(Commands->splitSilenceAction, &QAction::triggered, this,
            [this] { m_prompts.guard([this] { split(); }); });
    connect(Commands->truncateSilenceAction, &QAction::triggered, this,
            [this] { m_prompts.guard([this] { truncate(); }); });
}

TSilenceSettings TSilenceCommands::savedSettings()
{
    // Missing keys fall back to the initial values of a default TSilenceSettings.
    const QSettings stored;
    TSilenceSettings settings;
    settings.ThresholdDb = stored.value(ThresholdKey, settings.ThresholdDb).toDouble();
    settings.Relative = stored.value(RelativeKey, settings.Relative).toBool();
    settings.MinSilenceSeconds = stored.value(MinSilenceKey, settings.MinSilenceSeconds).toDouble();
    settings.MinSoundSeconds = stored.value(MinSoundKey, settings.MinSoundSeconds).toDouble();
    // A damaged settings file gives the defaults, not a refusal each time.
    return settings.problem().isEmpty() ? settings : TSilenceSettings{};
}

void TSilenceCommands::saveSettings(const TSilenceSettings &Settings)
{
    QSettings stored;
    stored.setValue(ThresholdKey, Settings.ThresholdDb);
    stored.setValue(RelativeKey, Settings.Relative);
    stored.setValue(MinSilenceKey, Settings.MinSilenceSeconds);
    stored.setValue(MinSoundKey, Settings.MinSoundSeconds);
}

bool TSilenceCommands::prepare()
{
    if (!m_document->Ready || m_document->Busy)
        return false;
    m_playback->stopPlayback();
    return true;
}

void TSilenceCommands::find()
{
    if (!prepare())
        return;
    TSilenceForm form(TSilenceForm::TPurpose::Find, savedSettings(), m_window);
    // Busy is checked again after the modal dialog, since work may have started while it was open.
    if (!RunSilenceForm(form) || m_document->Busy)
        return;
    saveSettings(form.settings());
    const auto [start, stop, selected] = m_view->WorkRange(m_document->Samples);
    startFind(form.settings(), form.marks(), start, stop);
}

void TSilenceCommands::split()
{
    if (!prepare())
        return;
    const auto [start, stop, selected] = m_view->WorkRange(m_document->Samples);
    startFind(savedSettings(), TSilenceMarks::SoundRegions, start, stop);
}

void TSilenceCommands::truncate()
{
    if (!prepare())
        return;
    TSilenceForm form(TSilenceForm::TPurpose::Truncate, savedSettings(), m_window);
    if (!RunSilenceForm(form) || m_document->Busy)
        return;
    saveSettings(form.settings());
    const auto [start, stop, selected] = m_view->WorkRange(m_document->Samples);
    // Truncate has no marker step; the range and the keep length go straight to the operation.
    SilenceOperations::Truncate(*m_document, form.settings(), form.keepSeconds(), start, stop);
}

void TSilenceCommands::startFind(const TSilenceSettings &Settings, TSilenceMarks Marks,
                                 int64_t Start, int64_t Stop)
{
    const SilenceOperations::Found found =
        SilenceOperations::Find(*m_document, Settings, Start, Stop);
    // If the document is not busy afterwards, no operation is running and no markers are added.
    if (!m_document->Busy)
        return;
    // The markers change once the operation has ended and the document is idle again.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_document, &Twavefile::OnReady, this, [=, this] {
        // Disconnects on the first OnReady, so each find updates the markers at most once. The
        // shared pointer lets the slot reach its own connection.
        disconnect(*connection);
        if (!m_document->Succeeded)
            return;
        // Deferred to the event loop, so SetMarkers runs only after the current OnReady emission
        // has returned.
        QTimer::singleShot(0, this, [=, this] {
            m_document->SetMarkers(
                SilenceOperations::Marked(m_document->Markers, *found, Marks, Start, Stop));
        });
    });
}
