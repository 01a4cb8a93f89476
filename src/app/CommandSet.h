#pragma once
// The main window's commands: one QAction per command, shared by the menu bar, the tool bar and
// the pop-up menu, so each command has one caption, shortcut, hint, icon and enabled state.
// GUI thread only. The window connects the actions' triggered() to its handlers.
#include "app/CommandState.h"

#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QToolBar;
class QWidget;

class TCommandSet : public QObject {
    Q_OBJECT
public:
    explicit TCommandSet(QWidget *window);

    // File
    QAction *openAction = nullptr;
    QAction *closeAction = nullptr;
    QAction *saveAction = nullptr;
    QAction *saveasAction = nullptr;
    QAction *saveselectedAction = nullptr;
    QAction *exportregionsAction = nullptr;
    QAction *propertiesAction = nullptr;
    QAction *settingsAction = nullptr;
    QAction *exitAction = nullptr;
    // View
    QAction *zoominAction = nullptr;
    QAction *zoomoutAction = nullptr;
    QAction *zoomfullAction = nullptr;
    QAction *msAction = nullptr;
    QAction *smplAction = nullptr;
    QAction *spectrogramAction = nullptr;  // checkable: lanes as spectrograms
    QAction *logFrequencyAction = nullptr; // checkable: the spectrogram's axis logarithmic
    // Edit
    QAction *undoAction = nullptr;
    QAction *redoAction = nullptr;
    QAction *cutAction = nullptr;
    QAction *copyAction = nullptr;
    QAction *pasteAction = nullptr;
    QAction *deleteAction = nullptr;
    QAction *selectallAction = nullptr;
    QAction *deselectallAction = nullptr;
    // Markers
    QAction *addMarkerAction = nullptr;      // at the cursor, or where playback is
    QAction *addRegionAction = nullptr;      // from the selection
    QAction *previousMarkerAction = nullptr; // the cursor to the previous marker or region edge
    QAction *nextMarkerAction = nullptr;
    QAction *selectPreviousAction = nullptr; // the selection extended to that edge
    QAction *selectNextAction = nullptr;
    QAction *markerListAction = nullptr;     // checkable: the list panel shown
    QAction *importLabelsAction = nullptr;
    QAction *exportLabelsAction = nullptr;
    // Operations
    QAction *playAction = nullptr;
    QAction *pauseAction = nullptr;
    QAction *stopAction = nullptr;
    QAction *fadeinAction = nullptr;
    QAction *fadeoutAction = nullptr;
    QAction *silenceAction = nullptr;
    QAction *normalizationAction = nullptr;
    QAction *reverseAction = nullptr;
    QAction *invertAction = nullptr;
    QAction *amplifyIAction = nullptr;
    QAction *amplifyDAction = nullptr;
    QAction *loudnessAction = nullptr;
    QAction *resampleAction = nullptr;
    QAction *channelsAction = nullptr;
    QAction *tempoAction = nullptr;
    QAction *pitchAction = nullptr;
    QAction *speedAction = nullptr;
    QAction *equalizerAction = nullptr;
    QAction *highPassAction = nullptr;
    QAction *lowPassAction = nullptr;
    QAction *compressorAction = nullptr;
    QAction *limiterAction = nullptr;
    QAction *reduceNoiseAction = nullptr;
    // Transport
    QAction *recordAction = nullptr;  // starts a take; while one runs, stops it (R, Space)
    // Edit: the silence commands.
    QAction *findSilenceAction = nullptr;
    QAction *splitSilenceAction = nullptr;
    QAction *truncateSilenceAction = nullptr;
    // Help: AboutAction is "Check for Updates...", CUpdateAction is "About".
    QAction *ContentsAction = nullptr;
    QAction *AboutAction = nullptr;
    QAction *CUpdateAction = nullptr;
    // File > Open Recent, made by buildMainMenu; filled by the window.
    QMenu *recentMenu = nullptr;
    // Tools: the companion-tool commands, in menu order.
    std::vector<QAction *> toolActions;

    // The state the enabled flags and the Space shortcut are derived from.
    TCommandState State;
    // Writes State into the actions. Call after every change of State.
    void apply();
    // The action of a command that State governs.
    QAction *action(TCommandId id) const;

    // Adds a Tools command (category Tools, no hint, no shortcut); Caption is the English
    // source, translated in the "main" context and kept for later retranslation.
    QAction *addToolAction(const char *Caption);

    // Fill the menu bar, the tool bar and the waveform's pop-up menu with the actions.
    void buildMainMenu(QMenuBar *bar);
    void buildToolBar(QToolBar *bar) const;
    void buildPopupMenu(QMenu *menu);
    // Gives the entries of the menu bar, its menus and the pop-up menu access letters unique
    // per menu in the language shown; again after every change of language.
    void assignAccessLetters();

    // The Markers menu's commands, enabled while a document is shown.
    std::vector<QAction *> markerActions() const;
    // The eight effect commands, for the playback rule.
    std::vector<QAction *> effectActions() const;

private:
    QWidget *m_window;
    QActionGroup *m_scaleGroup = nullptr;
    QMenu *m_toolsMenu = nullptr;
    QMenuBar *m_bar = nullptr;
    QMenu *m_popup = nullptr;
};
