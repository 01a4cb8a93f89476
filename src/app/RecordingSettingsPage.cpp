/*
 * Builds the Recording settings page and keeps it bound to the config record it was given. The
 * constructor creates the widgets, fills the lists, and selects the stored values. Only then does
 * it connect each widget to write its value straight into the settings, so the initial setup
 * writes nothing back. All visible texts come from retranslate, which also runs again on a
 * language change. The source list comes from TCaptureDevice::Sources; when that throws, the error
 * text goes into Problem and the list keeps only the default entry.
 */
#include "app/RecordingSettingsPage.h"

#include "app/Config.h"
#include "audio/CaptureDevice.h"
#include "core/EngineError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

namespace {

QString said(const char *Text)
{
    return QCoreApplication::translate("settform", Text);
}

} // namespace

TRecordingSettingsPage::TRecordingSettingsPage(config &Settings, QWidget *parent)
    : QWidget(parent), m_settings(Settings)
{
    setObjectName(QStringLiteral("RecordingPage"));
    SourceBox = new QComboBox(this);
    SourceBox->setObjectName(QStringLiteral("RecordSourceBox"));
    ChannelsBox = new QSpinBox(this);
    ChannelsBox->setRange(1, 8);
    RateBox = new QComboBox(this);
    RateBox->setObjectName(QStringLiteral("RecordRateBox"));
    KindBox = new QComboBox(this);
    MonitorBox = new QCheckBox(this);
    Problem = new QLabel(this);
    Problem->setWordWrap(true);
    m_sourceLabel = new QLabel(this);
    m_channelsLabel = new QLabel(this);
    m_rateLabel = new QLabel(this);
    m_kindLabel = new QLabel(this);
    m_sourceLabel->setBuddy(SourceBox);
    m_channelsLabel->setBuddy(ChannelsBox);
    m_rateLabel->setBuddy(RateBox);
    m_kindLabel->setBuddy(KindBox);
    auto *layout = new QFormLayout(this);
    layout->addRow(m_sourceLabel, SourceBox);
    layout->addRow(m_channelsLabel, ChannelsBox);
    layout->addRow(m_rateLabel, RateBox);
    layout->addRow(m_kindLabel, KindBox);
    layout->addRow(MonitorBox);
    layout->addRow(Problem);

    // Item 0's text stays empty until retranslate fills it; its data is the name stored in the
    // settings.
    SourceBox->addItem(QString(), QStringLiteral("default"));
    // Only EngineError is caught here; the page is still built with whatever entries were added
    // before the failure.
    try {
        for (const TCaptureSource &source : TCaptureDevice::Sources())
            SourceBox->addItem(source.Description.isEmpty() ? source.Name : source.Description,
                               source.Name);
    } catch (const EngineError &error) {
        Problem->setText(error.message());
    }
    // A stored source the server no longer lists is added under its own name, so findData below
    // finds it and the setting stays selected.
    if (SourceBox->findData(Settings.recordsource) < 0)
        SourceBox->addItem(Settings.recordsource, Settings.recordsource);
    SourceBox->setCurrentIndex(SourceBox->findData(Settings.recordsource));
    // QSpinBox clamps a stored value outside 1–8 on screen; the settings keep the old value until
    // the user changes the box.
    ChannelsBox->setValue(Settings.recordchannels);
    for (int rate : {44100, 48000, 96000})
        RateBox->addItem(QStringLiteral("%1 Hz").arg(rate), rate);
    // A stored rate other than the three offered is appended the same way, so it is still shown as
    // current.
    if (RateBox->findData(Settings.recordrate) < 0)
        RateBox->addItem(QStringLiteral("%1 Hz").arg(Settings.recordrate), Settings.recordrate);
    RateBox->setCurrentIndex(RateBox->findData(Settings.recordrate));
    KindBox->addItem(QString(), false);
    KindBox->addItem(QString(), true);
    // The index relies on the item order above: 0 holds false (16-bit) and 1 holds true (float).
    KindBox->setCurrentIndex(Settings.recordfloat ? 1 : 0);
    MonitorBox->setChecked(Settings.recordmonitor);
    retranslate();

    // activated fires only on a user choice, not on the setCurrentIndex calls above. The
    // connections come after those calls, so setting up the page changes no setting.
    connect(SourceBox, &QComboBox::activated, this,
            [this] { m_settings.recordsource = SourceBox->currentData().toString(); });
    connect(ChannelsBox, &QSpinBox::valueChanged, this,
            [this](int channels) { m_settings.recordchannels = channels; });
    connect(RateBox, &QComboBox::activated, this,
            [this] { m_settings.recordrate = RateBox->currentData().toInt(); });
    connect(KindBox, &QComboBox::activated, this,
            [this] { m_settings.recordfloat = KindBox->currentData().toBool(); });
    connect(MonitorBox, &QCheckBox::toggled, this,
            [this](bool on) { m_settings.recordmonitor = on; });
}

void TRecordingSettingsPage::retranslate()
{
    m_sourceLabel->setText(said("&Input:"));
    m_channelsLabel->setText(said("&Channels:"));
    m_rateLabel->setText(said("&Rate:"));
    m_kindLabel->setText(said("New &document holds:"));
    // Items 0 of SourceBox and KindBox are placeholders added with empty text; their labels are
    // set here so they follow the language as well.
    SourceBox->setItemText(0, said("Default input"));
    KindBox->setItemText(0, said("16-bit samples"));
    KindBox->setItemText(1, said("Float samples (for anything deeper)"));
    MonitorBox->setText(said("&Hear the input while recording"));
}

void TRecordingSettingsPage::changeEvent(QEvent *Event)
{
    // Texts are set again on a language change before the base class handles the event.
    if (Event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(Event);
}
