/*
 * Binds five effect actions to one execute path. That path checks the document, stops playback,
 * takes the work range from the view, runs a TEffectForm of that kind, and then hands its settings
 * to the matching DspOperations call. The dialog runs through the replaceable RunEffectForm, which
 * by default is a modal exec that counts only Accepted.
 */
#include "app/EffectCommands.h"

#include "app/CommandSet.h"
#include "app/PlaybackControl.h"
#include "app/Prompts.h"
#include "document/DspOperations.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>

TEffectCommands::TEffectCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                                 TPlaybackControl *Playback, const TPrompts &Prompts,
                                 QWidget *Window)
    : QObject(Window), m_document(Document), m_view(View), m_playback(Playback), m_prompts(Prompts),
      m_window(Window)
{
    RunEffectForm = [](TEffectForm &Form) { return Form.exec() == QDialog::Accepted; };
    const auto bind = [this](QAction *Action, TEffectForm::Kind Kind) {
        connect(Action, &QAction::triggered, this,
                [this, Kind] { m_prompts.guard([this, Kind] { execute(Kind); }); });
    };
    bind(Commands->equalizerAction, TEffectForm::Kind::Equalizer);
    bind(Commands->highPassAction, TEffectForm::Kind::HighPass);
    bind(Commands->lowPassAction, TEffectForm::Kind::LowPass);
    bind(Commands->compressorAction, TEffectForm::Kind::Compressor);
    bind(Commands->limiterAction, TEffectForm::Kind::Limiter);
}

void TEffectCommands::execute(TEffectForm::Kind Kind)
{
    // Nothing happens while the document is not ready or is still busy with an earlier operation.
    if (!m_document->Ready || m_document->Busy)
        return;
    m_playback->stopPlayback();
    const auto [start, stop, selected] = m_view->WorkRange(m_document->Samples);
    TEffectForm form(Kind, m_document->SampleRate, selected, m_window);
    // Without a selection the preview plays from the cursor to the range's end, not from the
    // range's start.
    form.enablePreview(m_document, selected ? start : m_view->Position, stop);
    if (!RunEffectForm(form))
        return;
    switch (Kind) {
    case TEffectForm::Kind::Equalizer:
        DspOperations::Equalize(*m_document, form.equalizer(), start, stop);
        break;
    case TEffectForm::Kind::HighPass:
    // Both kinds share one filter call; passFilter() carries which of the two it is.
    case TEffectForm::Kind::LowPass:
        DspOperations::Filter(*m_document, form.passFilter(), start, stop);
        break;
    case TEffectForm::Kind::Compressor:
        DspOperations::Compress(*m_document, form.compressor(), start, stop);
        break;
    case TEffectForm::Kind::Limiter:
        DspOperations::Limit(*m_document, form.limiter(), start, stop);
        break;
    }
}
