/*
 * Builds one modal dialog for one of five effects. The constructor adds the fields of the chosen
 * kind, a preset bar, a note and the buttons, and connects the fields to update(). update() reads
 * the fields back through equalizer(), passFilter(), compressor() or limiter() and asks those
 * settings for a problem. It shows any problem in the note and disables OK and Preview. Field
 * pointers of the other kinds stay null, which the getters and nameFields check. enablePreview
 * adds a preview whose kernel is built from the fields by a function handed to it.
 */
#include "app/EffectForm.h"

#include "app/EffectCurve.h"
#include "app/EffectPreview.h"
#include "app/PresetBar.h"
#include "core/EngineError.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("EffectForm", Text);
}

// The caption of a field, its buddy set and its accessible name the caption without '&' and ':'.
QLabel *caption(const char *Text, QWidget *Field, QWidget *Parent)
{
    auto *label = new QLabel(tx(Text), Parent);
    label->setBuddy(Field);
    // For example, "&Threshold:" becomes "Threshold".
    Field->setAccessibleName(label->text().remove(QLatin1Char('&')).remove(QLatin1Char(':')));
    return label;
}

QDoubleSpinBox *numberBox(double Min, double Max, int Decimals, double Value, const char *Suffix,
                          QWidget *Parent)
{
    auto *box = new QDoubleSpinBox(Parent);
    box->setRange(Min, Max);
    box->setDecimals(Decimals);
    box->setValue(Value);
    // The suffix is shown after a space, as in "1000.0 Hz"; an empty Suffix leaves a lone space.
    box->setSuffix(QLatin1Char(' ') + QString::fromLatin1(Suffix));
    return box;
}

// The band types in the order of the Type boxes.
constexpr std::array<Biquad::Type, 5> BandTypes = {Biquad::Type::Peaking, Biquad::Type::LowShelf,
                                                   Biquad::Type::HighShelf, Biquad::Type::HighPass,
                                                   Biquad::Type::LowPass};

} // namespace

