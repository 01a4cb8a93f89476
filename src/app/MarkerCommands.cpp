/*
 * Connects the Markers menu to handlers that copy the document's marker list, change the copy and
 * hand it back through SetMarkers, so each change is one document step. The constructor builds the
 * hidden list panel, wraps the add, import and export handlers in the prompts' guard, and binds
 * the four jump actions to Jump with their direction and extend flags. Enabling follows OnReady
 * and OnLoaded and looks only at Ready; the changing handlers test Busy themselves through
 * canChange. The prompts are held by reference and must outlive these commands.
 */
#include "app/MarkerCommands.h"

#include "app/CommandSet.h"
#include "core/EngineError.h"
#include "audio/LabelText.h"
#include "app/MainTexts.h"
#include "app/MarkerPanel.h"
#include "audio/Player.h"
#include "app/Prompts.h"
#include "app/SelectionPanel.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QSaveFile>
#include <QTableWidget>
#include <algorithm>

namespace {

// Marked with QT_TRANSLATE_NOOP only so the translation tools find it; import and export both pass
// it through MainTexts::tr at each use.
const char *const kLabelFilter =
    QT_TRANSLATE_NOOP("main", "Label text (*.txt)|*.txt|All files (*)|*");

} // namespace

TMarkerCommands::TMarkerCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                                 TSelectionPanel *Selection, const TPrompts &Prompts,
                                 QMainWindow *Window)
    : QObject(Window), m_document(Document), m_view(View), m_commands(Commands),
      m_prompts(Prompts)
{
    // The panel asks the selection panel for the time format through this callback, so each
    // Refresh follows the current ms or samples choice.
    m_panel = new TMarkerPanel(Document, View, [Selection] { return Selection->msFormat(); },
                               Window);
    Window->addDockWidget(Qt::RightDockWidgetArea, m_panel);
    m_panel->hide();
    // run turns a member handler into a slot that calls it inside m_prompts.guard; the jump
    // actions below are connected without the guard.
    const auto run = [this](void (TMarkerCommands::*handler)()) {
        return [this, handler] { m_prompts.guard([this, handler] { (this->*handler)(); }); };
    };
    connect(Commands->addMarkerAction, &QAction::triggered, this, run(&TMarkerCommands::AddMarker));
    connect(Commands->addRegionAction, &QAction::triggered, this, run(&TMarkerCommands::AddRegion));
    connect(Commands->importLabelsAction, &QAction::triggered, this,
            run(&TMarkerCommands::ImportLabels));
    connect(Commands->exportLabelsAction, &QAction::triggered, this,
            run(&TMarkerCommands::ExportLabels));
    connect(Commands->previousMarkerAction, &QAction::triggered, this, [this] { Jump(false, false); });
    connect(Commands->nextMarkerAction, &QAction::triggered, this, [this] { Jump(true, false); });
    connect(Commands->selectPreviousAction, &QAction::triggered, this, [this] { Jump(false, true); });
    connect(Commands->selectNextAction, &QAction::triggered, this, [this] { Jump(true, true); });
    // The one-time resize happens only for a docked panel; a floating panel leaves m_panelSized
    // false, so it is sized the first time it is shown docked.
    connect(Commands->markerListAction, &QAction::toggled, this, [this](bool shown) {
        m_panel->setVisible(shown);
        // The first time it opens, wide enough for whole names and times; later as left.
        if (shown && !m_panelSized && !m_panel->isFloating()) {
            m_panelSized = true;
            // parent() is the Window given to the QObject base in the constructor, so this cast
            // holds.
            auto *window = static_cast<QMainWindow *>(parent());
            window->resizeDocks({m_panel}, {m_panel->WholeWidth()}, Qt::Horizontal);
        }
        if (shown) {
            m_panel->raise();
            m_panel->Table->setFocus();
        }
    });
    // This also fires when the toggle above shows the panel; setChecked with the state the action
    // already has emits no toggled, so the two connections do not loop.
    connect(m_panel, &QDockWidget::visibilityChanged, this, [this] {
        // Closed by its own button or tabbed away: the check mark follows.
        m_commands->markerListAction->setChecked(!m_panel->isHidden());
    });
    // The times follow the format the selection shows.
    for (QAction *scale : {Commands->msAction, Commands->smplAction})
        connect(scale, &QAction::triggered, m_panel, &TMarkerPanel::Refresh);
    connect(Document, &Twavefile::OnReady, this, &TMarkerCommands::updateEnabled);
    connect(Document, &Twavefile::OnLoaded, this, &TMarkerCommands::updateEnabled);
    updateEnabled();
}

bool TMarkerCommands::canChange() const
{
    return m_document->Ready && !m_document->Busy;
}

void TMarkerCommands::updateEnabled()
{
    // Busy is not checked here, so the actions stay enabled during an operation; the changing
    // handlers then return without effect.
    for (QAction *action : m_commands->markerActions())
        action->setEnabled(m_document->Ready);
}

