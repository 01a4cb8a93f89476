/*
 * Connects the edit and effect actions to handlers that check the document and view, stop
 * playback, and then call one Twavefile operation on the selection, the cursor or the whole
 * document. Each handler runs inside m_prompts.guard, so a thrown failure ends there; the zoom
 * actions go straight to the view. Effect prompts reuse one Tfilterform got from m_filterForm.
 * Paste finishes asynchronously, so selecting the pasted audio waits for the document's OnReady.
 */
#include "app/EditCommands.h"

#include "app/CommandSet.h"
#include "app/FilterForm.h"
#include "app/PlaybackControl.h"
#include "app/Prompts.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCoreApplication>
#include <QScrollBar>
#include <QSpinBox>
#include <algorithm>
#include <memory>

TEditCommands::TEditCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                             TPlaybackControl *Playback,
                             std::function<Tfilterform &()> FilterForm, QScrollBar *Scroll,
                             const TPrompts &Prompts, QObject *Parent)
    : QObject(Parent), m_document(Document), m_view(View), m_playback(Playback),
      m_filterForm(std::move(FilterForm)), m_scroll(Scroll), m_prompts(Prompts)
{
    // Member pointers are paired with their actions so that one loop below makes every guarded
    // connection.
    const std::pair<QAction *, void (TEditCommands::*)()> handlers[] = {
        {Commands->undoAction, &TEditCommands::UndoActionExecute},
        {Commands->redoAction, &TEditCommands::RedoActionExecute},
        {Commands->cutAction, &TEditCommands::CutActionExecute},
        {Commands->copyAction, &TEditCommands::CopyActionExecute},
        {Commands->pasteAction, &TEditCommands::PasteActionExecute},
        {Commands->deleteAction, &TEditCommands::DeleteActionExecute},
        {Commands->fadeinAction, &TEditCommands::FadeInActionExecute},
        {Commands->fadeoutAction, &TEditCommands::FadeOutActionExecute},
        {Commands->silenceAction, &TEditCommands::SilenceActionExecute},
        {Commands->normalizationAction, &TEditCommands::NormalizationActionExecute},
        {Commands->amplifyIAction, &TEditCommands::AmplifyIActionExecute},
        {Commands->amplifyDAction, &TEditCommands::AmplifyDActionExecute},
        {Commands->reverseAction, &TEditCommands::ReverseActionExecute},
        {Commands->invertAction, &TEditCommands::InvertActionExecute},
    };
    // Undo and Redo throw when a history file is gone; no failure may leave the slot.
    for (const auto &[action, handler] : handlers)
        connect(action, &QAction::triggered, this,
                [this, handler] { m_prompts.guard([this, handler] { (this->*handler)(); }); });
    // Zoom touches only the view, so it skips prepare and the guard.
    connect(Commands->zoominAction, &QAction::triggered, m_view, &TWaveView::ZoomIn);
    connect(Commands->zoomoutAction, &QAction::triggered, m_view, &TWaveView::ZoomOut);
    connect(Commands->zoomfullAction, &QAction::triggered, m_view, &TWaveView::ZoomFull);
}

void TEditCommands::fitPageToDocument()
{
    // Shrinks the scroll bar's page when the document is shorter than it: 1000 samples against a
    // page of 4096 gives a page of 1000. A longer document leaves the page as it is.
    if (int64_t(m_document->Samples) < m_scroll->pageStep())
        m_scroll->setPageStep(int(m_document->Samples));
}

bool TEditCommands::prepare(bool needsSelection)
{
    // With needsSelection only Selected is checked; otherwise only Ready is. Playback stops before
    // any change to the samples.
    if (needsSelection ? !m_view->Selected : !m_document->Ready)
        return false;
    m_playback->stopPlayback();
    return true;
}

void TEditCommands::UndoActionExecute()
{
    if (!prepare(false))
        return;
    m_document->Undo();
    fitPageToDocument();
}

void TEditCommands::RedoActionExecute()
{
    if (!prepare(false))
        return;
    m_document->Redo();
    fitPageToDocument();
}

void TEditCommands::afterRemoval()
{
    // Reads SelStart while the selection still stands, before Deselect drops it.
    m_view->SetCursorPosition(m_view->SelStart);
    // The selection box keeps its texts; its check box and the commands follow at once.
    m_view->Deselect();
}

void TEditCommands::CutActionExecute()
{
    if (!prepare(true))
        return;
    m_document->Cut(m_view->SelStart, m_view->SelStop);
    afterRemoval();
}

void TEditCommands::CopyActionExecute()
{
    if (prepare(true))
        m_document->Copy(m_view->SelStart, m_view->SelStop);
}

