#pragma once
// TRecordingSettingsPage: the settings' Recording page: the input (the sound server's sources,
// monitors of outputs included, and "default"), channels, rate and the kind of a new recorded
// document (16-bit, or float for anything deeper), and whether the input is heard while it is
// recorded (off unless asked for). Every change enters the settings record at
// once. The sources are asked of the server when the page is made; without a server the page
// offers "default" alone and says why. GUI thread only.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;
struct config;

class TRecordingSettingsPage : public QWidget {
    Q_OBJECT
public:
    TRecordingSettingsPage(config &Settings, QWidget *parent = nullptr);

    QComboBox *SourceBox = nullptr;   // item data: the server's name ("default" first)
    QSpinBox *ChannelsBox = nullptr;
    QComboBox *RateBox = nullptr;     // item data: frames per second
    QComboBox *KindBox = nullptr;     // item data: true = float
    QCheckBox *MonitorBox = nullptr;
    QLabel *Problem = nullptr;        // why the sources could not be listed ('' = they were)

protected:
    void changeEvent(QEvent *Event) override;

private:
    void retranslate();

    config &m_settings;
    QLabel *m_sourceLabel = nullptr;
    QLabel *m_channelsLabel = nullptr;
    QLabel *m_rateLabel = nullptr;
    QLabel *m_kindLabel = nullptr;
};
