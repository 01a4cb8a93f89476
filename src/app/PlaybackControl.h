#pragma once
// TPlaybackControl: Play, Pause and Stop of the main window, the 40 ms timer that moves the
// view's cursor with the player and feeds the level meter, and the volume bar (position p plays
// at volume 1000 - p: the top of the bar is the loudest). Playback runs exactly while VizTimer is
// active; the player's status event (through the view) keeps the commands in step.
// GUI thread only.
#include <QObject>
#include <QTimer>
#include <cstdint>

class QSlider;
class TCommandSet;
class TVUMeter;
class TWaveView;
class Twavefile;

class TPlaybackControl : public QObject {
    Q_OBJECT
public:
    // volume is the settings' field the bar writes (0..1000); follow the setting that turns the
    // view's page when the playing cursor leaves it.
    TPlaybackControl(Twavefile *Document, TWaveView *View, TCommandSet *Commands, TVUMeter *Meter,
                     QSlider *VolumeBar, int32_t &volume, const bool &follow,
                     QObject *Parent = nullptr);

    // 40 ms; active exactly while playback runs.
    QTimer VizTimer;
    // The last value of the view's play-status event.
    bool PlaybackActive = false;

    void PlayActionExecute();
    void PauseActionExecute();
    void StopActionExecute();
    // The view's play-status event: true when the player starts, false when it stops.
    void playprocess(bool Action);
    void VizTimerTimer();
    void VolumeBarChange();
    // The step many commands share before they change the document: stops a playing player,
    // whose status event then brings the commands to the stopped state.
    void stopPlayback();

private:
    void setPlaying(bool playing);
    void clearMeter();

    Twavefile *m_document;
    TWaveView *m_view;
    TCommandSet *m_commands;
    TVUMeter *m_meter;
    QSlider *m_volumeBar;
    int32_t &m_volume;
    const bool &m_follow;
};
