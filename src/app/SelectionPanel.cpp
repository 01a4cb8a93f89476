/*
 * Ties the selection box to the view, the document and the time commands. The view's OnSelect and
 * OnCursor push positions into the edits, the check box, status panel 1 and the time display.
 * Typed bounds go back only through selClick, which parses them in the current format, clamps the
 * end to the last frame and passes them to SetSelection or SetSelectionMs. The shared
 * selectiontype reference (0 is milliseconds, any other value frames) picks the format throughout.
 * setEditFormat must run before the edits are refilled, because it switches between an input mask
 * and a digit validator, and that changes how the text is read.
 */
#include "app/SelectionPanel.h"

#include "app/CommandSet.h"
#include "app/MainTexts.h"
#include "app/Prompts.h"
#include "app/StatusPanels.h"
#include "app/TimeFormat.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QToolButton>

namespace {

// The text a frame edit starts from.
const QString kZeroFrames = QStringLiteral("0");
// Shown in a time field where no digit was typed; read as 0.
constexpr QChar kBlank = QLatin1Char('_');

} // namespace

TSelectionPanel::TSelectionPanel(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                                 TStatusPanels *Status, QLabel *TimeDisplay,
                                 const TPrompts &Prompts, int32_t &selectiontype, QWidget *Parent)
    : QGroupBox(Parent), m_document(Document), m_view(View), m_commands(Commands), m_status(Status),
      m_timeDisplay(TimeDisplay), m_prompts(Prompts), m_selectiontype(selectiontype)
{
    MainTexts::setText(this, QT_TRANSLATE_NOOP("main", "  Selection  "));
    BeginLabel = new QLabel(this);
    MainTexts::setText(BeginLabel, QT_TRANSLATE_NOOP("main", "Begin:"));
    EndLabel = new QLabel(this);
    MainTexts::setText(EndLabel, QT_TRANSLATE_NOOP("main", "End:"));
    selstart = new QLineEdit(kZeroFrames, this);
    selstop = new QLineEdit(kZeroFrames, this);
    PickStartMS = new QToolButton(this);
    PickStopMS = new QToolButton(this);
    sel = new QCheckBox(this);
    MainTexts::setText(sel, QT_TRANSLATE_NOOP("main", "Selected"));
    selstart->setObjectName(QStringLiteral("selstart"));
    selstop->setObjectName(QStringLiteral("selstop"));
    sel->setObjectName(QStringLiteral("sel"));
    for (QLineEdit *edit : {selstart, selstop})
        edit->setFixedWidth(96);
    for (QToolButton *pick : {PickStartMS, PickStopMS}) {
        MainTexts::setText(pick, QT_TRANSLATE_NOOP("main", "Pick"));
        pick->setAutoRaise(true);
    }

    // Both buttons read "Pick": their names say which bound each one takes.
    BeginLabel->setBuddy(selstart);
    EndLabel->setBuddy(selstop);
    MainTexts::setAccessible(selstart, QT_TRANSLATE_NOOP("main", "Selection begin"),
                             QT_TRANSLATE_NOOP("main", "Typed here, applied with Enter or Selected"));
    MainTexts::setAccessible(selstop, QT_TRANSLATE_NOOP("main", "Selection end"),
                             QT_TRANSLATE_NOOP("main", "Typed here, applied with Enter or Selected"));
    MainTexts::setAccessible(PickStartMS, QT_TRANSLATE_NOOP("main", "Pick begin"),
                             QT_TRANSLATE_NOOP("main", "Takes the cursor position as the begin"));
    MainTexts::setAccessible(PickStopMS, QT_TRANSLATE_NOOP("main", "Pick end"),
                             QT_TRANSLATE_NOOP("main", "Takes the cursor position as the end"));
    MainTexts::setAccessible(sel, QT_TRANSLATE_NOOP("main", "Selected"),
                             QT_TRANSLATE_NOOP("main", "Shows the typed selection in the waveform, or hides it"));
    for (QToolButton *pick : {PickStartMS, PickStopMS})
        pick->setFocusPolicy(Qt::TabFocus);

    auto *grid = new QGridLayout(this);
    grid->addWidget(BeginLabel, 0, 0);
    grid->addWidget(selstart, 0, 1);
    grid->addWidget(PickStartMS, 0, 2);
    grid->addWidget(EndLabel, 1, 0);
    grid->addWidget(selstop, 1, 1);
    grid->addWidget(PickStopMS, 1, 2);
    grid->addWidget(sel, 2, 1, 1, 2);

    connect(sel, &QCheckBox::clicked, this, &TSelectionPanel::selClick);
    connect(PickStartMS, &QToolButton::clicked, this, &TSelectionPanel::PickStartSClick);
    connect(PickStopMS, &QToolButton::clicked, this, &TSelectionPanel::PickStopSClick);
    connect(m_commands->msAction, &QAction::triggered, this, &TSelectionPanel::MsActionExecute);
    connect(m_commands->smplAction, &QAction::triggered, this, &TSelectionPanel::SmplActionExecute);
    connect(m_commands->selectallAction, &QAction::triggered, this,
            &TSelectionPanel::SelectAllActionExecute);
    connect(m_commands->deselectallAction, &QAction::triggered, this,
            &TSelectionPanel::DeselectAllActionExecute);
    // The view's selection reports drive the edits, the check box and the selection commands.
    connect(m_view, &TWaveView::OnSelect, this, &TSelectionPanel::onSelect);
    // Enter in a field applies the typed selection.
    for (QLineEdit *edit : {selstart, selstop}) {
        // Checking first means Enter always shows the typed selection instead of hiding it.
        connect(edit, &QLineEdit::returnPressed, this, [this] {
            sel->setChecked(true);
            selClick();
        });
    }
    // A longer document may need more digits of minutes.
    connect(m_document, &Twavefile::OnLoaded, this, [this] {
        // Only the millisecond mask depends on the length, and a new minute width makes the old
        // text unusable, so the edits restart at zero.
        if (msFormat()) {
            setEditFormat();
            resetEdits();
        }
    });
    connect(m_view, &TWaveView::OnCursor, this, &TSelectionPanel::onCursor);
}

