/*
 * Builds the MP3 settings dialog: a mode list (constant, variable, average bitrate), bitrate
 * lists, a stacked page per mode and a checksum box. Its texts are set in retranslate, so a
 * language change can refill them. Install hooks the dialog into a document as its AskMp3Settings
 * callback. Each ask runs AskSettings, which fits the lists to the sample rate through
 * FormActivate, shows the dialog and turns the chosen list positions into a TMP3Settings.
 * ProposeFor can preset the mode and bitrate from an existing MP3 before the next ask.
 */
#include "app/Tmpegsettings.h"

#include "app/Mp3SourceInfo.h"
#include "document/SaveOperation.h"
#include "document/WaveFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <span>

namespace {

QString tx(const char *text)
{
    return QCoreApplication::translate("mp3format", text);
}

// kbit/s allowed by MPEG-1 (32, 44.1, 48 kHz) and by MPEG-2 (16, 22.05 kHz); MPEG-2.5
// (8, 11.025 kHz) offers table B from its third entry. The same tables turn a list position
// back into kbit/s when the document saves.
constexpr int TableA[] = {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32};
constexpr int TableB[] = {160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8};
// These are the lists shown before any sample rate is known. FormActivate replaces them with the
// rate's table when it has one.
constexpr int DesignItems[] = {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32, 16};

struct RateTable {
    std::span<const int> entries;
    int selected = 0;  // index selected in the bitrate list
};

// The lists for a sample rate; empty entries for a rate without a table.
RateTable tableFor(uint32_t rate)
{
    switch (rate) {
    case 32000:
    case 44100:
    case 48000:
        // Index 5 of TableA is 128.
        return {TableA, 5};
    case 16000:
    case 22050:
        // Index 2 of TableB is 128.
        return {TableB, 2};
    case 8000:
    case 11025:
        // TableB from its third entry starts at 128, so index 4 is 64.
        return {std::span<const int>(TableB).subspan(2), 4};
    default:
        // With no entries, FormActivate leaves the lists as they are.
        return {};
    }
}

void fill(QComboBox *list, std::span<const int> entries, int selected)
{
    list->clear();
    for (const int kbps : entries)
        list->addItem(QString::number(kbps));
    list->setCurrentIndex(selected);
}

} // namespace

