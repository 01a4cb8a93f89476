/*
 * Builds the Reduce Noise dialog and keeps it in step with the document's noise profile. Learning
 * runs on the document's worker: learn sets m_learning, and the document's OnReady signal lands in
 * learnt, which clears it. Loading and saving go through a file-name prompt and replace or write
 * the document's own profile. After each change, update recomputes the profile line, the note and
 * the buttons, asking problem whether the settings could be applied; settings reads the fields
 * back, and enablePreview lets the previews render with whatever the fields hold at the moment of
 * the click.
 */
#include "app/NoiseForm.h"

#include "app/EffectPreview.h"
#include "app/PresetBar.h"
#include "app/Prompts.h"
#include "core/EngineError.h"
#include "document/WaveFile.h"
#include "dsp/DspError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString tx(const char *Text)
{
    // Texts are looked up in the NoiseForm translation context, the one the QT_TRANSLATE_NOOP
    // captions below are marked in.
    return QCoreApplication::translate("NoiseForm", Text);
}

// The caption of a field, its buddy set and its accessible name the caption without '&' and ':'.
QLabel *caption(const char *Text, QWidget *Field, QWidget *Parent)
{
    auto *label = new QLabel(tx(Text), Parent);
    label->setBuddy(Field);
    // For "Se&nsitivity:" the name is "Sensitivity"; it is taken from the translated text.
    Field->setAccessibleName(label->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    return label;
}

QDoubleSpinBox *spinBox(double Minimum, double Maximum, int Decimals, const QString &Suffix,
                        double Value, QWidget *Parent)
{
    auto *box = new QDoubleSpinBox(Parent);
    box->setRange(Minimum, Maximum);
    box->setDecimals(Decimals);
    box->setSuffix(Suffix);
    // The range is set first, so the value is clamped to it and not to the spin box's default
    // range.
    box->setValue(Value);
    return box;
}

// The length Frames at Rate as "m:ss.mmm".
QString lengthText(int64_t Frames, uint32_t Rate)
{
    // Milliseconds are rounded to the nearest; with no rate the length shows as 0:00.000. Example:
    // 6615000 frames at 44100 Hz give 150000 ms, shown as "2:30.000"; minutes are not padded and
    // can pass 59.
    const int64_t ms = Rate ? std::llround(double(Frames) * 1000.0 / double(Rate)) : 0;
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg(ms % 60000 / 1000, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

// Two pairs of description and pattern separated by '|': profile files, then any file; the
// descriptions are filled in, translated, at each use.
const QString ProfileFilter = QStringLiteral("%1|*.noiseprofile|%2|*");

} // namespace

TNoiseForm::TNoiseForm(Twavefile *Document, int64_t Start, int64_t Stop, bool Selected,
                       const TPrompts &Prompts, QWidget *Parent)
    : QDialog(Parent), m_document(Document), m_start(Start), m_stop(Stop), m_selected(Selected),
      m_prompts(Prompts)
{
    setModal(true);
    setWindowTitle(tx("Reduce Noise"));
    // The gain settings of the last noise reduction (its parameters stay with the document until
    // another operation takes their place) are proposed again.
    const auto *held = std::get_if<TNoiseReductionSettings>(&Document->Params);
    // When the last operation was another kind, or none, the defaults of TNoiseReductionSettings
    // are proposed instead.
    const TNoiseReductionSettings last = held ? *held : TNoiseReductionSettings{};

    ProfileLabel = new QLabel(this);
    ProfileLabel->setWordWrap(true);
    LearnButton = new QPushButton(tx("&Learn noise profile"), this);
    LearnButton->setToolTip(tx("Learns the noise from the selection: select a stretch of noise "
                               "alone first."));
    SaveButton = new QPushButton(tx("Sa&ve profile..."), this);
    LoadButton = new QPushButton(tx("Loa&d profile..."), this);
    auto *profileButtons = new QHBoxLayout;
    profileButtons->addWidget(LearnButton);
    profileButtons->addWidget(SaveButton);
    profileButtons->addWidget(LoadButton);
    AutomaticBox = new QCheckBox(tx("&Automatic: find the noise without a profile"), this);
    // A profile held is used unless automatic mode is chosen.
    AutomaticBox->setChecked(Document->NoiseProfile.IsEmpty());

    auto *form = new QFormLayout;
    ReductionBox = spinBox(0.0, 60.0, 1, QStringLiteral(" dB"), last.Gain.ReductionDb, this);
    SensitivityBox = spinBox(-6.0, 12.0, 1, QStringLiteral(" dB"), last.Gain.SensitivityDb, this);
    SmoothingBox = spinBox(0.0, 1000.0, 0, QStringLiteral(" Hz"), last.Gain.SmoothingHz, this);
    AttackBox = spinBox(0.0, 1000.0, 1, QStringLiteral(" ms"), last.Gain.AttackMs, this);
    ReleaseBox = spinBox(0.0, 5000.0, 1, QStringLiteral(" ms"), last.Gain.ReleaseMs, this);
    HumBox = new QComboBox(this);
    HumBox->addItems({tx("None"), tx("50 Hz"), tx("60 Hz")});
    // Any hum other than 50 or 60 Hz shows as None; settings() maps the indexes back the same way.
    HumBox->setCurrentIndex(last.HumHz == 50 ? 1 : last.HumHz == 60 ? 2 : 0);
    form->addRow(caption(QT_TRANSLATE_NOOP("NoiseForm", "&Reduction:"), ReductionBox, this),
                 ReductionBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("NoiseForm", "Se&nsitivity:"), SensitivityBox, this),
                 SensitivityBox);
    form->addRow(
        caption(QT_TRANSLATE_NOOP("NoiseForm", "&Frequency smoothing:"), SmoothingBox, this),
        SmoothingBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("NoiseForm", "A&ttack:"), AttackBox, this), AttackBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("NoiseForm", "R&elease:"), ReleaseBox, this),
                 ReleaseBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("NoiseForm", "Remove &hum:"), HumBox, this), HumBox);

    NoteLabel = new QLabel(this);
    NoteLabel->setWordWrap(true);
    OkButton = new QPushButton(tx("&OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(tx("&Cancel"), this);
    PreviewButton = new QPushButton(tx("&Preview"), this);
    ResidueButton = new QPushButton(tx("Listen to what is re&moved"), this);
    PreviewButton->setVisible(false);
    ResidueButton->setVisible(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(PreviewButton);
    buttons->addWidget(ResidueButton);
    buttons->addStretch();
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);

    // The fields' names: the keys of the user's presets.
    AutomaticBox->setObjectName(QStringLiteral("automatic"));
    ReductionBox->setObjectName(QStringLiteral("reduction"));
    SensitivityBox->setObjectName(QStringLiteral("sensitivity"));
    SmoothingBox->setObjectName(QStringLiteral("smoothing"));
    AttackBox->setObjectName(QStringLiteral("attack"));
    ReleaseBox->setObjectName(QStringLiteral("release"));
    HumBox->setObjectName(QStringLiteral("hum"));
    Presets = new TPresetBar(QStringLiteral("ReduceNoise"), this, this);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Presets);
    layout->addWidget(ProfileLabel);
    layout->addLayout(profileButtons);
    layout->addWidget(AutomaticBox);
    layout->addLayout(form);
    layout->addWidget(NoteLabel);
    layout->addLayout(buttons);

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(LearnButton, &QPushButton::clicked, this, &TNoiseForm::learn);
    connect(SaveButton, &QPushButton::clicked, this, &TNoiseForm::saveProfile);
    connect(LoadButton, &QPushButton::clicked, this, &TNoiseForm::loadProfile);
    connect(AutomaticBox, &QCheckBox::toggled, this, &TNoiseForm::update);
    // Every OnReady of the document arrives here, including those of other operations; learnt
    // ignores it unless a learning is pending.
    connect(Document, &Twavefile::OnReady, this, &TNoiseForm::learnt);
    // Sets the starting state of the labels and buttons, which the constructor leaves unset until
    // here.
    update();
}

