/*
 * Builds one modal dialog in one of two shapes, chosen by Kind: an editable rate box with a
 * quality list, or a mono/stereo list that adds a check box for 5.1 documents. The constructor
 * lays out the fields, a note and OK/Cancel. The caller runs the dialog, then reads rate(),
 * quality(), channels() or normalized(); each answers with a fixed value when its field was not
 * built in that shape.
 */
#include "app/ConvertForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("ConvertForm", Text);
}

// The rates listed in the box; any other whole number from 1 to 768000 can still be typed.
constexpr uint32_t CommonRates[] = {8000,  11025, 16000, 22050, 32000,  44100,
                                    48000, 88200, 96000, 176400, 192000};

} // namespace

TConvertForm::TConvertForm(Kind Kind, uint32_t CurrentRate, int CurrentChannels, QWidget *Parent)
    : QDialog(Parent)
{
    setModal(true);
    ValueBox = new QComboBox(this);
    auto *form = new QFormLayout;
    auto *valueCaption = new QLabel(this);
    valueCaption->setBuddy(ValueBox);
    NoteLabel = new QLabel(this);
    NoteLabel->setWordWrap(true);
    if (Kind == Kind::Rate) {
        setWindowTitle(tx("Change Sample Rate"));
        valueCaption->setText(tx("&Sample rate (Hz):"));
        ValueBox->setEditable(true);
        ValueBox->setValidator(new QIntValidator(1, 768000, ValueBox));
        for (uint32_t rate : CommonRates)
            ValueBox->addItem(QString::number(rate));
        // Offers a rate other than the current one: 44100 when the document is at 48000, otherwise
        // 48000.
        ValueBox->setCurrentText(QString::number(CurrentRate == 48000 ? 44100 : 48000));
        QualityBox = new QComboBox(this);
        QualityBox->addItems({tx("Quick"), tx("Low"), tx("Medium"), tx("High"), tx("Very high")});
        // Index 4 is "Very high"; quality() also answers 4 in the channels shape.
        QualityBox->setCurrentIndex(4);
        auto *qualityCaption = new QLabel(tx("&Quality:"), this);
        qualityCaption->setBuddy(QualityBox);
        form->addRow(valueCaption, ValueBox);
        form->addRow(qualityCaption, QualityBox);
        QualityBox->setAccessibleName(tx("Quality"));
        NoteLabel->setText(tx("The whole document is converted from %1 Hz.").arg(CurrentRate));
    } else {
        setWindowTitle(tx("Change Channels"));
        valueCaption->setText(tx("&Channels:"));
        ValueBox->addItem(tx("Mono"), 1);
        ValueBox->addItem(tx("Stereo"), 2);
        // Offers the other layout: a mono document (1) starts on Stereo at index 1, and every
        // other count, 5.1 included, starts on Mono.
        ValueBox->setCurrentIndex(CurrentChannels == 1 ? 1 : 0);
        form->addRow(valueCaption, ValueBox);
        NoteLabel->setText(tx("Mono takes the mean of the channels; mono becomes stereo as two "
                              "copies; 5.1 becomes stereo by the ITU down-mix."));
        if (CurrentChannels == 6) {
            // The ITU down-mix adds three channels and may pass full scale.
            NormalizedBox = new QCheckBox(tx("Nor&malized down-mix (never clips)"), this);
            form->addRow(NormalizedBox);
        }
    }
    // The caption without its mnemonic and trailing colon: "&Sample rate (Hz):" gives "Sample rate
    // (Hz)".
    ValueBox->setAccessibleName(valueCaption->text().remove(QLatin1Char('&')).chopped(1));

    OkButton = new QPushButton(tx("&OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(tx("Ca&ncel"), this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);
}

uint32_t TConvertForm::rate() const
{
    bool ok = false;
    // The text can be empty or not a number while it is being edited; when toUInt fails the result
    // is 0.
    const uint32_t value = ValueBox->currentText().toUInt(&ok);
    return ok ? value : 0;
}

int TConvertForm::quality() const
{
    return QualityBox ? QualityBox->currentIndex() : 4;
}

int TConvertForm::channels() const
{
    // The items carry the counts 1 and 2 as data; in the rate shape the items have no data, so
    // this gives 0.
    return ValueBox->currentData().toInt();
}

bool TConvertForm::normalized() const
{
    return NormalizedBox && NormalizedBox->isChecked();
}
