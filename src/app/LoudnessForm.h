#pragma once
// TLoudnessForm: the Loudness dialog of the Operations menu. It measures the selection (or the
// whole document) in the background with its own progress bar and Cancel button, shows the
// figures (never -inf or nan: a figure the audio does not have is said in words), puts the cursor
// at the true peak, and normalizes the same range to a loudness target under a true-peak
// ceiling, saying what was reached. Window-modal while shown; made at its first use; GUI thread.
#include "app/PreviewRender.h"

#include <QDialog>
#include <QTimer>
#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TEffectPreview;
class Twavefile;

class TLoudnessForm : public QDialog {
    Q_OBJECT
public:
    TLoudnessForm(Twavefile *Document, QWidget *Parent);

    // Shows the dialog and measures frames [Start, Stop); Selection says whether they are the
    // selection (else the whole document). Does nothing while the document is busy.
    void measure(int64_t Start, int64_t Stop, bool Selection);
    // Puts the cursor at a frame (installed by the window).
    std::function<void(int64_t Frame)> GoTo;

    QLabel *ScopeLabel = nullptr;
    QLabel *IntegratedValue = nullptr;
    QLabel *RangeValue = nullptr;
    QLabel *MomentaryValue = nullptr;
    QLabel *ShortTermValue = nullptr;
    QLabel *TruePeakValue = nullptr;
    QLabel *SamplePeakValue = nullptr;
    QProgressBar *Progress = nullptr;
    QPushButton *CancelButton = nullptr;
    QPushButton *GoToPeakButton = nullptr;
    QComboBox *TargetBox = nullptr;     // the presets, and "Other"
    QDoubleSpinBox *TargetEdit = nullptr;
    QDoubleSpinBox *CeilingEdit = nullptr;
    // Checked: a true-peak limiter reaches the target where the ceiling is in the way; else the
    // gain stops short of it.
    QCheckBox *LimitBox = nullptr;
    QPushButton *NormalizeButton = nullptr;
    QPushButton *PreviewButton = nullptr;
    TEffectPreview *Preview = nullptr;
    QLabel *ResultLabel = nullptr;
    QPushButton *CloseButton = nullptr;

    // Refused while a step runs (Cancel ends it first).
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;

private:
    enum class Step { None, Measuring, Normalizing };
    void retranslate();
    void start(Step step);
    void operationEnded();
    void showFigures();
    void setWorking(bool working);
    void presetChosen(int index);
    void targetEdited(double value);
    // What Preview plays: the measured range with the normalize's gain (and limiter).
    TPreviewRender previewRender() const;

    Twavefile *m_document;
    Step m_step = Step::None;
    int64_t m_start = 0;
    int64_t m_stop = 0;
    bool m_selection = false;
    bool m_measured = false;
    QTimer m_progressTimer;
    // Labels whose texts follow the language.
    QLabel *m_captions[8] = {};
};
