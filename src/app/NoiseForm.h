#pragma once
// TNoiseForm: the modal dialog of Reduce Noise. The noise is either learnt from the selection
// ("Learn noise profile", the profile kept with the document, saved to and loaded from a file)
// or found automatically; the reduction, sensitivity, smoothing over frequency, attack and
// release tune the gain, and "Remove hum" adds the mains notches. OK is offered only when the
// settings can be applied (a profile that fits the document, or automatic mode). Made at each
// use; GUI thread.
#include "dsp/NoiseReducer.h"

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class TEffectPreview;
class TPresetBar;
struct TPrompts;
class Twavefile;

class TNoiseForm : public QDialog {
    Q_OBJECT
public:
    // Start … Stop: the range to reduce; Selected: whether it is the selection (then it is also
    // what "Learn noise profile" learns from), else the whole document.
    TNoiseForm(Twavefile *Document, int64_t Start, int64_t Stop, bool Selected,
               const TPrompts &Prompts, QWidget *Parent);

    // What the dialog's values ask for.
    TNoiseReductionSettings settings() const;
    // Offers Preview and "Listen to what is removed": the first seconds of frames Start … Stop
    // with the dialog's settings of the moment, kept or taken away.
    void enablePreview(int64_t Start, int64_t Stop);

    TPresetBar *Presets = nullptr;  // the user's presets by name
    QLabel *ProfileLabel = nullptr;
    QPushButton *LearnButton = nullptr;
    QPushButton *SaveButton = nullptr;
    QPushButton *LoadButton = nullptr;
    QCheckBox *AutomaticBox = nullptr;
    QDoubleSpinBox *ReductionBox = nullptr;
    QDoubleSpinBox *SensitivityBox = nullptr;
    QDoubleSpinBox *SmoothingBox = nullptr;
    QDoubleSpinBox *AttackBox = nullptr;
    QDoubleSpinBox *ReleaseBox = nullptr;
    QComboBox *HumBox = nullptr;
    QLabel *NoteLabel = nullptr;
    QPushButton *PreviewButton = nullptr;
    QPushButton *ResidueButton = nullptr;
    TEffectPreview *Preview = nullptr;  // made by enablePreview
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    void learn();
    void learnt();
    void saveProfile();
    void loadProfile();
    // Why the settings cannot be applied now; '' when they can.
    QString problem() const;
    // The profile line, the note and which buttons are offered, after any change.
    void update();

    Twavefile *m_document;
    int64_t m_start;
    int64_t m_stop;
    bool m_selected;
    const TPrompts &m_prompts;
    bool m_learning = false;
};
