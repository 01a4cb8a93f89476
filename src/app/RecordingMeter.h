#pragma once
// TRecordingMeter: the input level while recording: one bar per channel (dB scale, -60 … 0 dBFS),
// a peak-hold line that stays 1.5 s before it falls, and a clip light that turns red at the
// first sample at full scale and stays lit until the next take. GUI thread only.
#include <QWidget>
#include <vector>

class TRecordingMeter : public QWidget {
    Q_OBJECT
public:
    explicit TRecordingMeter(QWidget *parent = nullptr);

    // A new take: Channels bars, levels, holds and the clip light cleared.
    void Reset(int Channels);
    // The largest magnitudes (0 … 1, full scale 1) of each channel since the last call, at
    // Milliseconds since the take started.
    void Show(const std::vector<float> &Peaks, qint64 Milliseconds);
    bool Clipped() const { return m_clipped; }

    QSize sizeHint() const override { return {180, 18}; }

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    struct TBar {
        float level = 0.0f;  // dBFS of the last peaks
        float hold = -60.0f; // dBFS held
        qint64 heldAt = 0;   // ms when the hold was set
    };
    std::vector<TBar> m_bars;
    bool m_clipped = false;
};
