#pragma once
// TOggSettingsForm: the modal dialog in which the person chooses how a document is encoded to
// Opus (bitrate, complexity, music or speech; a note when the document's rate is converted to
// the 48 kHz Opus always has) or to Ogg Vorbis (quality). One instance, made at the first such
// save; the window keeps the choices in the settings. GUI thread only.
#include "audio/OpusSettings.h"
#include "audio/VorbisSettings.h"

#include <QDialog>
#include <cstdint>

class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TOggSettingsForm : public QDialog {
    Q_OBJECT
public:
    explicit TOggSettingsForm(QWidget *parent = nullptr);

    // Shows the Opus settings for a document of SampleRate (Hz) and Channels, filled from
    // Settings (a bitrate of 0 as the default for Channels). On OK fills Settings and returns
    // true; on Cancel leaves it alone.
    bool AskOpus(uint32_t SampleRate, int Channels, TOpusSettings &Settings);
    // The same for Ogg Vorbis.
    bool AskVorbis(TVorbisSettings &Settings);
    // Prepares the dialog as the two above do, without showing it.
    void ShowOpus(uint32_t SampleRate, int Channels, const TOpusSettings &Settings);
    void ShowVorbis(const TVorbisSettings &Settings);
    // What the controls describe; the default bitrate left as shown stays 0 (the default for
    // the channel count of each later save).
    TOpusSettings Opus() const;
    TVorbisSettings Vorbis() const;

    QGroupBox *opusGroup = nullptr;
    QLabel *bitrateLabel = nullptr;
    QSpinBox *bitrate = nullptr;        // kbit/s, 6..510
    QLabel *complexityLabel = nullptr;
    QSpinBox *complexity = nullptr;     // 0..10
    QLabel *applicationLabel = nullptr;
    QComboBox *application = nullptr;   // 0 music, 1 speech
    QLabel *resampleNote = nullptr;     // shown when the document is not at 48 kHz
    QGroupBox *vorbisGroup = nullptr;
    QLabel *qualityLabel = nullptr;
    QDoubleSpinBox *quality = nullptr;  // -1..10
    QPushButton *okButton = nullptr;
    QPushButton *cancelButton = nullptr;

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslate();
    bool run();

    uint32_t m_rate = 0;        // the rate the Opus note speaks of
    int m_channels = 2;         // the channel count the default bitrate was shown for
    bool m_autoBitrate = true;  // the bitrate was shown as the default for the channels
};
