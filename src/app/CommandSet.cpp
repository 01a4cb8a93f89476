/*
 * Creates every command action of the main window from one table, then places those same actions
 * in the menu bar, tool bar and pop-up menu. The constructor turns each row of kRows into a
 * QAction, stores it through the row's member pointer and adds it to the window. It also groups
 * the two scale actions and copies the enable state from State through apply. buildMainMenu,
 * addToolAction and buildPopupMenu remember the menu bar, the Tools menu and the pop-up. This lets
 * assignAccessLetters choose letters for all of them together.
 */
#include "app/CommandSet.h"

#include "app/AccessLetters.h"
#include "app/Icons.h"
#include "app/MainTexts.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QIcon>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QWidget>

namespace {

// One row per command. Trailing blanks of a caption are dropped where it is shown (MainTexts).
struct TCommandRow {
    // Pointer to the TCommandSet field that receives the created action.
    QAction *TCommandSet::*member;
    const char *name;     // object name of the action
    const char *caption;  // translatable, context "main"
    // For example, "Ctrl++; Ctrl+=" gives two sequences for one command, and "Alt+F4; Ctrl+Q" two
    // for Exit.
    const char *shortcut; // portable texts of QKeySequences separated by "; ", "" for none
    const char *hint;     // nullptr = the caption (without its trailing blanks), "" = none
    // Stored as the action's "category" property. Tool actions get "Tools" the same way.
    const char *category;
    const char *icon; // resource name under :/icons, "" for none
};

// clang-format off
const TCommandRow kRows[] = {
    {&TCommandSet::openAction, "openAction", QT_TRANSLATE_NOOP("main", "Open"), "Ctrl+O", nullptr, "File", "open"},
    {&TCommandSet::closeAction, "closeAction", QT_TRANSLATE_NOOP("main", "Close"), "", nullptr, "File", "close"},
    {&TCommandSet::saveAction, "saveAction", QT_TRANSLATE_NOOP("main", "Save"), "Ctrl+S", nullptr, "File", "save"},
    {&TCommandSet::saveasAction, "saveasAction", QT_TRANSLATE_NOOP("main", "Save As..."), "", nullptr, "File", "saveas"},
    {&TCommandSet::saveselectedAction, "saveselectedAction", QT_TRANSLATE_NOOP("main", "Save Selected As...          "), "", nullptr, "File", "saveselected"},
    {&TCommandSet::exportregionsAction, "exportregionsAction", QT_TRANSLATE_NOOP("main", "Export Regions..."), "", nullptr, "File", ""},
    {&TCommandSet::propertiesAction, "propertiesAction", QT_TRANSLATE_NOOP("main", "File Properties"), "", "", "File", "properties"},
    {&TCommandSet::settingsAction, "settingsAction", QT_TRANSLATE_NOOP("main", "Settings"), "", "", "File", "settings"},
    {&TCommandSet::exitAction, "exitAction", QT_TRANSLATE_NOOP("main", "Exit"), "Alt+F4; Ctrl+Q", "", "File", "exit"},
    {&TCommandSet::zoominAction, "zoominAction", QT_TRANSLATE_NOOP("main", "Zoom In                  "), "Ctrl++; Ctrl+=", nullptr, "View", "zoomin"},
    {&TCommandSet::zoomoutAction, "zoomoutAction", QT_TRANSLATE_NOOP("main", "Zoom Out"), "Ctrl+-", nullptr, "View", "zoomout"},
    {&TCommandSet::zoomfullAction, "zoomfullAction", QT_TRANSLATE_NOOP("main", "Zoom Full"), "Ctrl+0", nullptr, "View", "zoomfull"},
    {&TCommandSet::msAction, "msAction", QT_TRANSLATE_NOOP("main", "Milliseconds"), "", "", "View", ""},
    {&TCommandSet::smplAction, "smplAction", QT_TRANSLATE_NOOP("main", "Samples"), "", "", "View", ""},
    {&TCommandSet::spectrogramAction, "spectrogramAction", QT_TRANSLATE_NOOP("main", "Spect&rogram"), "", QT_TRANSLATE_NOOP("main", "Show the frequencies as a spectrogram"), "View", "spectrogram"},
    {&TCommandSet::logFrequencyAction, "logFrequencyAction", QT_TRANSLATE_NOOP("main", "Logarithmic &Frequency Axis"), "", "", "View", ""},
    {&TCommandSet::undoAction, "undoAction", QT_TRANSLATE_NOOP("main", "Undo"), "Ctrl+Z", nullptr, "Edit", "undo"},
    {&TCommandSet::redoAction, "redoAction", QT_TRANSLATE_NOOP("main", "Redo"), "Ctrl+Shift+Z; Ctrl+Y", nullptr, "Edit", "redo"},
    {&TCommandSet::cutAction, "cutAction", QT_TRANSLATE_NOOP("main", "Cut"), "Ctrl+X", nullptr, "Edit", "cut"},
    {&TCommandSet::copyAction, "copyAction", QT_TRANSLATE_NOOP("main", "Copy"), "Ctrl+C", nullptr, "Edit", "copy"},
    {&TCommandSet::pasteAction, "pasteAction", QT_TRANSLATE_NOOP("main", "Paste"), "Ctrl+V", nullptr, "Edit", "paste"},
    {&TCommandSet::deleteAction, "deleteAction", QT_TRANSLATE_NOOP("main", "Delete"), "Del", nullptr, "Edit", "delete"},
    {&TCommandSet::selectallAction, "selectallAction", QT_TRANSLATE_NOOP("main", "Select All"), "Ctrl+A", "", "Edit", ""},
    {&TCommandSet::deselectallAction, "deselectallAction", QT_TRANSLATE_NOOP("main", "Deselect All                   "), "", "", "Edit", ""},
    {&TCommandSet::addMarkerAction, "addMarkerAction", QT_TRANSLATE_NOOP("main", "Add Marker"), "M", QT_TRANSLATE_NOOP("main", "Add a marker at the cursor, or where playback is"), "Markers", ""},
    {&TCommandSet::addRegionAction, "addRegionAction", QT_TRANSLATE_NOOP("main", "Add Region from Selection"), "Shift+M", nullptr, "Markers", ""},
    {&TCommandSet::previousMarkerAction, "previousMarkerAction", QT_TRANSLATE_NOOP("main", "Previous Marker"), "Ctrl+Left", QT_TRANSLATE_NOOP("main", "The cursor to the previous marker or region edge"), "Markers", ""},
    {&TCommandSet::nextMarkerAction, "nextMarkerAction", QT_TRANSLATE_NOOP("main", "Next Marker"), "Ctrl+Right", QT_TRANSLATE_NOOP("main", "The cursor to the next marker or region edge"), "Markers", ""},
    {&TCommandSet::selectPreviousAction, "selectPreviousAction", QT_TRANSLATE_NOOP("main", "Select to Previous Marker"), "Ctrl+Shift+Left", nullptr, "Markers", ""},
    {&TCommandSet::selectNextAction, "selectNextAction", QT_TRANSLATE_NOOP("main", "Select to Next Marker"), "Ctrl+Shift+Right", nullptr, "Markers", ""},
    {&TCommandSet::markerListAction, "markerListAction", QT_TRANSLATE_NOOP("main", "Marker List"), "", QT_TRANSLATE_NOOP("main", "Show the list of markers and regions"), "Markers", ""},
    {&TCommandSet::importLabelsAction, "importLabelsAction", QT_TRANSLATE_NOOP("main", "Import Labels..."), "", QT_TRANSLATE_NOOP("main", "Add markers and regions from a label text file"), "Markers", ""},
    {&TCommandSet::exportLabelsAction, "exportLabelsAction", QT_TRANSLATE_NOOP("main", "Export Labels..."), "", QT_TRANSLATE_NOOP("main", "Write the markers and regions as a label text file"), "Markers", ""},
    {&TCommandSet::playAction, "playAction", QT_TRANSLATE_NOOP("main", "Play"), "Space", nullptr, "Operations", "play"},
    {&TCommandSet::pauseAction, "pauseAction", QT_TRANSLATE_NOOP("main", "Pause"), "", nullptr, "Operations", "pause"},
    {&TCommandSet::stopAction, "stopAction", QT_TRANSLATE_NOOP("main", "Stop"), "", nullptr, "Operations", "stop"},
    {&TCommandSet::fadeinAction, "fadeinAction", QT_TRANSLATE_NOOP("main", "Fade In"), "", nullptr, "Operations", "fadein"},
    {&TCommandSet::fadeoutAction, "fadeoutAction", QT_TRANSLATE_NOOP("main", "Fade Out"), "", nullptr, "Operations", "fadeout"},
    {&TCommandSet::silenceAction, "silenceAction", QT_TRANSLATE_NOOP("main", "Insert Silence"), "", nullptr, "Operations", "silence"},
    {&TCommandSet::normalizationAction, "normalizationAction", QT_TRANSLATE_NOOP("main", "Normalization"), "", nullptr, "Operations", "normalize"},
    {&TCommandSet::reverseAction, "reverseAction", QT_TRANSLATE_NOOP("main", "Reverse"), "", nullptr, "Operations", "reverse"},
    {&TCommandSet::invertAction, "invertAction", QT_TRANSLATE_NOOP("main", "Invert"), "", nullptr, "Operations", "invert"},
    {&TCommandSet::amplifyIAction, "amplifyIAction", QT_TRANSLATE_NOOP("main", "Amplify (Increase)"), "", nullptr, "Operations", "amplifyup"},
    {&TCommandSet::amplifyDAction, "amplifyDAction", QT_TRANSLATE_NOOP("main", "Amplify (Decrease)"), "", nullptr, "Operations", "amplifydown"},
    {&TCommandSet::loudnessAction, "loudnessAction", QT_TRANSLATE_NOOP("main", "Loudness..."), "", nullptr, "Operations", ""},
    {&TCommandSet::resampleAction, "resampleAction", QT_TRANSLATE_NOOP("main", "Change Sample Rate..."), "", nullptr, "Operations", ""},
    {&TCommandSet::channelsAction, "channelsAction", QT_TRANSLATE_NOOP("main", "Change Channels..."), "", nullptr, "Operations", ""},
    {&TCommandSet::tempoAction, "tempoAction", QT_TRANSLATE_NOOP("main", "Change Tempo..."), "", nullptr, "Operations", ""},
    {&TCommandSet::pitchAction, "pitchAction", QT_TRANSLATE_NOOP("main", "Change Pitch..."), "", nullptr, "Operations", ""},
    {&TCommandSet::speedAction, "speedAction", QT_TRANSLATE_NOOP("main", "Change Speed..."), "", nullptr, "Operations", ""},
    {&TCommandSet::equalizerAction, "equalizerAction", QT_TRANSLATE_NOOP("main", "Equalizer..."), "", nullptr, "Operations", ""},
    {&TCommandSet::highPassAction, "highPassAction", QT_TRANSLATE_NOOP("main", "High-Pass Filter..."), "", nullptr, "Operations", ""},
    {&TCommandSet::lowPassAction, "lowPassAction", QT_TRANSLATE_NOOP("main", "Low-Pass Filter..."), "", nullptr, "Operations", ""},
    {&TCommandSet::compressorAction, "compressorAction", QT_TRANSLATE_NOOP("main", "Compressor..."), "", nullptr, "Operations", ""},
    {&TCommandSet::limiterAction, "limiterAction", QT_TRANSLATE_NOOP("main", "True Peak Limiter..."), "", nullptr, "Operations", ""},
    {&TCommandSet::reduceNoiseAction, "reduceNoiseAction", QT_TRANSLATE_NOOP("main", "Reduce Noise..."), "", nullptr, "Operations", ""},
    {&TCommandSet::recordAction, "recordAction", QT_TRANSLATE_NOOP("main", "Record"), "R", QT_TRANSLATE_NOOP("main", "Record from the input set in the settings; again to stop"), "Transport", "record"},
    {&TCommandSet::findSilenceAction, "findSilenceAction", QT_TRANSLATE_NOOP("main", "Find Silence..."), "", QT_TRANSLATE_NOOP("main", "Mark the silences as regions or markers"), "Edit", ""},
    {&TCommandSet::splitSilenceAction, "splitSilenceAction", QT_TRANSLATE_NOOP("main", "Split at Silence"), "", QT_TRANSLATE_NOOP("main", "Make a region of each stretch of sound between the silences"), "Edit", ""},
    {&TCommandSet::truncateSilenceAction, "truncateSilenceAction", QT_TRANSLATE_NOOP("main", "Truncate Silence..."), "", QT_TRANSLATE_NOOP("main", "Shorten or remove the long silences"), "Edit", ""},
    {&TCommandSet::ContentsAction, "ContentsAction", QT_TRANSLATE_NOOP("main", "Contents"), "F1", QT_TRANSLATE_NOOP("main", "Help"), "Help", "help"},
    {&TCommandSet::AboutAction, "AboutAction", QT_TRANSLATE_NOOP("main", "Check for Updates..."), "", QT_TRANSLATE_NOOP("main", "Check Updates..."), "Help", "update"},
    {&TCommandSet::CUpdateAction, "CUpdateAction", QT_TRANSLATE_NOOP("main", "About"), "", "", "Help", "info"},
};
// clang-format on

QMenu *addMenu(QMenuBar *bar, const char *title)
{
    // Created with an empty title: MainTexts sets the text from the untranslated title.
    QMenu *menu = bar->addMenu(QString());
    MainTexts::setMnemonic(menu);
    MainTexts::setText(menu, title);
    return menu;
}

} // namespace