void TSelectionPanel::applyTimeFormat()
{
    // Any stored value but 0 means frames: the edits then take the frame format too.
    (msFormat() ? m_commands->msAction : m_commands->smplAction)->setChecked(true);
    setEditFormat();
    resetEdits();
    // The view's ruler follows the same format as the edits.
    m_view->TimeFormatMs = msFormat();
}

void TSelectionPanel::setEditFormat()
{
    // Times are masked fields: the separators stay, typed digits overwrite, and what was left
    // blank reads as 0. Minutes take three digits, more for a document that needs them.
    static const QRegularExpression framePattern(QStringLiteral("[0-9]{0,12}"));
    // The document's length in whole minutes; an unloaded document counts as 0.
    const uint32_t minutes = m_document->Ready ? m_view->SamplesToMs(m_document->Samples) / 60000 : 0;
    // For example, 120 minutes needs 3 digits and 1500 minutes needs 4; the width is never below
    // 3.
    m_minuteDigits = std::max<int>(3, int(QString::number(minutes).size()));
    // '0': a digit that may be left blank, so an incomplete field is still accepted (and Enter
    // still applies it).
    const QString mask = QString(m_minuteDigits, QLatin1Char('0')) + QStringLiteral(":00.000;")
                         + kBlank;
    for (QLineEdit *edit : {selstart, selstop}) {
        // Deleting a null validator does nothing. Removing the frame validator on each switch
        // keeps validators from piling up on the edit and leaves the time edits without one.
        delete edit->validator();
        if (msFormat()) {
            edit->setInputMask(mask);
        } else {
            // Without clearing the mask, frame numbers would be forced into the time layout.
            edit->setInputMask(QString());
            // Accepts up to 12 digits with no sign; an empty field also passes.
            edit->setValidator(new QRegularExpressionValidator(framePattern, edit));
        }
    }
}

QString TSelectionPanel::fieldMs(uint32_t ms) const
{
    // Left-pads with zeros to the minute digits plus 7 characters for ":ss.zzz", so a short minute
    // count fills the mask's leading places.
    return FormatMs(ms).rightJustified(m_minuteDigits + 7, QLatin1Char('0'));
}

QString TSelectionPanel::fieldText(const QLineEdit *edit) const
{
    // Frame fields have no mask. A masked field is read from its display text so that blanks
    // appear as '_' and become '0': "0_1:0_.5__" reads as "001:00.500".
    if (edit->inputMask().isEmpty())
        return edit->text().trimmed();
    return edit->displayText().replace(kBlank, QLatin1Char('0'));
}

void TSelectionPanel::resetEdits()
{
    const QString zero = msFormat() ? fieldMs(0) : kZeroFrames;
    selstart->setText(zero);
    selstop->setText(zero);
}

QString TSelectionPanel::positionText(int64_t frames, uint32_t ms) const
{
    return msFormat() ? fieldMs(ms) : QString::number(frames);
}

void TSelectionPanel::setSelectionCommands(bool selected)
{
    // The state records whether there is a selection, then apply updates the commands to match.
    m_commands->State.selectionChanged(selected);
    m_commands->apply();
}

void TSelectionPanel::onSelect(qint64 start, qint64 stop, quint32 startms, quint32 stopms,
                               bool selected)
{
    // An unselected report leaves the typed bounds in place so they can still be applied.
    if (selected) {
        selstart->setText(positionText(start, startms));
        selstop->setText(positionText(stop, stopms));
    }
    setSelectionCommands(selected);
    // Blocks the check box's signals while it mirrors the view's state.
    const QSignalBlocker blocker(sel);
    sel->setChecked(selected);
}

void TSelectionPanel::onCursor(qint64 position, quint32 positions)
{
    // Panel 1 shows the cursor in the current format; the big display always shows milliseconds.
    m_status->setPanel(1, TStatusPanels::cursorText(positionText(position, positions)));
    m_timeDisplay->setText(FormatMs(positions));
}