TEffectForm::TEffectForm(Kind Kind, uint32_t Rate, bool Selected, QWidget *Parent)
    : QDialog(Parent), m_kind(Kind), m_rate(Rate), m_selected(Selected)
{
    setModal(true);
    auto *layout = new QVBoxLayout(this);
    switch (Kind) {
    case Kind::Equalizer:
        setWindowTitle(tx("Equalizer"));
        layout->addWidget(equalizerFields());
        break;
    case Kind::HighPass:
    case Kind::LowPass:
        setWindowTitle(Kind == Kind::HighPass ? tx("High-Pass Filter") : tx("Low-Pass Filter"));
        layout->addWidget(passFields());
        break;
    case Kind::Compressor:
        setWindowTitle(tx("Compressor"));
        layout->addWidget(compressorFields());
        break;
    case Kind::Limiter:
        setWindowTitle(tx("Limiter"));
        layout->addWidget(limiterFields());
        break;
    }
    // Runs after the fields exist, and skips the names of fields that were not built.
    nameFields();
    // Indexed by int(Kind), so this list has to stay in the order of the Kind values.
    static const char *const keys[] = {"Equalizer", "HighPass", "LowPass", "Compressor",
                                       "Limiter"};
    Presets = new TPresetBar(QLatin1String(keys[int(Kind)]), this, this);
    // The preset bar goes above the fields.
    layout->insertWidget(0, Presets);
    NoteLabel = new QLabel(this);
    NoteLabel->setWordWrap(true);
    layout->addWidget(NoteLabel);
    auto *buttons = new QHBoxLayout;
    PreviewButton = new QPushButton(tx("Pre&view"), this);
    // Hidden until enablePreview gives it something to play.
    PreviewButton->setVisible(false);
    buttons->addWidget(PreviewButton);
    buttons->addStretch();
    OkButton = new QPushButton(tx("&OK"), this);
    OkButton->setDefault(true);
    CancelButton = new QPushButton(tx("Ca&ncel"), this);
    buttons->addWidget(OkButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // findChildren searches the whole tree, so it reaches the fields inside the kind's container
    // widget.
    for (QDoubleSpinBox *box : findChildren<QDoubleSpinBox *>())
        connect(box, &QDoubleSpinBox::valueChanged, this, &TEffectForm::update);
    for (QComboBox *box : findChildren<QComboBox *>())
        if (box != PresetBox)
            connect(box, &QComboBox::currentIndexChanged, this, &TEffectForm::update);
    for (QCheckBox *box : findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, &TEffectForm::update);
    // The band count is a QSpinBox, which the loops above do not cover.
    if (BandCountBox)
        connect(BandCountBox, &QSpinBox::valueChanged, this, &TEffectForm::update);
    // Sets the first note, the band rows' enabled states and the buttons before the dialog is
    // shown.
    update();
}

QWidget *TEffectForm::equalizerFields()
{
    auto *box = new QWidget(this);
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    PresetBox = new QComboBox(box);
    PresetBox->addItems({tx("Custom"), tx("Voice clarity"), tx("Remove rumble"), tx("Telephone")});
    BandCountBox = new QSpinBox(box);
    BandCountBox->setRange(1, EqualizerSettings::MaxBands);
    BandCountBox->setValue(1);
    auto *top = new QHBoxLayout;
    top->addWidget(caption(QT_TRANSLATE_NOOP("EffectForm", "&Preset:"), PresetBox, box));
    top->addWidget(PresetBox);
    top->addSpacing(12);
    top->addWidget(caption(QT_TRANSLATE_NOOP("EffectForm", "&Bands:"), BandCountBox, box));
    top->addWidget(BandCountBox);
    top->addStretch();
    grid->addLayout(top, 0, 0, 1, 4);
    grid->addWidget(new QLabel(tx("Type"), box), 1, 0);
    grid->addWidget(new QLabel(tx("Frequency"), box), 1, 1);
    grid->addWidget(new QLabel(tx("Gain"), box), 1, 2);
    grid->addWidget(new QLabel(tx("Q"), box), 1, 3);
    // Every band row is built up front; the count only decides how many are used and enabled.
    for (int band = 0; band < EqualizerSettings::MaxBands; ++band) {
        auto *type = new QComboBox(box);
        type->addItems(
            {tx("Peaking"), tx("Low shelf"), tx("High shelf"), tx("High-pass"), tx("Low-pass")});
        // Bad frequencies and a Q of zero can be typed: the note says why they are refused.
        auto *frequency = numberBox(0.0, 100000.0, 1, 1000.0, "Hz", box);
        auto *gain = numberBox(EqualizerSettings::MinGainDb, EqualizerSettings::MaxGainDb, 1, 0.0,
                               "dB", box);
        auto *q = numberBox(0.0, EqualizerSettings::MaxQ, 3, 0.707, "", box);
        const QString number = QString::number(band + 1);
        type->setAccessibleName(tx("Type of band %1").arg(number));
        frequency->setAccessibleName(tx("Frequency of band %1").arg(number));
        gain->setAccessibleName(tx("Gain of band %1").arg(number));
        q->setAccessibleName(tx("Q of band %1").arg(number));
        grid->addWidget(type, band + 2, 0);
        grid->addWidget(frequency, band + 2, 1);
        grid->addWidget(gain, band + 2, 2);
        grid->addWidget(q, band + 2, 3);
        TypeBoxes[size_t(band)] = type;
        FrequencyBoxes[size_t(band)] = frequency;
        GainBoxes[size_t(band)] = gain;
        QBoxes[size_t(band)] = q;
    }
    // The frequency axis runs from 20 Hz to half the sample rate, 22050 Hz at 44100. The 40 Hz
    // floor keeps XMax above XMin at very low rates.
    Curve = new TEffectCurve(20.0, std::max(40.0, m_rate / 2.0), true, -30.0, 30.0, box);
    Curve->setAccessibleName(tx("Response"));
    grid->addWidget(Curve, EqualizerSettings::MaxBands + 2, 0, 1, 4);
    // Index 0 is Custom and loads nothing; index n loads preset n-1.
    connect(PresetBox, &QComboBox::activated, this, [this](int Index) {
        if (Index > 0)
            loadPreset(EqualizerSettings::Preset(Index - 1));
    });
    return box;
}

void TEffectForm::loadPreset(EqualizerSettings::Preset Which)
{
    const EqualizerSettings preset = EqualizerSettings::preset(Which);
    // m_loading makes update() return early on each value change below; the single update() at the
    // end then sees the whole preset.
    m_loading = true;
    // Bands past the preset's count keep their old values, but update() disables them.
    BandCountBox->setValue(int(preset.Bands.size()));
    for (size_t band = 0; band < preset.Bands.size(); ++band) {
        const EqualizerBand &b = preset.Bands[band];
        // The box index is the type's position in BandTypes, which has the same order as the
        // items.
        TypeBoxes[band]->setCurrentIndex(
            int(std::find(BandTypes.begin(), BandTypes.end(), b.Type) - BandTypes.begin()));
        FrequencyBoxes[band]->setValue(b.Frequency);
        GainBoxes[band]->setValue(b.GainDb);
        QBoxes[band]->setValue(b.Q);
    }
    m_loading = false;
    // Keeps the preset list on Which when loadPreset is called from code as well.
    PresetBox->setCurrentIndex(int(Which) + 1);
    update();
}

QWidget *TEffectForm::passFields()
{
    auto *box = new QWidget(this);
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    CutoffBox = numberBox(0.0, 100000.0, 1, m_kind == Kind::HighPass ? 100.0 : 8000.0, "Hz", box);
    OrderBox = new QComboBox(box);
    // The texts are the orders themselves; passFilter() reads them back with toInt.
    OrderBox->addItems({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8")});
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "C&utoff frequency:"), CutoffBox, box),
                 CutoffBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "O&rder:"), OrderBox, box), OrderBox);
    return box;
}