TCommandSet::TCommandSet(QWidget *window) : QObject(window), m_window(window)
{
    // Rows are processed in table order, and each row fills exactly one member. A member without a
    // row stays unset, and the later code dereferences all of them.
    for (const TCommandRow &row : kRows) {
        auto *action = new QAction(this);
        action->setObjectName(QLatin1String(row.name));
        MainTexts::setText(action, row.caption);
        // A null hint falls back to the caption. An empty hint is passed on as it is, meaning no
        // hint.
        MainTexts::setHint(action, row.hint ? row.hint : row.caption);
        // An empty shortcut text yields an empty list, so the action has no shortcut at all.
        action->setShortcuts(QKeySequence::listFromString(QLatin1String(row.shortcut)));
        action->setProperty("category", QLatin1String(row.category));
        // An empty icon string (first character '\0') leaves the action without an icon.
        if (*row.icon)
            action->setIcon(TIcons::icon(QLatin1String(row.icon)));
        // Shortcuts work whichever child of the window has the focus.
        action->setShortcutContext(Qt::WindowShortcut);
        // Adding each action to the window makes its shortcut work even when the command sits in
        // no visible menu or tool bar.
        window->addAction(action);
        // Assigned through the member pointer: the row for openAction fills this->openAction, and
        // so on for every row.
        this->*row.member = action;
    }
    m_scaleGroup = new QActionGroup(this);
    // Exclusive: checking Samples unchecks Milliseconds and vice versa, so exactly one scale
    // format is checked.
    m_scaleGroup->setExclusive(true);
    for (QAction *scale : {msAction, smplAction}) {
        scale->setCheckable(true);
        m_scaleGroup->addAction(scale);
    }
    // Milliseconds is the scale shown at start.
    msAction->setChecked(true);
    spectrogramAction->setCheckable(true);
    logFrequencyAction->setCheckable(true);
    markerListAction->setCheckable(true);
    // The eight marker commands start disabled. Marker List is not among them and stays enabled.
    for (QAction *marker : markerActions())
        marker->setEnabled(false);
    // Runs last, since apply reaches actions that are created only by the loop above.
    apply();
}

