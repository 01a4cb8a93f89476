#pragma once
// TEffectCommands: the Operations commands Equalizer, High-Pass Filter, Low-Pass Filter,
// Compressor and Limiter. Each works on the selection, or the whole document without one; needs
// a ready document and stops playback first. GUI thread only.
#include "app/EffectForm.h"

#include <QObject>
#include <functional>

class TCommandSet;
class TPlaybackControl;
struct TPrompts;
class TWaveView;
class Twavefile;
class QWidget;

class TEffectCommands : public QObject {
    Q_OBJECT
public:
    TEffectCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                    TPlaybackControl *Playback, const TPrompts &Prompts, QWidget *Window);

    void execute(TEffectForm::Kind Kind);
    // Runs the dialog modally; true when confirmed. Tests replace it.
    std::function<bool(TEffectForm &Form)> RunEffectForm;

private:
    Twavefile *m_document;
    TWaveView *m_view;
    TPlaybackControl *m_playback;
    const TPrompts &m_prompts;
    QWidget *m_window;
};