Tmpegsettings::Tmpegsettings(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("mpegsettings"));
    // Only a title bar is shown: CustomizeWindowHint drops the default title-bar buttons, so the
    // dialog is left through its own buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    GroupBox1 = new QGroupBox(this);
    modeLabel = new QLabel(GroupBox1);
    vbrmode = new QComboBox(GroupBox1);
    // Three empty items whose texts retranslate sets, so the mode list can change language without
    // being rebuilt and losing its index.
    vbrmode->addItems({QString(), QString(), QString()});
    Bitratelabel = new QLabel(GroupBox1);
    bitrate = new QComboBox(GroupBox1);
    maxbitLabel = new QLabel(GroupBox1);
    maxbitrate = new QComboBox(GroupBox1);
    // Index 5 of DesignItems is 128 kbit/s.
    fill(bitrate, DesignItems, 5);
    fill(maxbitrate, DesignItems, 0);

    Notebook3 = new QStackedWidget(GroupBox1);
    Notebook3->addWidget(new QWidget(Notebook3));  // constant bitrate: nothing more to choose
    auto *vbrPage = new QWidget(Notebook3);
    qualityLabel = new QLabel(vbrPage);
    vbrquality = new QSlider(Qt::Horizontal, vbrPage);
    // The slider runs the other way from the encoder's scale: showQuality and Settings both use 9
    // minus its value, so the right end is encoder quality 0.
    vbrquality->setRange(0, 9);
    // Encoder quality 2: transparent for most music at about 190 kbit/s.
    vbrquality->setValue(7);
    vbrquality->setTickPosition(QSlider::TicksBelow);
    vbrquality->setPageStep(1);
    qualityValue = new QLabel(vbrPage);
    qualityValue->setObjectName(QStringLiteral("qualityValue"));
    smallerLabel = new QLabel(vbrPage);
    betterLabel = new QLabel(vbrPage);
    betterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto *sliderRow = new QHBoxLayout;
    sliderRow->addWidget(vbrquality, 1);
    sliderRow->addWidget(qualityValue);
    auto *endsRow = new QHBoxLayout;
    endsRow->addWidget(smallerLabel);
    endsRow->addStretch();
    endsRow->addWidget(betterLabel);
    auto *qualityColumn = new QVBoxLayout;
    qualityColumn->setSpacing(0);
    qualityColumn->addLayout(sliderRow);
    qualityColumn->addLayout(endsRow);
    auto *vbrLayout = new QFormLayout(vbrPage);
    vbrLayout->setContentsMargins(0, 0, 0, 0);
    vbrLayout->addRow(qualityLabel, qualityColumn);
    qualityLabel->setBuddy(vbrquality);  // the row holds a layout, so the form sets no buddy
    connect(vbrquality, &QSlider::valueChanged, this, &Tmpegsettings::showQuality);
    Notebook3->addWidget(vbrPage);
    auto *abrPage = new QWidget(Notebook3);
    targetbitLabel = new QLabel(abrPage);
    avgbitrate = new QComboBox(abrPage);
    fill(avgbitrate, DesignItems, 0);
    auto *abrLayout = new QFormLayout(abrPage);
    abrLayout->setContentsMargins(0, 0, 0, 0);
    abrLayout->addRow(targetbitLabel, avgbitrate);
    Notebook3->addWidget(abrPage);

    crc = new QCheckBox(GroupBox1);

    auto *form = new QFormLayout;
    form->addRow(modeLabel, vbrmode);
    form->addRow(Bitratelabel, bitrate);
    form->addRow(maxbitLabel, maxbitrate);
    auto *groupLayout = new QVBoxLayout(GroupBox1);
    groupLayout->addLayout(form);
    groupLayout->addWidget(Notebook3);
    groupLayout->addWidget(crc);
    groupLayout->addStretch();

    okButton = new QPushButton(this);
    cancelButton = new QPushButton(this);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);

    auto *layout = new QVBoxLayout(this);
    // The dialog takes the size of what it shows, in every language and mode.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    connect(vbrmode, &QComboBox::currentIndexChanged, this, &Tmpegsettings::vbrmodeChange);
    // The index is already 0 after addItems, so this emits nothing; that is why vbrmodeChange is
    // called directly below.
    vbrmode->setCurrentIndex(0);
    // Fills every text, including the quality value through showQuality.
    retranslate();
    vbrmodeChange();
}

void Tmpegsettings::retranslate()
{
    setWindowTitle(tx("MPEG Layer3 Settings"));
    GroupBox1->setTitle(tx("  MP3 Settings  "));
    modeLabel->setText(tx("Encoding Mode:"));
    vbrmode->setItemText(0, tx("Constant Bitrate (CBR)"));
    vbrmode->setItemText(1, tx("Variable Bitrate (VBR)"));
    vbrmode->setItemText(2, tx("Average Bitrate (ABR)"));
    Bitratelabel->setText(tx("Bitrate:"));
    maxbitLabel->setText(tx("Maximum Bitrate:"));
    qualityLabel->setText(tx("Quality"));
    smallerLabel->setText(tx("Smaller file"));
    betterLabel->setText(tx("Better quality"));
    showQuality();
    targetbitLabel->setText(tx("Target Bitrate:"));
    crc->setText(tx("Checksum"));
    okButton->setText(tx("&Ok"));
    cancelButton->setText(tx("Cancel"));
}

