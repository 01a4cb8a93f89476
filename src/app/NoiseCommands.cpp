/*
 * Wires the Reduce Noise action to execute, which takes the work range from the view, runs the
 * noise dialog on it and, once it is confirmed, hands its settings and range to the document.
 */
#include "app/NoiseCommands.h"

#include "app/CommandSet.h"
#include "app/PlaybackControl.h"
#include "app/Prompts.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>

TNoiseCommands::TNoiseCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                               TPlaybackControl *Playback, const TPrompts &Prompts, QWidget *Window)
    : QObject(Window), m_document(Document), m_view(View), m_playback(Playback), m_prompts(Prompts),
      m_window(Window)
{
    RunNoiseForm = [](TNoiseForm &Form) { return Form.exec() == QDialog::Accepted; };
    connect(Commands->reduceNoiseAction, &QAction::triggered, this,
            [this] { m_prompts.guard([this] { execute(); }); });
}

void TNoiseCommands::execute()
{
    if (!m_document->Ready || m_document->Busy)
        return;
    m_playback->stopPlayback();
    const auto [start, stop, selected] = m_view->WorkRange(m_document->Samples);
    TNoiseForm form(m_document, start, stop, selected, m_prompts, m_window);
    // Preview starts at the selection's start, or without a selection at the view's cursor, and
    // runs to the range's end.
    form.enablePreview(selected ? start : m_view->Position, stop);
    // OK is not offered while a profile is being learnt; nothing else may be running either.
    if (!RunNoiseForm(form) || m_document->Busy)
        return;
    // The range is the one the dialog's note described.
    m_document->ReduceNoise(form.settings(), start, stop);
}