QWidget *TEffectForm::compressorFields()
{
    // Default-built settings give the fields their starting values, so the two stay in step.
    const CompressorSettings defaults;
    auto *box = new QWidget(this);
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    ThresholdBox = numberBox(-80.0, 0.0, 1, defaults.ThresholdDb, "dB", box);
    RatioBox = numberBox(1.0, 100.0, 2, defaults.Ratio, ": 1", box);
    KneeBox = numberBox(0.0, 24.0, 1, defaults.KneeDb, "dB", box);
    AttackBox = numberBox(0.1, 1000.0, 1, defaults.AttackMs, "ms", box);
    ReleaseBox = numberBox(1.0, 5000.0, 0, defaults.ReleaseMs, "ms", box);
    AutoMakeupBox = new QCheckBox(tx("A&utomatic make-up gain"), box);
    AutoMakeupBox->setChecked(true);
    // Make-up gain is typed only when the automatic choice is off, and update() enables this box
    // to match.
    MakeupBox = numberBox(-24.0, 48.0, 1, 0.0, "dB", box);
    DetectionBox = new QComboBox(box);
    DetectionBox->addItems({tx("RMS"), tx("Peak")});
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "&Threshold:"), ThresholdBox, box),
                 ThresholdBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "&Ratio:"), RatioBox, box), RatioBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "&Knee:"), KneeBox, box), KneeBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "&Attack:"), AttackBox, box), AttackBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "R&elease:"), ReleaseBox, box),
                 ReleaseBox);
    form->addRow(QString(), AutoMakeupBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "&Make-up gain:"), MakeupBox, box),
                 MakeupBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "&Detection:"), DetectionBox, box),
                 DetectionBox);
    // Both axes run from -80 to 0 dB: output level over input level.
    Curve = new TEffectCurve(-80.0, 0.0, false, -80.0, 0.0, box);
    Curve->setAccessibleName(tx("Static curve"));
    form->addRow(Curve);
    return box;
}

QWidget *TEffectForm::limiterFields()
{
    const LimiterSettings defaults;
    auto *box = new QWidget(this);
    auto *form = new QFormLayout(box);
    form->setContentsMargins(0, 0, 0, 0);
    // Ceilings above 0 dBTP can be typed: the note says why they are refused.
    CeilingBox = numberBox(-30.0, 6.0, 1, defaults.CeilingDb, "dBTP", box);
    // ReleaseBox serves both the compressor and the limiter; each form builds only one of them.
    ReleaseBox = numberBox(1.0, 2000.0, 0, defaults.ReleaseMs, "ms", box);
    LookAheadBox = numberBox(0.0, 100.0, 1, defaults.LookAheadMs, "ms", box);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "&Ceiling:"), CeilingBox, box),
                 CeilingBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "R&elease:"), ReleaseBox, box),
                 ReleaseBox);
    form->addRow(caption(QT_TRANSLATE_NOOP("EffectForm", "&Look-ahead:"), LookAheadBox, box),
                 LookAheadBox);
    return box;
}

