#pragma once
// TTempoCommands: the Operations commands Change Tempo, Change Pitch and Change Speed. Each works
// on the selection, or the whole document without one; needs a ready document and stops
// playback first. After a change the selection covers the changed range at its new length.
// GUI thread only.
#include "app/TempoForm.h"

#include <QObject>
#include <functional>

class TCommandSet;
class TPlaybackControl;
struct TPrompts;
class TWaveView;
class Twavefile;
class QWidget;

class TTempoCommands : public QObject {
    Q_OBJECT
public:
    TTempoCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                   TPlaybackControl *Playback, const TPrompts &Prompts, QWidget *Window);

    void execute(TTempoForm::Kind Kind);
    // Runs the dialog modally; true when confirmed. Tests replace it.
    std::function<bool(TTempoForm &Form)> RunTempoForm;

private:
    Twavefile *m_document;
    TWaveView *m_view;
    TPlaybackControl *m_playback;
    const TPrompts &m_prompts;
    QWidget *m_window;
};
