/*
 * Drives the main window's playback. Play opens the view's player, whose status event reaches
 * playprocess, which starts or stops the 40 ms timer and sets the commands' state. While the timer
 * runs, VizTimerTimer moves the view's cursor to the player's position and feeds the meter. Stop
 * and Pause stop the view, and the status event then completes the stopped state. The volume bar
 * writes both the setting and the player's volume.
 */
#include "app/PlaybackControl.h"

#include "app/CommandSet.h"
#include "audio/Player.h"
#include "view/VUMeter.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QSlider>
#include <array>

TPlaybackControl::TPlaybackControl(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                                   TVUMeter *Meter, QSlider *VolumeBar, int32_t &volume,
                                   const bool &follow, QObject *Parent)
    : QObject(Parent), m_document(Document), m_view(View), m_commands(Commands), m_meter(Meter),
      m_volumeBar(VolumeBar), m_volume(volume), m_follow(follow)
{
    VizTimer.setInterval(40);
    connect(&VizTimer, &QTimer::timeout, this, &TPlaybackControl::VizTimerTimer);
    connect(m_view, &TWaveView::OnPlayStatus, this, &TPlaybackControl::playprocess);
    connect(m_volumeBar, &QSlider::valueChanged, this, &TPlaybackControl::VolumeBarChange);
    connect(m_commands->playAction, &QAction::triggered, this,
            &TPlaybackControl::PlayActionExecute);
    connect(m_commands->pauseAction, &QAction::triggered, this,
            &TPlaybackControl::PauseActionExecute);
    connect(m_commands->stopAction, &QAction::triggered, this,
            &TPlaybackControl::StopActionExecute);
}

void TPlaybackControl::setPlaying(bool playing)
{
    m_commands->State.playbackChanged(playing);
    m_commands->apply();
}

void TPlaybackControl::clearMeter()
{
    m_meter->ClearBackground();
    m_meter->update();
}

void TPlaybackControl::PlayActionExecute()
{
    if (!m_document->Ready || m_document->Busy || !m_view->Player)
        return;
    // The bar's current position is sent to the player first, so playback starts at the volume
    // shown.
    VolumeBarChange();
    // The commands are set to playing before Play, and set back below when the player did not
    // start.
    setPlaying(true);
    m_meter->Reset();
    clearMeter();
    m_view->Play();
    // The output could not be opened (the view showed why): the commands stay as they were.
    if (!m_view->Player->Playing())
        setPlaying(false);
}

void TPlaybackControl::playprocess(bool Action)
{
    if (Action)
        VizTimer.start();
    else
        VizTimer.stop();
    PlaybackActive = Action;
    // The timer was stopped above, so StopActionExecute here only clears the meter and returns
    // before it calls Stop again.
    if (!Action && m_commands->stopAction->isEnabled())
        StopActionExecute();
    setPlaying(Action);
    if (!Action)
        m_meter->Reset();
}

void TPlaybackControl::StopActionExecute()
{
    const std::array<int16_t, 9> silence{};
    m_meter->SetLevels(silence.data(), m_document->Channels);
    clearMeter();
    // A stopped timer means nothing is playing, so the meter is cleared and there is no player to
    // stop.
    if (!VizTimer.isActive())
        return;
    // The player's status event runs playprocess(false) before Stop returns.
    m_view->Stop();
    setPlaying(false);
}

void TPlaybackControl::PauseActionExecute()
{
    if (VizTimer.isActive())
        m_view->Stop();
}

void TPlaybackControl::VizTimerTimer()
{
    std::array<int16_t, 8> levels{};
    // When the stream has played out, the player stops itself here and playprocess(false)
    // switches the timer off.
    m_view->GetLevels(levels);
    if (m_view->Player) {
        m_view->SetCursorPosition(m_view->Player->GetPosition());
        if (m_follow && VizTimer.isActive())
            m_view->FollowCursor();
    }
    // Channels past the eighth are not shown. For a stereo document only levels 0 and 1 are
    // copied, and the rest stay 0.
    std::array<int16_t, 8> shown{};
    const int channels = std::min<int>(m_document->Channels, 8);
    std::copy_n(levels.begin(), channels, shown.begin());
    // This second check keeps a meter that has just stopped from getting one more reading.
    if (VizTimer.isActive())
        m_meter->SetLevels(shown.data(), channels);
}

void TPlaybackControl::VolumeBarChange()
{
    if (!m_view->Player)
        return;
    m_volume = m_volumeBar->value();
    // The setting keeps the raw position and the player gets its inverse: p = 250 is stored as 250
    // and plays at 750.
    m_view->Player->SetVolume(1000 - m_volumeBar->value());
}

void TPlaybackControl::stopPlayback()
{
    if (m_view->Player && m_view->Player->Playing())
        m_view->Player->Stop();
}