void TEditCommands::PasteActionExecute()
{
    // A second paste is refused while an operation is running.
    if (!prepare(false) || m_document->Busy)
        return;
    // A cursor beyond the end pastes at the end.
    const int64_t position = std::min<int64_t>(m_view->Position, m_document->Samples);
    const int64_t before = m_document->Samples;
    m_document->Paste(position);
    // When the document is not Busy after Paste there is nothing to wait for, and no selection is
    // made.
    if (!m_document->Busy)
        return;
    // Once the paste is in, the pasted audio is selected.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(m_document, &Twavefile::OnReady, this, [this, connection, position, before] {
        disconnect(*connection);
        // The growth in samples is the pasted length: with position 200, 1000 samples before and
        // 1500 after, 200 to 700 is selected. A failed or empty paste selects nothing.
        if (m_document->Ready && m_document->Samples > before)
            m_view->SetSelection(position, position + (m_document->Samples - before), true);
    });
}

void TEditCommands::DeleteActionExecute()
{
    if (!prepare(true))
        return;
    m_document->Delete(m_view->SelStart, m_view->SelStop);
    afterRemoval();
}

void TEditCommands::FadeInActionExecute()
{
    if (prepare(true))
        m_document->FadeIn(m_view->SelStart, m_view->SelStop);
}

void TEditCommands::FadeOutActionExecute()
{
    if (prepare(true))
        m_document->FadeOut(m_view->SelStart, m_view->SelStop);
}

bool TEditCommands::askValue(const char *title, const char *name, int minimum, int maximum,
                             int offered, int &value,
                             const std::function<void(Tfilterform &)> &Offer)
{
    // The same form serves every prompt; it is given its title, caption, bounds and offered value
    // anew each time, before Offer adds to it.
    Tfilterform &form = m_filterForm();
    form.setproperties(QCoreApplication::translate("main", title),
                       QCoreApplication::translate("main", name), minimum, maximum, offered);
    if (Offer)
        Offer(form);
    if (!m_prompts.RunFilterForm(form))
        return false;
    // Read only after confirmation; a cancelled prompt leaves value untouched.
    value = form.ValueEdit->value();
    return true;
}

void TEditCommands::SilenceActionExecute()
{
    if (!prepare(false))
        return;
    int ms = 0;
    if (!askValue(QT_TRANSLATE_NOOP("main", "Silence Duration"),
                  QT_TRANSLATE_NOOP("main", "Silence (ms)"), 0, 0, 500, ms))
        return;
    // The prompt has no bounds; a negative length is refused here, before any operation starts.
    if (ms < 0)
        return;
    // Inserted at the cursor whether or not there is a selection; ms is non-negative here, so the
    // cast keeps its value.
    m_document->InsertSilence(m_view->Position, m_view->MsToSamples(uint32_t(ms)));
}

void TEditCommands::NormalizationActionExecute()
{
    if (!prepare(false))
        return;
    int percent = 0;
    if (askValue(QT_TRANSLATE_NOOP("main", "Normalization Settings"),
                 QT_TRANSLATE_NOOP("main", "Normalization (%)"), 0, 100, 95, percent)) {
        // Works on the selection, or on the whole document when there is none.
        if (m_view->Selected)
            m_document->Normalize(percent, m_view->SelStart, m_view->SelStop);
        else
            m_document->Normalize(percent);
    }
}

void TEditCommands::amplify(int offered)
{
    if (!prepare(false))
        return;
    int percent = 0;
    // The preview plays the selection, or from the cursor.
    const int64_t from = m_view->Selected ? m_view->SelStart : m_view->Position;
    const int64_t to = m_view->Selected ? m_view->SelStop : m_document->Samples;
    // Sets up the prompt's preview of the chosen range. The render uses integer scaling unless the
    // document's sample kind is floating point, and negative percents count as 0.
    const auto preview = [this, from, to](Tfilterform &Form) {
        const bool integer = !m_document->Kind().isFloat();
        Form.offerPreview(m_document, from, to, [integer](int Percent) {
            return TPreviewRender::amplify(uint32_t(std::max(Percent, 0)), integer);
        });
    };
    if (askValue(QT_TRANSLATE_NOOP("main", "Amplify"), QT_TRANSLATE_NOOP("main", "Amplify (%)"), 0,
                 200, offered, percent, preview))
        m_document->Amplify(percent, m_view->SelStart, m_view->SelStop);
}

void TEditCommands::AmplifyIActionExecute()
{
    amplify(101);
}

void TEditCommands::AmplifyDActionExecute()
{
    amplify(10);
}

void TEditCommands::ReverseActionExecute()
{
    if (!prepare(false))
        return;
    if (m_view->Selected)
        m_document->Reverse(m_view->SelStart, m_view->SelStop);
    else
        m_document->Reverse();
}

void TEditCommands::InvertActionExecute()
{
    if (!prepare(false))
        return;
    if (m_view->Selected)
        m_document->Invert(m_view->SelStart, m_view->SelStop);
    else
        m_document->Invert();
}
