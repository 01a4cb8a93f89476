#pragma once
// TSilenceForm: the small modal dialog of Find Silence and Truncate Silence: the threshold (dBFS,
// or dB under the loudness), the minimum silence and the minimum sound; for Find, whether each
// silence becomes a region or a marker at its middle; for Truncate, the length a longer silence
// keeps. Made at each use; GUI thread.
#include "document/SilenceOperations.h"

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QRadioButton;

class TSilenceForm : public QDialog {
    Q_OBJECT
public:
    enum class TPurpose { Find, Truncate };

    TSilenceForm(TPurpose Purpose, const TSilenceSettings &Settings, QWidget *Parent);

    TSilenceSettings settings() const;
    TSilenceMarks marks() const;      // Find: regions or markers at the middles
    double keepSeconds() const;       // Truncate: what a longer silence keeps

    QDoubleSpinBox *ThresholdBox = nullptr;
    QCheckBox *RelativeBox = nullptr;
    QDoubleSpinBox *MinSilenceBox = nullptr;
    QDoubleSpinBox *MinSoundBox = nullptr;
    QRadioButton *RegionsButton = nullptr;   // Find only
    QRadioButton *MarkersButton = nullptr;   // Find only
    QDoubleSpinBox *KeepBox = nullptr;       // Truncate only
};