EqualizerSettings TEffectForm::equalizer() const
{
    EqualizerSettings settings;
    // A form of another kind has no band count and gives settings with no bands.
    if (!BandCountBox)
        return settings;
    // Only the first BandCountBox->value() rows are read, so an unused row with bad values raises
    // no problem.
    for (int band = 0; band < BandCountBox->value(); ++band)
        settings.Bands.push_back({BandTypes[size_t(TypeBoxes[size_t(band)]->currentIndex())],
                                  FrequencyBoxes[size_t(band)]->value(),
                                  GainBoxes[size_t(band)]->value(), QBoxes[size_t(band)]->value()});
    return settings;
}

PassFilterSettings TEffectForm::passFilter() const
{
    PassFilterSettings settings;
    settings.HighPass = m_kind == Kind::HighPass;
    // Without the pass fields the cutoff and order keep their defaults; HighPass still follows the
    // kind.
    if (CutoffBox) {
        settings.Cutoff = CutoffBox->value();
        settings.Order = OrderBox->currentText().toInt();
    }
    return settings;
}

CompressorSettings TEffectForm::compressor() const
{
    CompressorSettings settings;
    if (!ThresholdBox)
        return settings;
    settings.ThresholdDb = ThresholdBox->value();
    settings.Ratio = RatioBox->value();
    settings.KneeDb = KneeBox->value();
    settings.AttackMs = AttackBox->value();
    settings.ReleaseMs = ReleaseBox->value();
    // When automatic make-up is checked, MakeupDb keeps its default value.
    if (!AutoMakeupBox->isChecked())
        settings.MakeupDb = MakeupBox->value();
    settings.Detect = DetectionBox->currentIndex() == 1 ? CompressorSettings::Detection::Peak
                                                        : CompressorSettings::Detection::Rms;
    return settings;
}

LimiterSettings TEffectForm::limiter() const
{
    LimiterSettings settings;
    if (CeilingBox) {
        settings.CeilingDb = CeilingBox->value();
        settings.ReleaseMs = ReleaseBox->value();
        settings.LookAheadMs = LookAheadBox->value();
    }
    return settings;
}

void TEffectForm::update()
{
    // Skipped while loadPreset sets the fields one by one.
    if (m_loading)
        return;
    QString problem;
    switch (m_kind) {
    case Kind::Equalizer: {
        // Every row is visited, used or not, so unused rows get disabled.
        for (int band = 0; band < EqualizerSettings::MaxBands; ++band) {
            const bool used = band < BandCountBox->value();
            // High-pass and low-pass bands take no gain, so their gain box is disabled.
            const bool hasGain =
                BandTypes[size_t(TypeBoxes[size_t(band)]->currentIndex())] !=
                    Biquad::Type::HighPass &&
                BandTypes[size_t(TypeBoxes[size_t(band)]->currentIndex())] != Biquad::Type::LowPass;
            TypeBoxes[size_t(band)]->setEnabled(used);
            FrequencyBoxes[size_t(band)]->setEnabled(used);
            GainBoxes[size_t(band)]->setEnabled(used && hasGain);
            QBoxes[size_t(band)]->setEnabled(used);
        }
        const EqualizerSettings settings = equalizer();
        problem = settings.problem(m_rate);
        // The curve is drawn only for valid settings; otherwise it is cleared, so no response is
        // shown.
        if (problem.isEmpty())
            Curve->setCurve([settings, rate = double(m_rate)](double Frequency) {
                return settings.responseDb(Frequency, rate);
            });
        else
            Curve->setCurve({});
        break;
    }
    case Kind::HighPass:
    case Kind::LowPass:
        // Pass filters and the limiter have no curve; only the problem is checked.
        problem = passFilter().problem(m_rate);
        break;
    case Kind::Compressor: {
        MakeupBox->setEnabled(!AutoMakeupBox->isChecked());
        const CompressorSettings settings = compressor();
        problem = settings.problem();
        if (problem.isEmpty())
            Curve->setCurve(
                [settings](double InDb) { return settings.curveDb(InDb) + settings.makeupDb(); });
        else
            Curve->setCurve({});
        break;
    }
    case Kind::Limiter:
        problem = limiter().problem();
        break;
    }
    QString note =
        m_selected ? tx("The selection is changed.") : tx("The whole document is changed.");
    // The problem, if any, follows the scope sentence in the same note.
    if (!problem.isEmpty())
        note += QLatin1Char(' ') + problem;
    NoteLabel->setText(note);
    // OK and Preview stay off while any problem is reported.
    OkButton->setEnabled(problem.isEmpty());
    PreviewButton->setEnabled(problem.isEmpty());
}

