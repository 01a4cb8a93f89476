#pragma once
// TConvertForm: the small modal dialog of Change Sample Rate (a rate, typed or from the usual
// ones, and the resampling quality) and Change Channels (mono or stereo). Made at each use;
// GUI thread only.
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

class TConvertForm : public QDialog {
    Q_OBJECT
public:
    enum class Kind { Rate, Channels };
    // Rate: offers CurrentRate's neighbours and any typed rate; Channels: mono and stereo.
    TConvertForm(Kind Kind, uint32_t CurrentRate, int CurrentChannels, QWidget *Parent);

    // The chosen rate (0 when the text is no whole number), quality (0 … 4) or channel count.
    uint32_t rate() const;
    int quality() const;
    int channels() const;
    // Channels from 5.1: whether the down-mix is to be scaled so that it cannot clip.
    bool normalized() const;

    QComboBox *ValueBox = nullptr;    // the rate (editable) or the channels
    QComboBox *QualityBox = nullptr;  // rate only
    QCheckBox *NormalizedBox = nullptr;  // channels of a 5.1 document only
    QLabel *NoteLabel = nullptr;
    QPushButton *OkButton = nullptr;
    QPushButton *CancelButton = nullptr;
};
