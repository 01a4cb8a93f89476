#pragma once
// TColorBox: a drop-down list of named colours with a "Default" entry and a "Custom..." entry
// that opens the colour chooser. Colours are 0x00BBGGRR values (low byte red), as stored in the
// settings. GUI thread only.
#include <QComboBox>
#include <cstdint>

class TColorBox : public QComboBox {
    Q_OBJECT
public:
    // DefaultColor: the colour of the "Default" entry.
    explicit TColorBox(int32_t DefaultColor, QWidget *parent = nullptr);

    int32_t Selected() const { return m_selected; }
    // Selects the entry of Color; a colour not in the list gets its own entry before "Custom...".
    void SetSelected(int32_t Color);

    static QColor ToQColor(int32_t Color);
    static int32_t FromQColor(const QColor &Color);

signals:
    // The person chose another colour (not raised by SetSelected).
    void ColorChanged(int32_t Color);

protected:
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void onActivated(int index);
    int indexOf(int32_t color) const;
    QIcon swatch(int32_t color) const;

    int32_t m_default = 0;
    int32_t m_selected = 0;
};