void TEffectForm::nameFields()
{
    // Only the fields of the built kind exist; null ones are skipped.
    const auto name = [](QWidget *Field, const QString &Name) {
        if (Field)
            Field->setObjectName(Name);
    };
    name(BandCountBox, QStringLiteral("bands"));
    for (int band = 0; band < EqualizerSettings::MaxBands; ++band) {
        // Object names count bands from 0 (type0, frequency0), while accessible names count from
        // 1.
        name(TypeBoxes[size_t(band)], QStringLiteral("type%1").arg(band));
        name(FrequencyBoxes[size_t(band)], QStringLiteral("frequency%1").arg(band));
        name(GainBoxes[size_t(band)], QStringLiteral("gain%1").arg(band));
        name(QBoxes[size_t(band)], QStringLiteral("q%1").arg(band));
    }
    name(CutoffBox, QStringLiteral("cutoff"));
    name(OrderBox, QStringLiteral("order"));
    name(ThresholdBox, QStringLiteral("threshold"));
    name(RatioBox, QStringLiteral("ratio"));
    name(KneeBox, QStringLiteral("knee"));
    name(AttackBox, QStringLiteral("attack"));
    name(AutoMakeupBox, QStringLiteral("automaticMakeup"));
    name(MakeupBox, QStringLiteral("makeup"));
    name(DetectionBox, QStringLiteral("detection"));
    name(ReleaseBox, QStringLiteral("release"));
    name(CeilingBox, QStringLiteral("ceiling"));
    name(LookAheadBox, QStringLiteral("lookAhead"));
}

void TEffectForm::enablePreview(Twavefile *Document, int64_t Start, int64_t Stop)
{
    // The preview is a QObject child of the form, so it is deleted with the form.
    Preview = new TEffectPreview(Document, Start, Stop, this);
    PreviewButton->setVisible(true);
    // The function given to attach reads the fields as they stand each time it is called, not as
    // they were at this point.
    Preview->attach(PreviewButton, [this] {
        const double rate = m_rate;
        // Throws the settings' problem instead of building a kernel; otherwise it makes a Kernel
        // from the settings, rate and channel count. The null Type pointer only names the kernel
        // class.
        const auto kernel = [](auto Settings, double Rate, bool PerChannel, const QString &Problem,
                               auto *Type) {
            using Kernel = std::remove_pointer_t<decltype(Type)>;
            if (!Problem.isEmpty())
                throw EngineError(Problem);
            return TPreviewRender::kernel(
                [=](int Channels) { return std::make_unique<Kernel>(Settings, Rate, Channels); },
                PerChannel);
        };
        // The equalizer and pass filters pass true for PerChannel; the compressor and limiter pass
        // false.
        switch (m_kind) {
        case Kind::Equalizer:
            return kernel(equalizer(), rate, true, equalizer().problem(m_rate),
                          static_cast<Equalizer *>(nullptr));
        case Kind::HighPass:
        case Kind::LowPass:
            return kernel(passFilter(), rate, true, passFilter().problem(m_rate),
                          static_cast<PassFilter *>(nullptr));
        case Kind::Compressor:
            return kernel(compressor(), rate, false, compressor().problem(),
                          static_cast<Compressor *>(nullptr));
        case Kind::Limiter:
            // Falls out of the switch to the limiter's return below.
            break;
        }
        return kernel(limiter(), rate, false, limiter().problem(),
                      static_cast<TruePeakLimiter *>(nullptr));
    });
    Preview->follow(this);
    // A failure replaces the whole note text with its message.
    connect(Preview, &TEffectPreview::failed, NoteLabel, &QLabel::setText);
}
