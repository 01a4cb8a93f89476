#pragma once
// Tmpegsettings: the modal dialog in which the person chooses how a document is encoded to MP3.
// One instance for the whole run; its choices stay in its controls between saves and are not
// stored. The bitrate lists offer only the bitrates allowed at the document's sample rate and
// are rebuilt when the dialog is shown for another rate. GUI thread only.
#include "audio/Mp3Settings.h"

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;
class Twavefile;

class Tmpegsettings : public QDialog {
    Q_OBJECT
public:
    explicit Tmpegsettings(QWidget *parent = nullptr);

    // Installs the dialog as the document's MP3 settings question (Twavefile::AskMp3Settings).
    // The dialog must outlive the document's use of the hook.
    void Install(Twavefile &Document);
    // Shows the dialog modally for a document of SampleRate (Hz). On OK fills Settings the way
    // the MP3 writer takes them and returns true; on Cancel leaves Settings alone.
    bool AskSettings(uint32_t SampleRate, TMP3Settings &Settings);
    // Prepares the dialog for SampleRate: the mode's page, and the three bitrate lists rebuilt
    // when the rate differs from the one they were last built for (unknown rates keep them).
    void FormActivate(uint32_t SampleRate);
    // The encoder settings the controls describe, for a document of SampleRate.
    TMP3Settings Settings(uint32_t SampleRate) const;
    // Shows the page of the chosen mode; "Bitrate:" only for the constant mode, "Maximum
    // Bitrate:" only for variable and average modes. The dialog fits what it shows.
    void vbrmodeChange();
    // The document now comes from FileName: when it is an MP3 file, its mode and bitrate are
    // proposed (the bitrate when the lists are next built for a rate that offers it).
    void ProposeFor(const QString &FileName);

    // The sample rate the bitrate lists were last built for; 0 before the first build.
    int32_t ListRate = 0;

    QGroupBox *GroupBox1 = nullptr;
    QLabel *modeLabel = nullptr;
    QComboBox *vbrmode = nullptr;
    QLabel *Bitratelabel = nullptr;
    QComboBox *bitrate = nullptr;
    QLabel *maxbitLabel = nullptr;
    QComboBox *maxbitrate = nullptr;
    QStackedWidget *Notebook3 = nullptr;
    QLabel *qualityLabel = nullptr;
    // 0 (smallest files) .. 9 (best); the encoder's quality is 9 - value, shown in qualityValue.
    QSlider *vbrquality = nullptr;
    QLabel *qualityValue = nullptr;
    QLabel *smallerLabel = nullptr;
    QLabel *betterLabel = nullptr;
    QLabel *targetbitLabel = nullptr;
    QComboBox *avgbitrate = nullptr;
    QCheckBox *crc = nullptr;
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    void showQuality();
    // Selects Kbps in the constant-bitrate list when the list offers it.
    void selectBitrate(int Kbps);

    int m_proposedBitrate = 0;
};
