#pragma once
// The main window's status bar: four panels, each as wide as its text where there is room.
// Panel 0 the format, 1 the cursor position, 2 the peak level, 3 the duration. GUI thread only.
#include <QStatusBar>
#include <cstdint>

class QLabel;

class TStatusPanels : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusPanels(QWidget *parent = nullptr);

    // "Format: 44100 Hz, 2 Ch."
    static QString formatText(uint32_t SampleRate, int Channels);
    // "Max. Amplitude: -3 dB"
    static QString amplitudeText(int MaxLevel);
    // "Duration: 0:00:30.000"; Seconds is taken as a time of day.
    static QString durationText(double Seconds);
    // "Cursor Position: " + Position (already formatted in the current time format).
    static QString cursorText(const QString &Position);

    // A text made by one of the builders above keeps its English caption, so a change of the
    // interface language renews it at once.
    void setPanel(int Index, const QString &Text);
    // Panel 0 with formatText: the whole text, unit words too, follows a change of language.
    void showFormat(uint32_t SampleRate, int Channels);
    QString panel(int Index) const;
    void clearPanels();

protected:
    void changeEvent(QEvent *event) override;

private:
    QLabel *m_panels[4] = {};
    // Panel 0's values while it shows a format (SampleRate 0: it does not).
    uint32_t m_sampleRate = 0;
    int m_channels = 0;
};
