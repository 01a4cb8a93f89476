#pragma once
// Tmainform: the program's one main window. It owns the document and the waveform view bound to
// it, lays out the tool bar, the view with its scroll bar, the selection, cursor, level and volume
// boxes and the status bar, opens files (command line, dropping, the Open command), follows the
// document's events and progress, keeps Paste in step with the clipboard, and closes in order.
// GUI thread only.
#include "app/Config.h"
#include "app/Prompts.h"
#include "view/WheelSteps.h"

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSlider;
class TCommandSet;
class TEditCommands;
class TLoudnessCommands;
class TTempoCommands;
class TEffectCommands;
class TNoiseCommands;
class TRecordCommands;
class TSilenceCommands;
class TMarkerCommands;
class TFileCommands;
class TAboutForm;
class TPlaybackControl;
class TRecentFiles;
class TPropertiesForm;
class TVersionCheck;
class Tmpegsettings;
class TOggSettingsForm;
class TsettingsForm;
class TSelectionPanel;
class TStatusPanels;
class TVUMeter;
class TWaveView;
class Tfilterform;
class Twavefile;

class Tmainform : public QMainWindow {
    Q_OBJECT
public:
    // Arguments are the program's command line (program name first); exactly one further
    // argument names a file that is opened at once. Prompts left empty get the real dialogs.
    explicit Tmainform(const QStringList &Arguments = {}, TPrompts Prompts = {},
                       QWidget *Parent = nullptr);
    ~Tmainform() override;

    // Opens a file into the document, after the view agreed to close the current one. True
    // when the open started; refused (with the reason shown) while an operation runs.
    bool openfile(const QString &FileName);
    // Caption and application title: the file's name without folder + " - Tarvelo".
    void updatecaption(const QString &FileName);
    // Files dropped on the window: the first is opened, the others are ignored.
    void FormDropFiles(const QStringList &FileNames);
    // The view's CloseDocument. When the user answered Yes to the save-changes prompt, false is
    // returned and AfterSave runs once the save has succeeded (a failed save keeps everything
    // and runs nothing). A source without a writer is saved through Save As with a proposed
    // name; when no save starts at all (dialog or MP3 settings cancelled), nothing is pending.
    bool closeDocument(std::function<void()> AfterSave);
    // While an operation runs: tells the user so and returns true (the command does nothing).
    bool refuseWhileBusy();
    // After the document was closed by the Close command: caption and status panels emptied.
    void closed();

    // The parts, for the dialogs of the program and for tests.
    Twavefile *document() const { return m_document.get(); }
    TWaveView *view() const { return m_view; }
    TCommandSet *commands() const { return m_commands; }
    TSelectionPanel *selectionPanel() const { return m_selection; }
    TPlaybackControl *playback() const { return m_playback; }
    TFileCommands *fileCommands() const { return m_fileCommands; }
    TLoudnessCommands *loudnessCommands() const { return m_loudnessCommands; }
    TTempoCommands *tempoCommands() const { return m_tempoCommands; }
    TEffectCommands *effectCommands() const { return m_effectCommands; }
    TNoiseCommands *noiseCommands() const { return m_noiseCommands; }
    TRecordCommands *recordCommands() const { return m_recordCommands; }
    TSilenceCommands *silenceCommands() const { return m_silenceCommands; }
    TMarkerCommands *markerCommands() const { return m_markerCommands; }
    TStatusPanels *statusPanels() const { return m_status; }
    TRecentFiles *recentFiles() const { return m_recent; }
    // The dialogs of the program: each is made at its first use (not to delay the window's
    // first showing) and kept until the window closes.
    Tfilterform *filterform();
    Tmpegsettings *mpegsettings();
    TOggSettingsForm *oggSettings();
    TPropertiesForm *PropertiesForm();
    TsettingsForm *settingsForm();
    TAboutForm *AboutForm();
    TPrompts &prompts() { return m_prompts; }
    QScrollBar *Scroll = nullptr;
    QProgressBar *ProgressBar = nullptr;
    // Beside the progress bar while an operation runs; it and Esc cancel the operation.
    QPushButton *CancelButton = nullptr;
    QLabel *demoLabel = nullptr;
    QLabel *timedisplay = nullptr;
    TVUMeter *VUMeter1 = nullptr;
    QSlider *VolumeBar = nullptr;
    QTimer ProgressTimer;

    // The settings record of the run: loaded at creation, saved at destruction.
    config Settings;

protected:
    bool event(QEvent *Event) override;
    void changeEvent(QEvent *Event) override;
    void closeEvent(QCloseEvent *Event) override;
    void dragEnterEvent(QDragEnterEvent *Event) override;
    void dragMoveEvent(QDragMoveEvent *Event) override;
    void dropEvent(QDropEvent *Event) override;
    void wheelEvent(QWheelEvent *Event) override;

private:
    void FormCreate(const QStringList &Arguments);
    void FormDestroy();
    bool FormCloseQuery();
    void buildLayout();
    void placeWindow();
    void onReady(bool Flag);
    void onLoaded(bool Flag);
    void OnAction(bool CanUndo, bool CanRedo);
    void ProgressTimerTimer();
    // Asks the running operation to stop; the document stays as it was before it.
    void cancelOperation();
    void showProgress(bool Visible);
    void clipboardChanged();
    // The view's and the meter's colours from the settings (or the palette), shown at once.
    void applyColors();

    TPrompts m_prompts;
    std::unique_ptr<Twavefile> m_document;
    TWaveView *m_view = nullptr;
    TCommandSet *m_commands = nullptr;
    TSelectionPanel *m_selection = nullptr;
    TPlaybackControl *m_playback = nullptr;
    TEditCommands *m_editCommands = nullptr;
    TLoudnessCommands *m_loudnessCommands = nullptr;
    TTempoCommands *m_tempoCommands = nullptr;
    TEffectCommands *m_effectCommands = nullptr;
    TNoiseCommands *m_noiseCommands = nullptr;
    TRecordCommands *m_recordCommands = nullptr;
    TSilenceCommands *m_silenceCommands = nullptr;
    TMarkerCommands *m_markerCommands = nullptr;
    TFileCommands *m_fileCommands = nullptr;
    TStatusPanels *m_status = nullptr;
    TRecentFiles *m_recent = nullptr;
    Tfilterform *m_filterForm = nullptr;
    Tmpegsettings *m_mpegSettings = nullptr;
    TOggSettingsForm *m_oggSettings = nullptr;
    TPropertiesForm *m_propertiesForm = nullptr;
    TsettingsForm *m_settingsForm = nullptr;
    TAboutForm *m_aboutForm = nullptr;
    TVersionCheck *m_checker = nullptr;
    bool m_destroyed = false;
    TWheelSteps m_zoomSteps;
    TWheelSteps m_scrollSteps;
    // What the command that raised the save-changes prompt goes on with after the save.
    std::function<void()> m_afterSave;
};
