/*
 * Builds one dialog that edits either Opus or Ogg Vorbis encoder settings, showing only the group
 * asked for. AskOpus and AskVorbis load the given settings into the fields, run the dialog modally
 * and write the fields back into the caller's settings only when OK closes it. retranslate reads
 * which group is shown and the stored sample rate, so it runs again after each Show call and on a
 * language change.
 */
#include "app/OggSettingsForm.h"

#include "audio/OpusWriter.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString tx(const char *text)
{
    // Texts use the oggformat translation context.
    return QCoreApplication::translate("oggformat", text);
}

} // namespace

TOggSettingsForm::TOggSettingsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("oggsettings"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    opusGroup = new QGroupBox(this);
    bitrateLabel = new QLabel(opusGroup);
    bitrate = new QSpinBox(opusGroup);
    bitrate->setRange(TOpusSettings::MinBitrate, TOpusSettings::MaxBitrate);
    // Starts at the default for two channels; ShowOpus puts the real value in.
    bitrate->setValue(TOpusSettings::DefaultBitrate(2));
    complexityLabel = new QLabel(opusGroup);
    complexity = new QSpinBox(opusGroup);
    complexity->setRange(0, TOpusSettings::MaxComplexity);
    complexity->setValue(TOpusSettings::MaxComplexity);
    applicationLabel = new QLabel(opusGroup);
    application = new QComboBox(opusGroup);
    // Two empty items whose texts retranslate sets: index 0 is music and index 1 is speech, the
    // order that Opus() and ShowOpus rely on.
    application->addItems({QString(), QString()});
    resampleNote = new QLabel(opusGroup);
    resampleNote->setObjectName(QStringLiteral("resampleNote"));
    resampleNote->setWordWrap(true);
    bitrateLabel->setBuddy(bitrate);
    complexityLabel->setBuddy(complexity);
    applicationLabel->setBuddy(application);
    auto *opusForm = new QFormLayout(opusGroup);
    opusForm->addRow(bitrateLabel, bitrate);
    opusForm->addRow(complexityLabel, complexity);
    opusForm->addRow(applicationLabel, application);
    opusForm->addRow(resampleNote);

    vorbisGroup = new QGroupBox(this);
    qualityLabel = new QLabel(vorbisGroup);
    quality = new QDoubleSpinBox(vorbisGroup);
    quality->setRange(TVorbisSettings::MinQuality, TVorbisSettings::MaxQuality);
    quality->setDecimals(1);
    quality->setSingleStep(0.5);
    quality->setValue(TVorbisSettings::DefaultQuality);
    qualityLabel->setBuddy(quality);
    auto *vorbisForm = new QFormLayout(vorbisGroup);
    vorbisForm->addRow(qualityLabel, quality);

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
    // The dialog takes the size of the one group it shows, in every language.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(opusGroup);
    layout->addWidget(vorbisGroup);
    layout->addLayout(buttons);
    retranslate();
}

void TOggSettingsForm::retranslate()
{
    // Before either Show call both groups count as visible, so the title is the Opus one.
    setWindowTitle(opusGroup->isVisibleTo(this) || !vorbisGroup->isVisibleTo(this)
                       ? tx("Opus Settings")
                       : tx("Ogg Vorbis Settings"));
    opusGroup->setTitle(tx("Opus"));
    bitrateLabel->setText(tx("&Bitrate (kbit/s, all channels):"));
    complexityLabel->setText(tx("&Complexity (0 fastest, 10 best):"));
    applicationLabel->setText(tx("&Tuned for:"));
    application->setItemText(0, tx("Music"));
    application->setItemText(1, tx("Speech"));
    resampleNote->setText(
        m_rate == 0 || m_rate == TOpusWriter::Rate
            ? QString()
            : tx("Opus always plays at 48,000 Hz: this document's %1 Hz are converted on the way.")
                  .arg(QLocale().toString(m_rate)));
    vorbisGroup->setTitle(tx("Ogg Vorbis"));
    qualityLabel->setText(tx("&Quality (-1 smallest, 10 best):"));
    okButton->setText(tx("&Ok"));
    cancelButton->setText(tx("Cancel"));
}

void TOggSettingsForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TOggSettingsForm::ShowOpus(uint32_t SampleRate, int Channels, const TOpusSettings &Settings)
{
    m_rate = SampleRate;
    m_channels = Channels;
    // A stored bitrate of 0 means automatic; it is remembered so that Opus() can return 0 again.
    m_autoBitrate = Settings.Bitrate == 0;
    vorbisGroup->setVisible(false);
    opusGroup->setVisible(true);
    bitrate->setValue(Settings.bitrateFor(Channels));
    complexity->setValue(Settings.Complexity);
    application->setCurrentIndex(Settings.Voice ? 1 : 0);
    // The note is hidden at the writer's rate, matching the empty text retranslate gives then.
    resampleNote->setVisible(SampleRate != TOpusWriter::Rate);
    retranslate();
}

void TOggSettingsForm::ShowVorbis(const TVorbisSettings &Settings)
{
    opusGroup->setVisible(false);
    vorbisGroup->setVisible(true);
    // Vorbis leaves m_rate and the Opus fields as the last ShowOpus set them; they are only
    // hidden.
    quality->setValue(Settings.Quality);
    retranslate();
}

TOpusSettings TOggSettingsForm::Opus() const
{
    TOpusSettings settings;
    // Example: the settings arrive with Bitrate 0 and the user leaves the box at
    // DefaultBitrate(m_channels), so 0 is returned and the choice stays automatic. Any other
    // value, or any value when automatic was not set, is stored as a fixed bitrate.
    settings.Bitrate = m_autoBitrate && bitrate->value() == TOpusSettings::DefaultBitrate(m_channels)
        ? 0
        : bitrate->value();
    settings.Complexity = complexity->value();
    settings.Voice = application->currentIndex() == 1;
    return settings;
}

TVorbisSettings TOggSettingsForm::Vorbis() const
{
    TVorbisSettings settings;
    settings.Quality = quality->value();
    return settings;
}

bool TOggSettingsForm::run()
{
    // Focus starts on OK, so Enter or Space accepts the shown values at once.
    okButton->setFocus();
    return exec() == QDialog::Accepted;
}

bool TOggSettingsForm::AskOpus(uint32_t SampleRate, int Channels, TOpusSettings &Settings)
{
    ShowOpus(SampleRate, Channels, Settings);
    // On Cancel the caller's settings are left untouched.
    if (!run())
        return false;
    Settings = Opus();
    return true;
}

bool TOggSettingsForm::AskVorbis(TVorbisSettings &Settings)
{
    ShowVorbis(Settings);
    if (!run())
        return false;
    // Only an accepted dialog overwrites the caller's settings.
    Settings = Vorbis();
    return true;
}