// Tries 1, 2, 3 and so on: with "Marker 1" and "Marker 3" taken, n=1 is taken and n=2 gives
// "Marker 2". The loop ends because the list is finite.
QString TMarkerCommands::UniqueName(const TMarkerList &Markers, const QString &Pattern)
{
    for (int n = 1;; ++n) {
        const QString name = Pattern.arg(n);
        const auto taken = std::any_of(Markers.Items().begin(), Markers.Items().end(),
                                       [&name](const TMarker &m) { return m.Name == name; });
        if (!taken)
            return name;
    }
}

void TMarkerCommands::AddMarker()
{
    if (!canChange())
        return;
    // While playing, the marker goes where the listener is, and playback goes on.
    const bool playing = m_view->Player && m_view->Player->Playing();
    // The position is clamped to 0..Samples below, so the marker always lies within the audio.
    const int64_t at = playing ? m_view->Player->GetPosition() : int64_t(m_view->Position);
    TMarkerList markers = m_document->Markers;
    markers.Add({std::clamp<int64_t>(at, 0, m_document->Samples), 0,
                 UniqueName(markers, MainTexts::tr("Marker %1"))});
    m_document->SetMarkers(markers);
}

void TMarkerCommands::AddRegion()
{
    // A region needs a selection at least one sample long; an empty or missing selection adds
    // nothing.
    if (!canChange() || !m_view->Selected || m_view->SelStop <= m_view->SelStart)
        return;
    TMarkerList markers = m_document->Markers;
    markers.Add({m_view->SelStart, m_view->SelStop,
                 UniqueName(markers, MainTexts::tr("Region %1"))});
    m_document->SetMarkers(markers);
}

void TMarkerCommands::Jump(bool Forward, bool Extend)
{
    if (!m_document->Ready || m_document->Busy)
        return;
    const int64_t from = m_view->Position;
    const int64_t edge = Forward ? m_document->Markers.NextEdge(from)
                                 : m_document->Markers.PreviousEdge(from);
    // A negative edge means no marker edge lies that way; the cursor and selection then stay as
    // they are.
    if (edge < 0)
        return;
    // An edge beyond the end leaves the cursor at the last position, Samples.
    const int64_t to = std::min<int64_t>(edge, m_document->Samples);
    // As Shift with the arrow keys: the edge the cursor is not on stays.
    const int64_t anchor = !m_view->Selected            ? from
                           : from == m_view->SelStart ? m_view->SelStop
                                                      : m_view->SelStart;
    // Read before the cursor moves, so the restart below depends on whether playback ran when the
    // command began.
    const bool playing = m_view->Player && m_view->Player->Playing();
    m_view->SetCursorPosition(to);
    if (Extend)
        m_view->SetSelection(std::min(anchor, to), std::max(anchor, to), anchor != to);
    else if (m_view->Selected)
        m_view->Deselect();
    m_view->FollowCursor();
    // Playing goes on from the new place.
    if (playing && !Extend)
        m_view->Play();
}

void TMarkerCommands::ImportLabels()
{
    if (!canChange())
        return;
    TFileDialogRequest request;
    request.Filter = MainTexts::tr(kLabelFilter);
    request.Folder = QFileInfo(m_document->SourceName).absolutePath();
    if (!m_prompts.AskFileName(request))
        return;
    QByteArray text;
    // An empty reason means the file was read; any other text is shown and the markers stay
    // untouched.
    if (const QString reason = TLabelText::ReadFile(request.FileName, text); !reason.isEmpty()) {
        m_prompts.tell(MainTexts::tr("The label file %1 could not be read: %2")
                           .arg(request.FileName, reason),
                       QMessageBox::Warning);
        return;
    }
    TLabelText::Import read;
    try {
        // An EngineError from the conversion ends the import with no change to the markers.
        read = TLabelText::Take(text, m_document->SampleRate, m_document->Samples);
    } catch (const EngineError &error) {
        m_prompts.tell(error.message(), QMessageBox::Warning);
        return;
    }
    // The labels join what is there; what could not be taken is said.
    TMarkerList markers = m_document->Markers;
    // The imported items are added to a copy, so the merge is one step; the left-out report comes
    // after the change.
    markers.AddAll(read.Markers.Items());
    m_document->SetMarkers(markers);
    if (const QString leftOut = read.Text(); !leftOut.isEmpty())
        m_prompts.tell(leftOut, QMessageBox::Information);
}

void TMarkerCommands::ExportLabels()
{
    // Only Ready is needed: exporting reads the markers without changing them, so it also works
    // while an operation runs.
    if (!m_document->Ready)
        return;
    TFileDialogRequest request;
    request.Save = true;
    request.Filter = MainTexts::tr(kLabelFilter);
    request.Folder = QFileInfo(m_document->SourceName).absolutePath();
    // The proposed name swaps the source's last suffix for .txt: "a.b.wav" gives "a.b.txt".
    request.FileName = QFileInfo(m_document->SourceName).completeBaseName() + QStringLiteral(".txt");
    if (!m_prompts.AskFileName(request))
        return;
    // QSaveFile replaces the target only at commit, so a failed open, short write or failed commit
    // leaves any existing file as it was.
    QSaveFile file(request.FileName);
    const QByteArray text = TLabelText::Format(m_document->Markers, m_document->SampleRate);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        m_prompts.tell(MainTexts::tr("The label file %1 could not be written: %2")
                           .arg(request.FileName, file.errorString()),
                       QMessageBox::Warning);
}