QAction *TCommandSet::action(TCommandId id) const
{
    // Only the commands whose enable state comes from State are mapped here. Any other id gets
    // nullptr.
    switch (id) {
    case TCommandId::SaveSelected:
        return saveselectedAction;
    case TCommandId::Undo:
        return undoAction;
    case TCommandId::Redo:
        return redoAction;
    case TCommandId::Cut:
        return cutAction;
    case TCommandId::Copy:
        return copyAction;
    case TCommandId::Paste:
        return pasteAction;
    case TCommandId::Delete:
        return deleteAction;
    case TCommandId::Play:
        return playAction;
    case TCommandId::Stop:
        return stopAction;
    case TCommandId::FadeIn:
        return fadeinAction;
    case TCommandId::FadeOut:
        return fadeoutAction;
    case TCommandId::Silence:
        return silenceAction;
    case TCommandId::Normalization:
        return normalizationAction;
    case TCommandId::Reverse:
        return reverseAction;
    case TCommandId::Invert:
        return invertAction;
    case TCommandId::AmplifyI:
        return amplifyIAction;
    case TCommandId::AmplifyD:
        return amplifyDAction;
    }
    return nullptr;
}

void TCommandSet::apply()
{
    // The loop relies on the TCommandId values running from 0 to AmplifyD, each handled by the
    // switch in action(). An id that returns nullptr would be dereferenced here.
    for (int i = 0; i <= static_cast<int>(TCommandId::AmplifyD); ++i) {
        const auto id = static_cast<TCommandId>(i);
        action(id)->setEnabled(State.enabled(id));
    }
    const QKeySequence space(Qt::Key_Space);
    // Space belongs to one action at a time: Stop when State.spaceOnStop(), otherwise Play. The
    // same sequence on both would be ambiguous, and Qt would then fire neither.
    playAction->setShortcut(State.spaceOnStop() ? QKeySequence() : space);
    stopAction->setShortcut(State.spaceOnStop() ? space : QKeySequence());
}

