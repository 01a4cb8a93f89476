/*
 * Connects the Loudness, Change Sample Rate and Change Channels actions to their handlers, each
 * run through m_prompts.guard. Every handler first calls prepare, which refuses a document that is
 * not ready or is busy, and stops playback. Loudness hands the selection, or the whole document,
 * to a TLoudnessForm made on first use. The other two run a TConvertForm through the replaceable
 * RunConvertForm and start the document operation. Resample also remaps the cursor and selection
 * once the asynchronous conversion reports ready.
 */
#include "app/LoudnessCommands.h"

#include "app/CommandSet.h"
#include "app/ConvertForm.h"
#include "app/LoudnessForm.h"
#include "app/PlaybackControl.h"
#include "app/Prompts.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCoreApplication>

#include <algorithm>
#include <memory>

TLoudnessCommands::TLoudnessCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                                     TPlaybackControl *Playback, const TPrompts &Prompts,
                                     QWidget *Window)
    : QObject(Window), m_document(Document), m_view(View), m_playback(Playback),
      m_prompts(Prompts), m_window(Window)
{
    // The default runs the prompt modally and counts only Accepted as confirmation.
    RunConvertForm = [](TConvertForm &Form) { return Form.exec() == QDialog::Accepted; };
    // The document calls this before a large gain; the gain appears with one decimal (42.36 shows
    // as "+42.4 dB"), and only Yes lets it proceed.
    m_document->AskLargeGain = [this](double GainDb) {
        return m_prompts.Ask(QMessageBox::Question,
                             QCoreApplication::translate(
                                 "main", "Reaching the loudness target needs a gain of +%1 dB. "
                                         "Apply it?")
                                 .arg(GainDb, 0, 'f', 1),
                             QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
    };
    connect(Commands->loudnessAction, &QAction::triggered, this,
            [this] { m_prompts.guard([this] { LoudnessActionExecute(); }); });
    connect(Commands->resampleAction, &QAction::triggered, this,
            [this] { m_prompts.guard([this] { ResampleActionExecute(); }); });
    connect(Commands->channelsAction, &QAction::triggered, this,
            [this] { m_prompts.guard([this] { ChannelsActionExecute(); }); });
}

bool TLoudnessCommands::prepare()
{
    if (!m_document->Ready || m_document->Busy)
        return false;
    m_playback->stopPlayback();
    return true;
}

TLoudnessForm &TLoudnessCommands::loudnessForm()
{
    // Made once and parented to the window, so Qt deletes it with the window; its GoTo moves the
    // view's cursor to the frame it is given.
    if (!m_loudnessForm) {
        m_loudnessForm = new TLoudnessForm(m_document, m_window);
        m_loudnessForm->GoTo = [this](int64_t Frame) {
            m_view->SetCursorPosition(Frame);
        };
    }
    return *m_loudnessForm;
}

void TLoudnessCommands::LoudnessActionExecute()
{
    if (!prepare())
        return;
    if (m_view->Selected)
        loudnessForm().measure(m_view->SelStart, m_view->SelStop, true);
    else
        loudnessForm().measure(0, m_document->Samples, false);
}

void TLoudnessCommands::ResampleActionExecute()
{
    if (!prepare())
        return;
    TConvertForm form(TConvertForm::Kind::Rate, m_document->SampleRate, m_document->Channels,
                      m_window);
    if (!RunConvertForm(form))
        return;
    // The old rate is kept now because SampleRate holds the new rate once the conversion ends.
    const uint32_t from = m_document->SampleRate;
    m_document->Resample(form.rate(), form.quality());
    // A document left idle means no conversion is running, so there is nothing to remap.
    if (!m_document->Busy)
        return;
    // The cursor and the selection stay at their times in the converted document.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_document, &Twavefile::OnReady, this, [this, connection, from] {
        disconnect(*connection);
        const uint32_t to = m_document->SampleRate;
        if (!m_document->Ready || !m_document->Succeeded || to == from)
            return;
        // Scales by the ratio of the rates: frame 44100 at 44100 → 48000 Hz becomes 48000. A long
        // double product avoids int64 overflow, the result truncates toward zero, and it is capped
        // at Samples.
        auto scaled = [&](int64_t Frame) {
            return std::min<int64_t>(int64_t(
                static_cast<long double>(Frame) * to / from), m_document->Samples);
        };
        if (m_view->Selected)
            m_view->SetSelection(scaled(m_view->SelStart), scaled(m_view->SelStop), true);
        m_view->SetCursorPosition(scaled(m_view->Position));
    });
}

void TLoudnessCommands::ChannelsActionExecute()
{
    if (!prepare())
        return;
    TConvertForm form(TConvertForm::Kind::Channels, m_document->SampleRate, m_document->Channels,
                      m_window);
    if (RunConvertForm(form))
        m_document->ChangeChannels(form.channels(), form.normalized());
}
