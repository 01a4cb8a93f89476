/*
 * Builds the silence dialog from a TSilenceSettings: the threshold, the relative check box and two
 * seconds boxes for every purpose, then either the regions/markers radio pair (Find) or a keep box
 * (Truncate). The values are read back through settings, marks and keepSeconds. The widgets of the
 * other purpose stay null, and marks and keepSeconds test for that, falling back to Regions and 0.
 */
#include "app/SilenceForm.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("SilenceForm", Text);
}

// The range is set before the value, so an out-of-range stored value is clamped: a stored 0 for
// the minimum silence shows as 0.01.
QDoubleSpinBox *secondsBox(double Value, double Minimum, QWidget *Parent)
{
    auto *box = new QDoubleSpinBox(Parent);
    box->setDecimals(2);
    box->setRange(Minimum, TSilenceSettings::MaxSeconds);
    box->setSingleStep(0.1);
    box->setSuffix(QStringLiteral(" s"));
    box->setValue(Value);
    return box;
}

} // namespace

TSilenceForm::TSilenceForm(TPurpose Purpose, const TSilenceSettings &Settings, QWidget *Parent)
    : QDialog(Parent)
{
    setWindowTitle(Purpose == TPurpose::Find ? tx("Find Silence") : tx("Truncate Silence"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    layout->addLayout(form);

    ThresholdBox = new QDoubleSpinBox(this);
    ThresholdBox->setDecimals(1);
    // The range is set before the value here too, so a stored threshold outside it is clamped
    // instead of rejected.
    ThresholdBox->setRange(TSilenceSettings::MinThreshold, TSilenceSettings::MaxThreshold);
    ThresholdBox->setSuffix(QStringLiteral(" dB"));
    ThresholdBox->setValue(Settings.ThresholdDb);
    form->addRow(tx("&Threshold:"), ThresholdBox);
    RelativeBox = new QCheckBox(tx("&Relative to the loudness"), this);
    RelativeBox->setChecked(Settings.Relative);
    RelativeBox->setToolTip(tx("The threshold counts from the loudness of the range (LUFS) instead of full scale"));
    form->addRow(QString(), RelativeBox);
    // The minimum silence is at least 0.01 s; the minimum sound may be 0.
    MinSilenceBox = secondsBox(Settings.MinSilenceSeconds, 0.01, this);
    form->addRow(tx("Minimum &silence:"), MinSilenceBox);
    MinSoundBox = secondsBox(Settings.MinSoundSeconds, 0.0, this);
    MinSoundBox->setToolTip(tx("A shorter sound inside a pause, such as a breath, does not split it"));
    form->addRow(tx("Minimum s&ound:"), MinSoundBox);

    if (Purpose == TPurpose::Find) {
        RegionsButton = new QRadioButton(tx("Mark each silence as a re&gion"), this);
        MarkersButton = new QRadioButton(tx("Put a &marker at the middle of each silence"), this);
        // Regions is selected at each opening; the regions/markers choice is not part of the
        // stored settings.
        RegionsButton->setChecked(true);
        layout->addWidget(RegionsButton);
        layout->addWidget(MarkersButton);
    } else {
        // The keep length starts at 0.5 s each time and is not stored.
        KeepBox = secondsBox(0.5, 0.0, this);
        KeepBox->setToolTip(tx("0 removes the silences"));
        form->addRow(tx("&Keep of each longer silence:"), KeepBox);
    }

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

TSilenceSettings TSilenceForm::settings() const
{
    TSilenceSettings settings;
    // The values are read as the boxes hold them, already clamped to their ranges.
    settings.ThresholdDb = ThresholdBox->value();
    settings.Relative = RelativeBox->isChecked();
    settings.MinSilenceSeconds = MinSilenceBox->value();
    settings.MinSoundSeconds = MinSoundBox->value();
    return settings;
}

TSilenceMarks TSilenceForm::marks() const
{
    // A Truncate form has no marker button and reports Regions.
    return MarkersButton && MarkersButton->isChecked() ? TSilenceMarks::Markers
                                                       : TSilenceMarks::Regions;
}

double TSilenceForm::keepSeconds() const
{
    return KeepBox ? KeepBox->value() : 0.0;
}