QAction *TCommandSet::addToolAction(const char *caption)
{
    // Tool actions get no object name, hint, icon or shortcut, unlike the rows of kRows.
    auto *action = new QAction(this);
    MainTexts::setText(action, caption);
    action->setProperty("category", QStringLiteral("Tools"));
    m_window->addAction(action);
    toolActions.push_back(action);
    // Before buildMainMenu, m_toolsMenu is null and the action waits in toolActions, which
    // buildMainMenu adds. Afterwards it goes straight into the menu, and the letters are chosen
    // again with it included.
    if (m_toolsMenu) {
        m_toolsMenu->addAction(action);
        assignAccessLetters();
    }
    return action;
}

std::vector<QAction *> TCommandSet::markerActions() const
{
    // The same eight actions the constructor disables. markerListAction is left out.
    return {addMarkerAction,      addRegionAction,  previousMarkerAction, nextMarkerAction,
            selectPreviousAction, selectNextAction, importLabelsAction,   exportLabelsAction};
}

std::vector<QAction *> TCommandSet::effectActions() const
{
    // The eight one-step effects, in table order. The menu and tool bar list the two Amplify
    // entries the other way round.
    return {fadeinAction,  fadeoutAction, silenceAction,  normalizationAction,
            reverseAction, invertAction,  amplifyIAction, amplifyDAction};
}