void Tmpegsettings::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void Tmpegsettings::vbrmodeChange()
{
    const int mode = vbrmode->currentIndex();
    // qBound keeps an index of -1 (no item) on the constant-bitrate page.
    Notebook3->setCurrentIndex(qBound(0, mode, 2));
    // Only the shown page counts for the size, and the empty constant-bitrate page not at all.
    for (int i = 0; i < Notebook3->count(); ++i)
        Notebook3->widget(i)->setSizePolicy(i == Notebook3->currentIndex() ? QSizePolicy::Preferred
                                                                           : QSizePolicy::Ignored,
                                            i == Notebook3->currentIndex() ? QSizePolicy::Preferred
                                                                           : QSizePolicy::Ignored);
    // Constant bitrate shows the single bitrate list. Variable and average bitrate show the
    // maximum list and their own page.
    Notebook3->setVisible(mode != 0);
    Bitratelabel->setVisible(mode == 0);
    bitrate->setVisible(mode == 0);
    maxbitLabel->setVisible(mode != 0);
    maxbitrate->setVisible(mode != 0);
    // Makes the fixed-size dialog take the size of the new page.
    Notebook3->updateGeometry();
}

void Tmpegsettings::showQuality()
{
    // A slider value of 7 shows 2, the value Settings passes as Quality.
    qualityValue->setText(QString::number(9 - vbrquality->value()));
}

void Tmpegsettings::selectBitrate(int Kbps)
{
    // Matched by text, so a bitrate missing from the current list leaves the selection unchanged.
    const int index = bitrate->findText(QString::number(Kbps));
    if (index >= 0)
        bitrate->setCurrentIndex(index);
}

void Tmpegsettings::ProposeFor(const QString &FileName)
{
    const TMp3SourceInfo source = TMp3SourceInfo::fromFile(FileName);
    // Cleared first, so a proposal from an earlier file does not outlive a file that gives none.
    m_proposedBitrate = 0;
    if (!source.Valid)
        return;
    // The source's mode is used directly as the list index: 0 constant, 1 variable, 2 average.
    vbrmode->setCurrentIndex(source.Mode);
    if (source.Mode == 0) {
        m_proposedBitrate = source.Bitrate;
        // Kept as well as selected, because FormActivate refills the lists for a new rate and
        // would lose this choice.
        selectBitrate(source.Bitrate);
    }
}

void Tmpegsettings::FormActivate(uint32_t SampleRate)
{
    vbrmodeChange();
    // The lists are refilled only when the rate changes, so choices made in an earlier ask at the
    // same rate survive.
    if (int32_t(SampleRate) == ListRate)
        return;
    // Stored even when the rate has no table, so the next ask at that rate does no work either.
    ListRate = int32_t(SampleRate);
    const RateTable table = tableFor(SampleRate);
    if (table.entries.empty())
        return;
    fill(bitrate, table.entries, table.selected);
    fill(avgbitrate, table.entries, 0);
    fill(maxbitrate, table.entries, 0);
    // fill reset the selection to the table's default; a proposed bitrate wins when this list has
    // it.
    if (m_proposedBitrate)
        selectBitrate(m_proposedBitrate);
}

TMP3Settings Tmpegsettings::Settings(uint32_t SampleRate) const
{
    TMP3Settings s;
    s.Mode = vbrmode->currentIndex();
    // Average mode takes its rate from the target list, the other modes from the bitrate list. The
    // position is turned back into kbit/s for this sample rate.
    const int rateList = s.Mode == 2 ? avgbitrate->currentIndex() : bitrate->currentIndex();
    s.Bitrate = SaveOperation::Mp3Bitrate(SampleRate, rateList);
    s.MinBitrate = 0;
    s.MaxBitrate = SaveOperation::Mp3Bitrate(SampleRate, maxbitrate->currentIndex());
    s.Quality = 9 - vbrquality->value();
    s.CRC = crc->isChecked() ? 1 : 0;
    s.Mono = 0;
    s.FreeFormat = 0;
    return s;
}

bool Tmpegsettings::AskSettings(uint32_t SampleRate, TMP3Settings &Result)
{
    FormActivate(SampleRate);
    // Focus goes to OK so Enter accepts the values at once.
    okButton->setFocus();
    if (exec() != QDialog::Accepted)
        return false;
    Result = Settings(SampleRate);
    return true;
}

void Tmpegsettings::Install(Twavefile &Document)
{
    // The lambda holds this dialog and the document by reference, so both must outlive any call of
    // the hook.
    Document.AskMp3Settings = [this, &Document](TMP3Settings &Result) {
        return AskSettings(Document.SampleRate, Result);
    };
}
