#pragma once
// TEffectForm: the modal dialog of the Equalizer (up to eight bands: type, frequency, gain, Q; the
// presets; the combined response drawn), the High-Pass and Low-Pass filters (cutoff, order), the
// Compressor (threshold, ratio, knee, attack, release, make-up automatic or set, RMS or peak; the
// static curve drawn) and the Limiter (ceiling, release, look-ahead). Settings the effect would
// refuse are said in the note, and OK and Preview wait for a change. Made at each use; GUI thread.
#include "dsp/Compressor.h"
#include "dsp/Equalizer.h"
#include "dsp/PassFilter.h"
#include "dsp/TruePeakLimiter.h"

#include <QDialog>
#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TEffectCurve;
class TEffectPreview;
class TPresetBar;
class Twavefile;

class TEffectForm : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Equalizer, HighPass, LowPass, Compressor, Limiter };
    // Rate: the document's frames per second; Selected: whether the effect changes the selection
    // (else the whole document), said in the note.
    TEffectForm(Kind Kind, uint32_t Rate, bool Selected, QWidget *Parent);

    EqualizerSettings equalizer() const;
    PassFilterSettings passFilter() const;
    CompressorSettings compressor() const;
    LimiterSettings limiter() const;
    // Loads Which into the band fields (the equalizer's Preset box does it too).
    void loadPreset(EqualizerSettings::Preset Which);
    Kind kind() const { return m_kind; }
    // Offers Preview: the first seconds of frames Start … Stop of Document through the effect
    // with the dialog's settings of the moment.
    void enablePreview(Twavefile *Document, int64_t Start, int64_t Stop);

    // Equalizer
    QComboBox *PresetBox = nullptr;
    QSpinBox *BandCountBox = nullptr;
    std::array<QComboBox *, EqualizerSettings::MaxBands> TypeBoxes{};
    std::array<QDoubleSpinBox *, EqualizerSettings::MaxBands> FrequencyBoxes{};
    std::array<QDoubleSpinBox *, EqualizerSettings::MaxBands> GainBoxes{};
    std::array<QDoubleSpinBox *, EqualizerSettings::MaxBands> QBoxes{};
    // High-Pass and Low-Pass
    QDoubleSpinBox *CutoffBox = nullptr;
    QComboBox *OrderBox = nullptr;
    // Compressor
    QDoubleSpinBox *ThresholdBox = nullptr;
    QDoubleSpinBox *RatioBox = nullptr;
    QDoubleSpinBox *KneeBox = nullptr;
    QDoubleSpinBox *AttackBox = nullptr;
    QCheckBox *AutoMakeupBox = nullptr;
    QDoubleSpinBox *MakeupBox = nullptr;
    QComboBox *DetectionBox = nullptr;
    // Compressor and Limiter
    QDoubleSpinBox *ReleaseBox = nullptr;
    // Limiter
    QDoubleSpinBox *CeilingBox = nullptr;
    QDoubleSpinBox *LookAheadBox = nullptr;
    // Equalizer and Compressor
    TEffectCurve *Curve = nullptr;
    QLabel *NoteLabel = nullptr;
    TPresetBar *Presets = nullptr;  // the user's presets by name
    QPushButton *PreviewButton = nullptr;
    TEffectPreview *Preview = nullptr;  // made by enablePreview
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;

private:
    QWidget *equalizerFields();
    QWidget *passFields();
    QWidget *compressorFields();
    QWidget *limiterFields();
    // Names the fields: the keys of the user's presets.
    void nameFields();
    // The note, OK and the curve after a change of any field.
    void update();

    Kind m_kind;
    uint32_t m_rate;
    bool m_selected;
    bool m_loading = false;
};
