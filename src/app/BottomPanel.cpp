/*
 * Builds the window's lower panel in the constructor. A vertical layout holds a 16-pixel progress
 * row above a row of boxes. In that row, the selection panel sits on the left, the cursor time and
 * the level meter are stacked in a stretching middle column, and the volume box sits on the right.
 * Captions and accessible texts are set through MainTexts from untranslated source texts. The
 * cursor label is handed to the selection panel, and setTabOrder chains the fields once the
 * waveform view exists.
 */
#include "app/BottomPanel.h"

#include "app/MainTexts.h"
#include "app/SelectionPanel.h"
#include "app/ValueLabelAccessible.h"
#include "app/VolumeSlider.h"
#include "view/VUMeter.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QToolButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <iterator>

TBottomPanel::TBottomPanel(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                           TStatusPanels *Status, const TPrompts &Prompts, int32_t &selectiontype,
                           QWidget *Parent)
    : QWidget(Parent)
{
    auto *panel2 = this;
    panel2->setObjectName(QStringLiteral("Panel2"));
    // With margins of 6 above and below, the 16-pixel progress row and 6 of spacing, the box row
    // gets 155 − 12 − 16 − 6 = 121 pixels.
    panel2->setFixedHeight(155);
    auto *layout = new QVBoxLayout(panel2);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(6);

    auto *progressRow = new QWidget(panel2);
    progressRow->setFixedHeight(16);
    auto *stack = new QHBoxLayout(progressRow);
    stack->setContentsMargins(0, 0, 0, 0);
    ProgressBar = new QProgressBar(progressRow);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // Progress is shown on a 0–100 scale. The text is hidden, so only the bar length tells how far
    // the operation is.
    ProgressBar->setRange(0, 100);
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(12);
    // Hidden at the start, like the Cancel button. Until both are shown, the row shows only the
    // one-line description.
    ProgressBar->hide();
    MainTexts::setAccessible(ProgressBar, QT_TRANSLATE_NOOP("main", "Progress"),
                             QT_TRANSLATE_NOOP("main", "How far the running operation is"));
    demoLabel = new QLabel(progressRow);
    MainTexts::setText(demoLabel,
                       QT_TRANSLATE_NOOP("main", "Tarvelo - lightweight visual audio editor"));
    demoLabel->setObjectName(QStringLiteral("demoLabel"));
    demoLabel->setAlignment(Qt::AlignCenter);
    CancelButton = new QPushButton(progressRow);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    MainTexts::setText(CancelButton, QT_TRANSLATE_NOOP("main", "Cancel"));
    CancelButton->setFixedHeight(16);
    // Tab alone gives it the focus, so clicking it leaves the keyboard focus where it was.
    CancelButton->setFocusPolicy(Qt::TabFocus);
    MainTexts::setAccessible(CancelButton, QT_TRANSLATE_NOOP("main", "Cancel"),
                             QT_TRANSLATE_NOOP("main", "Stops the running operation (Esc)"));
    CancelButton->hide();
    // The bar, then Cancel, then the description share the row's width between the ones that are
    // visible.
    stack->addWidget(ProgressBar);
    stack->addWidget(CancelButton);
    stack->addWidget(demoLabel);
    layout->addWidget(progressRow);

    auto *boxRow = new QWidget(panel2);
    auto *row = new QHBoxLayout(boxRow);
    row->setContentsMargins(0, 0, 0, 0);

    auto *cursorBox = new QGroupBox(boxRow);
    MainTexts::setText(cursorBox, QT_TRANSLATE_NOOP("main", "  Cursor  "));
    cursorBox->setObjectName(QStringLiteral("CursorBox"));
    timedisplay = new QLabel(cursorBox);
    TValueLabelAccessible::Mark(timedisplay);
    // Placeholder until the cursor position is first shown. The label is handed to the selection
    // panel below.
    timedisplay->setText(QStringLiteral("00:00:00"));
    timedisplay->setObjectName(QStringLiteral("timedisplay"));
    QFont timeFont(QStringLiteral("Arial"));
    // Pixel size rather than point size keeps the digits the same height whatever the screen's
    // DPI.
    timeFont.setPixelSize(27);
    timeFont.setBold(true);
    timedisplay->setFont(timeFont);
    auto *cursorLayout = new QHBoxLayout(cursorBox);
    cursorLayout->setContentsMargins(8, 0, 8, 2);
    cursorLayout->addWidget(timedisplay);

    MainTexts::setAccessible(timedisplay, QT_TRANSLATE_NOOP("main", "Cursor position"));

    // selectiontype is a reference into the settings, so that field must outlive the selection
    // panel that writes it.
    Selection = new TSelectionPanel(Document, View, Commands, Status, timedisplay, Prompts,
                                    selectiontype, boxRow);
    Selection->setObjectName(QStringLiteral("SelectionBox"));
    // Fixed width, so spare width goes to the middle column, the only part added with a stretch
    // factor.
    Selection->setFixedWidth(241);
    row->addWidget(Selection);

    auto *middle = new QVBoxLayout;
    middle->addWidget(cursorBox);

    auto *levelsBox = new QGroupBox(boxRow);
    MainTexts::setText(levelsBox, QT_TRANSLATE_NOOP("main", "  Levels  "));
    levelsBox->setObjectName(QStringLiteral("LevelsBox"));
    VUMeter1 = new TVUMeter(levelsBox);
    VUMeter1->setObjectName(QStringLiteral("VUMeter1"));
    VUMeter1->setFixedHeight(25);
    // Its description is the levels themselves (the meter's accessible interface says them).
    MainTexts::setAccessible(VUMeter1, QT_TRANSLATE_NOOP("main", "Level meter"));
    auto *levelsLayout = new QHBoxLayout(levelsBox);
    levelsLayout->setContentsMargins(8, 2, 8, 4);
    levelsLayout->addWidget(VUMeter1);
    middle->addWidget(levelsBox);
    // Stretch 1: the cursor and level boxes take all the width the selection and volume boxes
    // leave.
    row->addLayout(middle, 1);

    auto *volumeBox = new QGroupBox(boxRow);
    MainTexts::setText(volumeBox, QT_TRANSLATE_NOOP("main", "Volume "));
    volumeBox->setObjectName(QStringLiteral("VolumeBox"));
    // The volume box stays 64 pixels wide and holds only the vertical slider, centred.
    volumeBox->setFixedWidth(64);
    VolumeBar = new TVolumeSlider(Qt::Vertical, volumeBox);
    VolumeBar->setObjectName(QStringLiteral("VolumeBar"));
    // 1000 positions: an arrow key moves 10 (100 presses for the full range) and Page Up/Down
    // moves 100. The start value 200 is a fifth of the way along.
    VolumeBar->setRange(0, 1000);
    VolumeBar->setValue(200);
    VolumeBar->setTickInterval(100);
    VolumeBar->setTickPosition(QSlider::TicksBothSides);
    VolumeBar->setSingleStep(10);
    VolumeBar->setPageStep(100);
    // Position 0 (the loudest) at the top.
    VolumeBar->setInvertedAppearance(true);
    // Keys and the mouse wheel follow the flipped appearance, so moving towards the top means
    // moving towards 0.
    VolumeBar->setInvertedControls(true);
    VolumeBar->setToolTip(MainTexts::tr("Playback volume level"));
    MainTexts::setAccessible(VolumeBar, QT_TRANSLATE_NOOP("main", "Volume"),
                             QT_TRANSLATE_NOOP("main", "Playback volume level"));
    auto *volumeLayout = new QHBoxLayout(volumeBox);
    volumeLayout->addWidget(VolumeBar, 0, Qt::AlignHCenter);
    row->addWidget(volumeBox);

    // Stretch 1 gives the box row all the height not taken by the fixed progress row.
    layout->addWidget(boxRow, 1);
}

void TBottomPanel::setTabOrder(QWidget *View)
{
    // The waveform View sits between VolumeBar and CancelButton, so Tab leaves the controls for
    // the waveform before reaching Cancel.
    QWidget *chain[] = {Selection->selstart, Selection->PickStartMS, Selection->selstop,
                        Selection->PickStopMS, Selection->sel,      VolumeBar,
                        View,                  CancelButton};
    // Eight widgets give seven links, each joining one entry to the next.
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}