void TCommandSet::buildMainMenu(QMenuBar *bar)
{
    QMenu *file = addMenu(bar, QT_TRANSLATE_NOOP("main", "File"));
    file->addAction(openAction);
    // Gets an empty title first, then its text through MainTexts. The submenu's entries are added
    // elsewhere.
    recentMenu = file->addMenu(QString());
    recentMenu->setObjectName(QStringLiteral("recentMenu"));
    MainTexts::setText(recentMenu, QT_TRANSLATE_NOOP("main", "Open Recent"));
    file->addActions({closeAction, saveAction, saveasAction, saveselectedAction, exportregionsAction});
    file->addSeparator();
    file->addAction(propertiesAction);
    file->addSeparator();
    file->addAction(settingsAction);
    file->addSeparator();
    file->addAction(exitAction);

    QMenu *view = addMenu(bar, QT_TRANSLATE_NOOP("main", "View"));
    view->addActions({zoominAction, zoomoutAction, zoomfullAction});
    QMenu *scale = view->addMenu(QString());
    MainTexts::setText(scale, QT_TRANSLATE_NOOP("main", "Scale Format"));
    scale->addActions({msAction, smplAction});
    view->addSeparator();
    view->addActions({spectrogramAction, logFrequencyAction});

    QMenu *edit = addMenu(bar, QT_TRANSLATE_NOOP("main", "Edit"));
    edit->addActions({undoAction, redoAction});
    edit->addSeparator();
    edit->addActions({cutAction, copyAction, pasteAction, deleteAction});
    edit->addSeparator();
    edit->addActions({selectallAction, deselectallAction});
    edit->addSeparator();
    edit->addActions({findSilenceAction, splitSilenceAction, truncateSilenceAction});

    QMenu *markers = addMenu(bar, QT_TRANSLATE_NOOP("main", "Markers"));
    markers->setObjectName(QStringLiteral("markersMenu"));
    markers->addActions({addMarkerAction, addRegionAction});
    markers->addSeparator();
    markers->addActions({previousMarkerAction, nextMarkerAction, selectPreviousAction,
                         selectNextAction});
    markers->addSeparator();
    markers->addAction(markerListAction);
    markers->addSeparator();
    markers->addActions({importLabelsAction, exportLabelsAction});

    QMenu *operations = addMenu(bar, QT_TRANSLATE_NOOP("main", "Operations"));
    operations->addActions({playAction, pauseAction, stopAction});
    operations->addSeparator();
    operations->addActions({fadeinAction, fadeoutAction, silenceAction, normalizationAction,
                            reverseAction, invertAction, amplifyDAction, amplifyIAction});
    operations->addSeparator();
    operations->addActions({loudnessAction, resampleAction, channelsAction});
    operations->addSeparator();
    operations->addActions({tempoAction, pitchAction, speedAction});
    operations->addSeparator();
    operations->addActions(
        {equalizerAction, highPassAction, lowPassAction, compressorAction, limiterAction});
    operations->addAction(reduceNoiseAction);

    // This title carries its own "&r". AccessLetters keeps that letter while it is free in the
    // menu bar.
    QMenu *transport = addMenu(bar, QT_TRANSLATE_NOOP("main", "T&ransport"));
    transport->setObjectName(QStringLiteral("transportMenu"));
    transport->addAction(recordAction);

    QMenu *tools = addMenu(bar, QT_TRANSLATE_NOOP("main", "Tools"));
    // Adds the tool actions registered so far. Later ones arrive through addToolAction once
    // m_toolsMenu is set.
    for (QAction *tool : toolActions)
        tools->addAction(tool);
    m_toolsMenu = tools;

    QMenu *help = addMenu(bar, QT_TRANSLATE_NOOP("main", "Help"));
    help->addActions({ContentsAction, AboutAction});
    help->addSeparator();
    help->addAction(CUpdateAction);
    // m_bar has to be set before the call below, or assignAccessLetters would leave the menu bar
    // out.
    m_bar = bar;
    assignAccessLetters();
}

