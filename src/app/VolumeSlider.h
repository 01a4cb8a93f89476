#pragma once
// TVolumeSlider: the lower panel's volume slider with tick marks drawn in the palette's text
// colour. Styles draw them in a fixed dark shade, which all but vanishes on a dark palette.
// GUI thread only.
#include <QSlider>

class TVolumeSlider : public QSlider {
    Q_OBJECT
public:
    explicit TVolumeSlider(Qt::Orientation Orientation, QWidget *Parent = nullptr);

    // The colour of the tick marks now: the palette's window text, a little subdued.
    QColor TickColor() const;

protected:
    void paintEvent(QPaintEvent *Event) override;
};