template <typename T, typename Parse>
bool TSelectionPanel::readEdit(const QLineEdit *edit, Parse parse, const char *error,
                               T &value) const
{
    // parse returns a value that tests false on failure and is dereferenced on success. The error
    // message quotes the text as read, with blanks already turned into zeros.
    const QString text = fieldText(edit);
    const auto parsed = parse(text);
    if (!parsed) {
        m_prompts.tell(MainTexts::tr(error).arg(text), QMessageBox::Critical);
        return false;
    }
    value = *parsed;
    return true;
}

bool TSelectionPanel::readFrames(const QLineEdit *edit, int64_t &frames) const
{
    return readEdit(edit, ParseInteger,
                    QT_TRANSLATE_NOOP("main", "\"%1\" is not a valid integer value"), frames);
}

bool TSelectionPanel::readMs(const QLineEdit *edit, uint32_t &ms) const
{
    return readEdit(edit, ParseMs, QT_TRANSLATE_NOOP("main", "\"%1\" is not a valid time value"),
                    ms);
}

void TSelectionPanel::selClick()
{
    // An empty or unloaded document has nothing to select; the edits and the check box stay as
    // they are.
    if (!m_document->Ready || m_document->Samples == 0)
        return;
    // A refused time leaves the selection as drawn; the check box and commands show it again.
    const auto refused = [this] {
        const QSignalBlocker blocker(sel);
        sel->setChecked(m_view->Selected);
        setSelectionCommands(m_view->Selected);
    };
    const int64_t samples = m_document->Samples;
    if (msFormat()) {
        uint32_t startms = 0, stopms = 0;
        if (!readMs(selstart, startms) || !readMs(selstop, stopms))
            return refused();
        // An end past the last frame is pulled back to the last frame's time: with 1000 frames,
        // any later end becomes SamplesToMs(999).
        if (m_view->MsToSamples(stopms) >= samples)
            stopms = m_view->SamplesToMs(samples - 1);
        // Writes the clamped end back so the field shows what was applied.
        selstop->setText(fieldMs(stopms));
        m_view->SetSelectionMs(startms, stopms, sel->isChecked());
    } else {
        int64_t start = 0, stop = 0;
        if (!readFrames(selstart, start) || !readFrames(selstop, stop))
            return refused();
        // With 1000 frames, a typed end of 5000 becomes 999.
        if (stop >= samples)
            stop = samples - 1;
        selstop->setText(QString::number(stop));
        // Both bounds are floored at 0 before they reach the view.
        m_view->SetSelection(std::max<int64_t>(start, 0), std::max<int64_t>(stop, 0),
                             sel->isChecked());
    }
    // The commands follow the check box, which now matches the applied selection.
    setSelectionCommands(sel->isChecked());
}

void TSelectionPanel::PickStartSClick()
{
    // Pick only fills the field; nothing changes until Selected or Enter.
    selstart->setText(positionText(m_view->Position, m_view->PositionMs));
}

void TSelectionPanel::PickStopSClick()
{
    selstop->setText(positionText(m_view->Position, m_view->PositionMs));
}

void TSelectionPanel::SelectAllActionExecute()
{
    if (!m_document->Ready)
        return;
    if (msFormat()) {
        selstart->setText(fieldMs(0));
        // The end is the full length, one past the last frame; selClick then clamps it to the last
        // frame.
        selstop->setText(fieldMs(m_view->SamplesToMs(m_document->Samples)));
    } else {
        selstart->setText(kZeroFrames);
        // With 1000 frames the field shows "1000" and the applied end is 999.
        selstop->setText(QString::number(m_document->Samples));
    }
    sel->setChecked(true);
    selClick();
}

void TSelectionPanel::DeselectAllActionExecute()
{
    // Reapplies the typed bounds with the selection hidden; if the bounds are refused, the check
    // box returns to the view's state.
    sel->setChecked(false);
    selClick();
}

void TSelectionPanel::MsActionExecute()
{
    m_commands->msAction->setChecked(true);
    // Stored through the reference, so the settings keep the choice.
    m_selectiontype = 0;
    // The format is set before filling, so the new text fits the mask or the validator.
    setEditFormat();
    if (m_document->Ready) {
        // Shows the view's selection bounds in the new format, even when the selection is hidden.
        selstart->setText(fieldMs(m_view->SamplesToMs(m_view->SelStart)));
        selstop->setText(fieldMs(m_view->SamplesToMs(m_view->SelStop)));
    } else {
        resetEdits();
    }
    m_status->setPanel(1, TStatusPanels::cursorText(FormatMs(m_view->PositionMs)));
    m_view->TimeFormatMs = true;
    // Repaints so the ruler redraws in the new format.
    m_view->Repaint();
}

void TSelectionPanel::SmplActionExecute()
{
    m_commands->smplAction->setChecked(true);
    m_selectiontype = 1;
    setEditFormat();
    if (m_document->Ready) {
        selstart->setText(QString::number(m_view->SelStart));
        selstop->setText(QString::number(m_view->SelStop));
    } else {
        resetEdits();
    }
    m_status->setPanel(1, TStatusPanels::cursorText(QString::number(m_view->Position)));
    m_view->TimeFormatMs = false;
    m_view->Repaint();
}