void TCommandSet::assignAccessLetters()
{
    QList<QWidget *> menus;
    // Either container may still be missing. Only the ones already built take part.
    if (m_bar)
        menus << m_bar;
    if (m_popup)
        menus << m_popup;
    // Passing the bar and the pop-up in one call lets a command shown in both, such as Cut, get a
    // letter free in each.
    AccessLetters::assign(menus);
}

void TCommandSet::buildToolBar(QToolBar *bar) const
{
    // Tool bar buttons show no access letters, so the tool bar is never passed to
    // assignAccessLetters.
    bar->addActions({openAction, saveAction});
    bar->addSeparator();
    bar->addActions({cutAction, copyAction, pasteAction, deleteAction});
    bar->addSeparator();
    bar->addActions({undoAction, redoAction});
    bar->addSeparator();
    bar->addActions({zoominAction, zoomoutAction, zoomfullAction, spectrogramAction});
    bar->addSeparator();
    bar->addActions({playAction, stopAction, recordAction});
    bar->addSeparator();
    bar->addActions({fadeinAction, fadeoutAction, silenceAction, normalizationAction, reverseAction,
                     invertAction, amplifyDAction, amplifyIAction});
    bar->addSeparator();
    bar->addAction(ContentsAction);
}

void TCommandSet::buildPopupMenu(QMenu *menu)
{
    menu->addActions({cutAction, copyAction, pasteAction, deleteAction});
    menu->addSeparator();
    menu->addAction(saveselectedAction);
    // Letters are not assigned here. The pop-up takes part from the next assignAccessLetters call
    // on.
    m_popup = menu;
}
