#pragma once
// TVUMeter: one horizontal bar per channel with a falling peak marker. Bars rise at once and
// fall BarFall pixels per update; a peak marker is held HoldTime updates, then falls PeakFall
// pixels per update. Bar length is linear in the level (0..128 = about -90..0 dB).
// The picture lives in an off-screen image redrawn at every update; paintEvent only copies it.
// GUI thread only.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <array>
#include <cstdint>

class TVUMeter : public QWidget {
    Q_OBJECT
public:
    explicit TVUMeter(QWidget *Parent = nullptr);
    ~TVUMeter() override;

    // Stored only; the meter draws no text.
    bool ShowLabels() const { return m_showLabels; }
    void setShowLabels(bool Value);
    // Background, default black.
    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor &Value);
    // Bars and peak markers, default RGB(0,255,0).
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor &Value);

    // Levels 0..128 of Count channels (at most 9 are taken), as the wave view's GetLevels gives
    // them; draws one update. Count 0 changes nothing.
    void SetLevels(const int16_t *Levels, int Count);
    // Measures one block of interleaved 16-bit PCM (Length in bytes) and draws one update.
    // Nothing while hidden or for an empty block.
    void ProcessBuffer(const void *Buffer, int Length, int Channels, int Bits);
    // Clears the picture and every bar, level, peak marker and hold count.
    void Reset();
    // Fills the picture with BackColor.
    void ClearBackground();

    // Fixed ballistics: updates a peak is held, pixels a peak and a bar fall per update.
    static constexpr int HoldTime = 10;
    static constexpr int PeakFall = 1;
    static constexpr int BarFall = 3;
    // Peak markers are drawn.
    bool PeakHold = true;

    // State for tests and the main window: per-channel bar and marker positions in pixels.
    int Bar(int Channel) const { return m_bars[Channel]; }
    int PeakMark(int Channel) const { return m_peakMarks[Channel]; }
    int Level(int Channel) const { return m_levels[Channel]; }
    int ChannelCount() const { return m_channelCount; }
    const QImage &MeterBitmap() const { return m_bitmap; }

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void resetLevels();

    std::array<int16_t, 256> m_levels{};
    int m_channelCount = 1;
    std::array<int, 128> m_bars{};
    std::array<int, 128> m_peakMarks{};
    std::array<int, 128> m_holdCounts{};
    QImage m_bitmap;
    bool m_showLabels = false;
    QColor m_backColor{0, 0, 0};
    QColor m_foreColor{0, 255, 0};
};
