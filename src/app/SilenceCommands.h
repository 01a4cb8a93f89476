#pragma once
// TSilenceCommands: the Edit commands Find Silence..., Split at Silence and Truncate Silence....
// Each works on the selection, or the whole document without one; needs a ready document and
// stops playback first. Find asks for its settings (kept in the settings for the next time) and
// adds the silences as regions or markers; Split uses those settings and adds a region for each
// stretch of sound between them (ready for Export Regions); both are one marker step. Truncate
// asks too and is one undo step. GUI thread only.
#include "app/SilenceForm.h"

#include <QObject>
#include <functional>

class TCommandSet;
class TPlaybackControl;
struct TPrompts;
class TWaveView;
class Twavefile;
class QWidget;

class TSilenceCommands : public QObject {
    Q_OBJECT
public:
    TSilenceCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                     TPlaybackControl *Playback, const TPrompts &Prompts, QWidget *Window);

    void find();
    void split();
    void truncate();
    // Runs the dialog modally; true when confirmed. Tests replace it.
    std::function<bool(TSilenceForm &Form)> RunSilenceForm;

    // The settings last confirmed (from the settings file when there are none yet).
    static TSilenceSettings savedSettings();
    static void saveSettings(const TSilenceSettings &Settings);

private:
    // Starts finding in Start … Stop; once it has ended well the silences become Marks.
    void startFind(const TSilenceSettings &Settings, TSilenceMarks Marks, int64_t Start,
                   int64_t Stop);
    // Whether a command may start now (ready, idle); stops playback when so.
    bool prepare();

    Twavefile *m_document;
    TWaveView *m_view;
    TPlaybackControl *m_playback;
    const TPrompts &m_prompts;
    QWidget *m_window;
};
