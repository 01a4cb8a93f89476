#pragma once
// TBottomPanel: the main window's lower part: the progress row (progress bar with its Cancel
// button, or the program's one-line description), the "Selection" box, the "Cursor" time
// display, the "Levels" meter and the "Volume" bar. Every control carries an accessible name and
// description in the interface language; Tab goes Begin, Pick, End, Pick, Selected, Volume,
// then to the waveform. The window connects the controls' signals. GUI thread only.
#include <QWidget>
#include <cstdint>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class TCommandSet;
class TPrompts;
class TSelectionPanel;
class TStatusPanels;
class TVUMeter;
class TWaveView;
class Twavefile;

class TBottomPanel : public QWidget {
    Q_OBJECT
public:
    // selectiontype is the settings' field the selection box keeps up to date.
    TBottomPanel(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                 TStatusPanels *Status, const TPrompts &Prompts, int32_t &selectiontype,
                 QWidget *Parent);

    QProgressBar *ProgressBar = nullptr;
    // Reached by Tab while an operation runs; Esc does the same from anywhere in the window.
    QPushButton *CancelButton = nullptr;
    QLabel *demoLabel = nullptr;
    QLabel *timedisplay = nullptr;
    TSelectionPanel *Selection = nullptr;
    TVUMeter *VUMeter1 = nullptr;
    QSlider *VolumeBar = nullptr;

    // Tab order from the selection box's first field through the waveform View.
    void setTabOrder(QWidget *View);
};