TNoiseReductionSettings TNoiseForm::settings() const
{
    TNoiseReductionSettings settings;
    settings.Automatic = AutomaticBox->isChecked();
    settings.Gain.ReductionDb = ReductionBox->value();
    settings.Gain.SensitivityDb = SensitivityBox->value();
    settings.Gain.SmoothingHz = SmoothingBox->value();
    settings.Gain.AttackMs = AttackBox->value();
    settings.Gain.ReleaseMs = ReleaseBox->value();
    settings.HumHz = HumBox->currentIndex() == 1 ? 50 : HumBox->currentIndex() == 2 ? 60 : 0;
    return settings;
}

void TNoiseForm::learn()
{
    // Nothing starts while the document is busy with another task.
    if (m_document->Busy)
        return;
    // The document learns on its worker; OnReady ends it (a failure is shown by the window).
    m_learning = true;
    m_document->LearnNoiseProfile(m_start, m_stop);
    // Shows the learning line and disables Learn, Save, Load and OK until learnt runs.
    update();
}

void TNoiseForm::learnt()
{
    if (!m_learning)
        return;
    m_learning = false;
    // A profile just learnt is what the user means to use.
    if (m_document->Succeeded)
        AutomaticBox->setChecked(false);
    // Still needed when the box was already clear, since then no toggled signal calls update.
    update();
}

