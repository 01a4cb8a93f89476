#pragma once
// TTempoForm: the modal dialog of Change Tempo (a percent, beats per minute from / to, or the
// length the range should get, typed "0:30.000"; the three follow each other), Change Pitch
// (semitones, cents, keep formants) and Change Speed (a percent, pitch and length together).
// Tempo and pitch offer the engine's quality, "Best" or "Fast". Made at each use; GUI thread.
#include "dsp/TimeStretcher.h"

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TEffectPreview;
class TPresetBar;
class Twavefile;

class TTempoForm : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Tempo, Pitch, Speed };
    // Frames: the length of the range to change; Rate: frames per second; Selected: whether the
    // range is the selection (else the whole document), said in the note.
    TTempoForm(Kind Kind, int64_t Frames, uint32_t Rate, bool Selected, QWidget *Parent);

    // What the dialog's values ask for: the tempo or speed ratio (1.25 = 25 % faster), the pitch
    // in semitones, the formants and the quality. Tempo() is 0 when the typed length is no time.
    double tempo() const;
    TStretchSettings settings() const;
    // Offers Preview: the first seconds of frames Start … Stop of Document changed with the
    // dialog's settings of the moment.
    void enablePreview(Twavefile *Document, int64_t Start, int64_t Stop);

    TPresetBar *Presets = nullptr;  // the user's presets by name
    // Tempo and Speed
    QDoubleSpinBox *PercentBox = nullptr;
    // Tempo only
    QDoubleSpinBox *BpmFromBox = nullptr;
    QDoubleSpinBox *BpmToBox = nullptr;
    QLineEdit *LengthEdit = nullptr;
    // Pitch only
    QSpinBox *SemitonesBox = nullptr;
    QSpinBox *CentsBox = nullptr;
    QCheckBox *FormantsBox = nullptr;
    // Tempo and Pitch
    QComboBox *QualityBox = nullptr;
    QLabel *NoteLabel = nullptr;
    QPushButton *PreviewButton = nullptr;
    TEffectPreview *Preview = nullptr;  // made by enablePreview
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    // The other tempo fields and the note after one of them changed, without echoes.
    void percentChanged();
    void bpmChanged();
    void lengthEdited();
    void updateNote();

    // The tempo field typed last: the ratio is taken from it.
    enum class Source { Percent, Bpm, Length };
    Source m_source = Source::Percent;
    Kind m_kind;
    int64_t m_frames;
    uint32_t m_rate;
    bool m_selected;
    bool m_syncing = false;
};
