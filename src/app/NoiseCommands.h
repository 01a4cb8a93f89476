#pragma once
// TNoiseCommands: the Operations command Reduce Noise. It works on the selection, or the whole
// document without one; needs a ready document and stops playback first. GUI thread only.
#include "app/NoiseForm.h"

#include <QObject>
#include <functional>

class TCommandSet;
class TPlaybackControl;
struct TPrompts;
class TWaveView;
class Twavefile;
class QWidget;

class TNoiseCommands : public QObject {
    Q_OBJECT
public:
    TNoiseCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                   TPlaybackControl *Playback, const TPrompts &Prompts, QWidget *Window);

    void execute();
    // Runs the dialog modally; true when confirmed. Tests replace it.
    std::function<bool(TNoiseForm &Form)> RunNoiseForm;

private:
    Twavefile *m_document;
    TWaveView *m_view;
    TPlaybackControl *m_playback;
    const TPrompts &m_prompts;
    QWidget *m_window;
};
