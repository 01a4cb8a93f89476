#pragma once
// TLoudnessCommands: the Operations commands Loudness (its dialog measures and normalizes),
// Change Sample Rate and Change Channels, and the question a normalize asks before a gain
// above +40 dB. Each needs a ready document and stops playback first. GUI thread only.
#include <QObject>
#include <functional>

class TCommandSet;
class TConvertForm;
class TLoudnessForm;
class TPlaybackControl;
struct TPrompts;
class TWaveView;
class Twavefile;
class QWidget;

class TLoudnessCommands : public QObject {
    Q_OBJECT
public:
    TLoudnessCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                      TPlaybackControl *Playback, const TPrompts &Prompts, QWidget *Window);

    void LoudnessActionExecute();
    void ResampleActionExecute();
    void ChannelsActionExecute();

    // The Loudness dialog, made at its first use.
    TLoudnessForm &loudnessForm();
    // Runs a conversion prompt modally; true when confirmed. Tests replace it.
    std::function<bool(TConvertForm &Form)> RunConvertForm;

private:
    bool prepare();

    Twavefile *m_document;
    TWaveView *m_view;
    TPlaybackControl *m_playback;
    const TPrompts &m_prompts;
    QWidget *m_window;
    TLoudnessForm *m_loudnessForm = nullptr;
};