void TNoiseForm::saveProfile()
{
    TFileDialogRequest request;
    request.Save = true;
    request.Filter = ProfileFilter.arg(tx("Noise profiles"), tx("All files"));
    request.FileName = QStringLiteral("noise.noiseprofile");
    // Cancelling the file prompt leaves everything as it was.
    if (!m_prompts.AskFileName(request))
        return;
    try {
        m_document->NoiseProfile.Save(request.FileName);
    } catch (const TDspError &error) {
        // A failed write is reported and the dialog stays open.
        m_prompts.tell(error.message(), QMessageBox::Critical);
    }
}

void TNoiseForm::loadProfile()
{
    TFileDialogRequest request;
    request.Filter = ProfileFilter.arg(tx("Noise profiles"), tx("All files"));
    if (!m_prompts.AskFileName(request))
        return;
    try {
        TNoiseProfile profile = TNoiseProfile::Load(request.FileName);
        // A profile of another rate or channel count is refused here, not when OK is pressed.
        profile.CheckFits(m_document->Channels, m_document->SampleRate);
        // Only a profile that loaded and fits replaces the document's; on any error the held
        // profile is kept.
        m_document->NoiseProfile = std::move(profile);
        AutomaticBox->setChecked(false);
    } catch (const TDspError &error) {
        m_prompts.tell(error.message(), QMessageBox::Critical);
    }
    // Runs after success and failure alike, so the profile line and buttons match what is held.
    update();
}

void TNoiseForm::update()
{
    const TNoiseProfile &profile = m_document->NoiseProfile;
    if (m_learning)
        ProfileLabel->setText(tx("Learning the noise profile..."));
    else if (profile.IsEmpty())
        ProfileLabel->setText(tx("No noise profile is held."));
    else
        ProfileLabel->setText(tx("A noise profile is held (learnt at %1 Hz, %2 channels).")
                                  .arg(profile.Rate())
                                  .arg(profile.Channels()));
    // Learning needs a selection: without one the range is the whole document, which is not
    // offered as noise.
    LearnButton->setEnabled(m_selected && !m_learning);
    SaveButton->setEnabled(!profile.IsEmpty() && !m_learning);
    LoadButton->setEnabled(!m_learning);

    const QString what = m_selected ? tx("The selection (%1) is changed.")
                                    : tx("The whole document (%1) is changed.");
    // The length is that of Start … Stop; for example, 88200 frames at 44100 Hz give "0:02.000".
    QString note = what.arg(lengthText(m_stop - m_start, m_document->SampleRate));
    // What the operation would refuse is said here, and OK waits for a change.
    const QString refused = problem();
    if (!refused.isEmpty())
        note += QLatin1Char(' ') + refused;
    NoteLabel->setText(note);
    // Preview stays available during learning; only OK waits for it to end.
    OkButton->setEnabled(refused.isEmpty() && !m_learning);
    PreviewButton->setEnabled(refused.isEmpty());
    ResidueButton->setEnabled(refused.isEmpty());
}

QString TNoiseForm::problem() const
{
    const TNoiseProfile &profile = m_document->NoiseProfile;
    // Automatic mode needs no profile, so a held profile that does not fit is no problem then.
    if (AutomaticBox->isChecked())
        return {};
    if (profile.IsEmpty())
        return tx("Learn or load a noise profile, or choose automatic mode.");
    try {
        // A profile learnt or loaded for another channel count or rate throws here; its message is
        // what the note shows.
        profile.CheckFits(m_document->Channels, m_document->SampleRate);
    } catch (const TDspError &error) {
        return error.message();
    }
    return {};
}

void TNoiseForm::enablePreview(int64_t Start, int64_t Stop)
{
    Preview = new TEffectPreview(m_document, Start, Stop, this);
    // Each button gets its own render factory; Residue picks the kept signal (false) or what is
    // taken away (true).
    const auto make = [this](bool Residue) {
        return [this, Residue] {
            // Checked again at each click, since the fields and the held profile can change while
            // the dialog is open.
            const QString refused = problem();
            if (!refused.isEmpty())
                throw EngineError(refused);
            TNoiseReductionSettings chosen = settings();
            chosen.Residue = Residue;
            return TPreviewRender::noise(chosen, m_document->NoiseProfile);
        };
    };
    PreviewButton->setVisible(true);
    ResidueButton->setVisible(true);
    Preview->attach(PreviewButton, make(false));
    Preview->attach(ResidueButton, make(true));
    Preview->follow(this);
    // A preview's failure message replaces the note until the next update.
    connect(Preview, &TEffectPreview::failed, NoteLabel, &QLabel::setText);
}
