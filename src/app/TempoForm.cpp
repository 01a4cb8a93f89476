/*
 * Builds the tempo, pitch or speed dialog from its Kind, creating only the fields that kind uses;
 * every absent field stays null, and each method checks for or relies on which ones exist. Change
 * Tempo's percent, beats-per-minute and length fields are kept in step by percentChanged,
 * bpmChanged and lengthEdited. m_syncing stops the echoes of their own setValue calls, and
 * m_source records which field the ratio is read from. updateNote rebuilds the note after every
 * change and enables OK only when it finds no problem. settings() gathers the values for the
 * command and for the optional preview.
 */
#include "app/TempoForm.h"

#include "app/EffectPreview.h"
#include "app/PresetBar.h"
#include "app/TimeFormat.h"
#include "core/EngineError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("TempoForm", Text);
}

// The caption of a field, its buddy set and its accessible name the caption without '&' and ':'.
QLabel *caption(const char *Text, QWidget *Field, QWidget *Parent)
{
    auto *label = new QLabel(tx(Text), Parent);
    label->setBuddy(Field);
    // For "Tem&po:" the accessible name is "Tempo"; the buddy lets the '&' shortcut focus the
    // field.
    Field->setAccessibleName(label->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    return label;
}

// The length Frames at Rate as "m:ss.mmm".
QString lengthText(int64_t Frames, uint32_t Rate)
{
    // Milliseconds are rounded to the nearest: 1323000 frames at 44100 Hz give 30000 ms, shown as
    // "0:30.000". The minutes are not padded.
    const int64_t ms = std::llround(double(Frames) * 1000.0 / double(Rate));
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg(ms % 60000 / 1000, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

TTempoForm::TTempoForm(Kind Kind, int64_t Frames, uint32_t Rate, bool Selected, QWidget *Parent)
    : QDialog(Parent), m_kind(Kind), m_frames(Frames), m_rate(Rate), m_selected(Selected)
{
    setModal(true);
    auto *form = new QFormLayout;
    NoteLabel = new QLabel(this);
    NoteLabel->setWordWrap(true);
    if (Kind != Kind::Pitch) {
        PercentBox = new QDoubleSpinBox(this);
        // The percent limits follow the stretcher's tempo limits, so the box cannot hold a ratio
        // outside them.
        PercentBox->setRange(TimeStretcher::MinTempo * 100, TimeStretcher::MaxTempo * 100);
        PercentBox->setDecimals(2);
        PercentBox->setSuffix(QStringLiteral(" %"));
        PercentBox->setValue(100.0);
        form->addRow(caption(Kind == Kind::Tempo ? QT_TRANSLATE_NOOP("TempoForm", "Tem&po:")
                                                 : QT_TRANSLATE_NOOP("TempoForm", "&Speed:"),
                             PercentBox, this),
                     PercentBox);
        connect(PercentBox, &QDoubleSpinBox::valueChanged, this, &TTempoForm::percentChanged);
    }
    if (Kind == Kind::Tempo) {
        setWindowTitle(tx("Change Tempo"));
        BpmFromBox = new QDoubleSpinBox(this);
        BpmToBox = new QDoubleSpinBox(this);
        for (QDoubleSpinBox *box : {BpmFromBox, BpmToBox}) {
            box->setRange(1.0, 999.0);
            box->setDecimals(2);
            // Both beat fields start equal, so the ratio starts at 1 like the percent box. The
            // value is set before the connect, so no bpmChanged runs during construction.
            box->setValue(120.0);
            connect(box, &QDoubleSpinBox::valueChanged, this, &TTempoForm::bpmChanged);
        }
        form->addRow(
            caption(QT_TRANSLATE_NOOP("TempoForm", "&Beats per minute from:"), BpmFromBox, this),
            BpmFromBox);
        form->addRow(
            caption(QT_TRANSLATE_NOOP("TempoForm", "Beats per minute &to:"), BpmToBox, this),
            BpmToBox);
        // The length starts as the range's own length, which matches 100 %.
        LengthEdit = new QLineEdit(lengthText(Frames, Rate), this);
        form->addRow(caption(QT_TRANSLATE_NOOP("TempoForm", "Target &length:"), LengthEdit, this),
                     LengthEdit);
        // textEdited fires only on typing, not on the setText calls of percentChanged and
        // bpmChanged, so lengthEdited needs no m_syncing check.
        connect(LengthEdit, &QLineEdit::textEdited, this, &TTempoForm::lengthEdited);
    } else if (Kind == Kind::Pitch) {
        setWindowTitle(tx("Change Pitch"));
        SemitonesBox = new QSpinBox(this);
        SemitonesBox->setRange(-int(TimeStretcher::MaxSemitones), int(TimeStretcher::MaxSemitones));
        CentsBox = new QSpinBox(this);
        CentsBox->setRange(-99, 99);
        form->addRow(caption(QT_TRANSLATE_NOOP("TempoForm", "&Semitones:"), SemitonesBox, this),
                     SemitonesBox);
        form->addRow(caption(QT_TRANSLATE_NOOP("TempoForm", "&Cents:"), CentsBox, this), CentsBox);
        FormantsBox = new QCheckBox(tx("Keep &formants (voices)"), this);
        form->addRow(FormantsBox);
    } else {
        setWindowTitle(tx("Change Speed"));
    }
    if (Kind != Kind::Speed) {
        QualityBox = new QComboBox(this);
        // The order matters: settings() reads index 1 as Fast.
        QualityBox->addItems({tx("Best"), tx("Fast")});
        form->addRow(caption(QT_TRANSLATE_NOOP("TempoForm", "&Quality:"), QualityBox, this),
                     QualityBox);
    }

    OkButton = new QPushButton(tx("&OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(tx("Ca&ncel"), this);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    PreviewButton = new QPushButton(tx("Pre&view"), this);
    // Hidden until enablePreview gives the dialog a document to play.
    PreviewButton->setVisible(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PreviewButton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    // The fields' names: the keys of the user's presets. The typed length is left out: it
    // belongs to the range of the moment.
    const auto name = [](QWidget *Field, const QString &Name) {
        if (Field)
            Field->setObjectName(Name);
    };
    name(PercentBox, QStringLiteral("percent"));
    name(BpmFromBox, QStringLiteral("bpmFrom"));
    name(BpmToBox, QStringLiteral("bpmTo"));
    name(SemitonesBox, QStringLiteral("semitones"));
    name(CentsBox, QStringLiteral("cents"));
    name(FormantsBox, QStringLiteral("formants"));
    name(QualityBox, QStringLiteral("quality"));
    // Indexed by the enum's value, so this list must keep the order Tempo, Pitch, Speed.
    static const char *const keys[] = {"Tempo", "Pitch", "Speed"};
    Presets = new TPresetBar(QLatin1String(keys[int(Kind)]), this, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Presets);
    layout->addLayout(form);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);
    if (SemitonesBox) {
        connect(SemitonesBox, &QSpinBox::valueChanged, this, &TTempoForm::updateNote);
        connect(CentsBox, &QSpinBox::valueChanged, this, &TTempoForm::updateNote);
    }
    // Fills the note and sets the OK state once all fields exist.
    updateNote();
}

double TTempoForm::tempo() const
{
    if (m_kind == Kind::Pitch)
        return 1.0;
    // The field typed last gives the ratio unrounded, so a typed length is met to the frame.
    if (m_source == Source::Length) {
        const std::optional<uint32_t> ms = ParseMs(LengthEdit->text());
        if (!ms || *ms == 0)
            return 0.0;
        return double(m_frames) / (double(*ms) * double(m_rate) / 1000.0);
    }
    if (m_source == Source::Bpm)
        return BpmToBox->value() / BpmFromBox->value();
    return PercentBox->value() / 100.0;
}

void TTempoForm::enablePreview(Twavefile *Document, int64_t Start, int64_t Stop)
{
    Preview = new TEffectPreview(Document, Start, Stop, this);
    PreviewButton->setVisible(true);
    Preview->attach(PreviewButton, [this] {
        const TStretchSettings chosen = settings();
        if (m_kind != Kind::Speed)
            return TPreviewRender::stretch(chosen);
        // The range is checked before rendering, and the error carries the same message as
        // updateNote's Speed check.
        if (!(chosen.Tempo >= TimeStretcher::MinTempo && chosen.Tempo <= TimeStretcher::MaxTempo))
            throw EngineError(
                tx("Speeds from 10 % to 1000 % can be applied to a range that is not empty."));
        return TPreviewRender::speed(chosen.Tempo);
    });
    Preview->follow(this);
    if (LengthEdit)
        connect(LengthEdit, &QLineEdit::textEdited, Preview, &TEffectPreview::restart);
    // A failed preview's message replaces the note until the next updateNote.
    connect(Preview, &TEffectPreview::failed, NoteLabel, &QLabel::setText);
}

TStretchSettings TTempoForm::settings() const
{
    TStretchSettings settings;
    settings.Tempo = tempo();
    if (SemitonesBox)
        settings.Semitones = SemitonesBox->value() + CentsBox->value() / 100.0;
    settings.KeepFormants = FormantsBox && FormantsBox->isChecked();
    if (QualityBox && QualityBox->currentIndex() == 1)
        settings.Quality = TStretchSettings::TQuality::Fast;
    return settings;
}

void TTempoForm::percentChanged()
{
    if (m_syncing)
        return;
    m_source = Source::Percent;
    // Set before the other fields change, so their valueChanged handlers return at once instead of
    // writing back.
    m_syncing = true;
    if (BpmToBox)
        BpmToBox->setValue(BpmFromBox->value() * PercentBox->value() / 100.0);
    if (LengthEdit)
        LengthEdit->setText(
            lengthText(std::llround(m_frames * 100.0 / PercentBox->value()), m_rate));
    m_syncing = false;
    updateNote();
}

void TTempoForm::bpmChanged()
{
    if (m_syncing)
        return;
    m_syncing = true;
    // The percent box's valueChanged reaches percentChanged, which returns because m_syncing is
    // set.
    PercentBox->setValue(BpmToBox->value() / BpmFromBox->value() * 100.0);
    LengthEdit->setText(lengthText(std::llround(m_frames / tempo()), m_rate));
    m_syncing = false;
    m_source = Source::Bpm;
    updateNote();
}

void TTempoForm::lengthEdited()
{
    m_source = Source::Length;
    const double ratio = tempo();
    // A ratio of 0 means the typed text is not a time. The other fields then keep their values,
    // and only the note says so.
    if (ratio > 0.0) {
        // The length is what was typed; percent and beats follow it.
        m_syncing = true;
        PercentBox->setValue(ratio * 100.0);
        BpmToBox->setValue(BpmFromBox->value() * ratio);
        m_syncing = false;
    }
    updateNote();
}

void TTempoForm::updateNote()
{
    const QString what = m_selected ? tx("The selection (%1) is changed.")
                                    : tx("The whole document (%1) is changed.");
    QString note = what.arg(lengthText(m_frames, m_rate));
    const double ratio = tempo();
    // What the operation would refuse is said here, and OK waits for a change.
    QString problem;
    // A ratio of 0 comes from a length text that tempo() cannot use.
    if (ratio <= 0.0)
        problem = tx("Type the length as minutes:seconds.milliseconds, e.g. 0:30.000.");
    else if (m_kind != Kind::Speed)
        problem = TimeStretcher::refusal(settings(), m_frames, m_rate);
    else if (ratio < TimeStretcher::MinTempo || ratio > TimeStretcher::MaxTempo || m_frames == 0)
        problem = tx("Speeds from 10 % to 1000 % can be applied to a range that is not empty.");
    if (!problem.isEmpty())
        note += QLatin1Char(' ') + problem;
    else if (m_kind != Kind::Pitch)
        note += QLatin1Char(' ') +
                tx("New length: %1.")
                    .arg(lengthText(TimeStretcher::outputFrames(m_frames, ratio), m_rate));
    if (m_kind == Kind::Speed)
        note += QLatin1Char(' ') + tx("The pitch changes with the speed, like a tape.");
    NoteLabel->setText(note);
    // A problem disables OK until a later change clears it, so a refused value cannot be confirmed
    // with OK.
    if (OkButton)
        OkButton->setEnabled(problem.isEmpty());
}
