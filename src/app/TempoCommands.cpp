/*
 * Connects the Tempo, Pitch and Speed actions to execute, each call wrapped in the prompts' guard.
 * execute takes the work range from the view and shows a TTempoForm for it through RunTempoForm.
 * It hands the confirmed settings to the document's ChangeSpeed or ChangeTempo. While the document
 * is still busy with a changed selection, a one-shot OnReady connection then moves the selection
 * to the new length.
 */
#include "app/TempoCommands.h"

#include "app/CommandSet.h"
#include "app/PlaybackControl.h"
#include "app/Prompts.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>

#include <memory>

TTempoCommands::TTempoCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                               TPlaybackControl *Playback, const TPrompts &Prompts, QWidget *Window)
    : QObject(Window), m_document(Document), m_view(View), m_playback(Playback), m_prompts(Prompts),
      m_window(Window)
{
    RunTempoForm = [](TTempoForm &Form) { return Form.exec() == QDialog::Accepted; };
    const auto bind = [this](QAction *Action, TTempoForm::Kind Kind) {
        connect(Action, &QAction::triggered, this,
                [this, Kind] { m_prompts.guard([this, Kind] { execute(Kind); }); });
    };
    bind(Commands->tempoAction, TTempoForm::Kind::Tempo);
    bind(Commands->pitchAction, TTempoForm::Kind::Pitch);
    bind(Commands->speedAction, TTempoForm::Kind::Speed);
}

void TTempoCommands::execute(TTempoForm::Kind Kind)
{
    if (!m_document->Ready || m_document->Busy)
        return;
    m_playback->stopPlayback();
    const auto [start, stop, selected] = m_view->WorkRange(m_document->Samples);
    TTempoForm form(Kind, stop - start, m_document->SampleRate, selected, m_window);
    // Preview starts at the selection's start, or at the cursor position when nothing is selected,
    // and runs to the range's end.
    form.enablePreview(m_document, selected ? start : m_view->Position, stop);
    if (!RunTempoForm(form))
        return;
    const TStretchSettings settings = form.settings();
    if (Kind == TTempoForm::Kind::Speed)
        m_document->ChangeSpeed(settings.Tempo, start, stop);
    else
        m_document->ChangeTempo(settings, start, stop);
    // Nothing follows when the change left the document not busy, or when the range was the whole
    // document.
    if (!m_document->Busy || !selected)
        return;
    // The selection follows the changed range to its new length.
    const int64_t newStop = start + TimeStretcher::outputFrames(stop - start, settings.Tempo);
    // Shared so the slot can hold its own connection and disconnect it on the first OnReady. At
    // that point the new stop is clamped to the document's length.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection =
        connect(m_document, &Twavefile::OnReady, this, [this, connection, start, newStop] {
            disconnect(*connection);
            if (m_document->Ready && m_document->Succeeded)
                m_view->SetSelection(start, std::min(newStop, m_document->Samples), true);
        });
}
