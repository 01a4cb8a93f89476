/*
 * Measures a frame range of the document, shows six loudness figures, and can normalize that range
 * toward a target with a true-peak ceiling, optionally through a limiter, with a preview of the
 * result. measure stores the range and calls start(Measuring). start launches the document's
 * asynchronous operation and records which step is running. The document's OnReady signal reaches
 * operationEnded, which shows the figures or, after a normalize, queues a fresh measurement.
 * setWorking switches the controls and a 50 ms timer that polls the document's progress. m_step,
 * m_measured and m_selection are the state that retranslate, reject and the preview read.
 */
#include "app/LoudnessForm.h"

#include "app/EffectPreview.h"
#include "core/EngineError.h"
#include "document/LoudnessOperations.h"
#include "document/WaveFile.h"
#include "dsp/TruePeakLimiter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

QString tx(const char *Text)
{
    return QCoreApplication::translate("LoudnessForm", Text);
}

// The presets: broadcast (EBU R 128), podcasts, streaming.
constexpr double Presets[] = {-23.0, -16.0, -14.0};

QString level(const std::optional<double> &Value, const char *Unit)
{
    // Rounds to 0.1: -0.04 rounds to -0.0, and the comparison with 0.0 turns that into "0.0"
    // rather than "-0.0".
    if (!Value || !std::isfinite(*Value))
        return tx("none");
    const double rounded = std::round(*Value * 10.0) / 10.0;
    return QStringLiteral("%1 %2").arg(QString::number(rounded == 0.0 ? 0.0 : rounded, 'f', 1),
                                       QString::fromLatin1(Unit));
}

} // namespace

TLoudnessForm::TLoudnessForm(Twavefile *Document, QWidget *Parent)
    : QDialog(Parent), m_document(Document)
{
    setWindowModality(Qt::WindowModal);
    ScopeLabel = new QLabel(this);

    auto *figures = new QFormLayout;
    // Pointers to the members let one loop create all six value labels; their order matches the
    // first six captions set in retranslate.
    QLabel **values[] = {&IntegratedValue, &RangeValue, &MomentaryValue,
                         &ShortTermValue, &TruePeakValue, &SamplePeakValue};
    for (int i = 0; i < 6; ++i) {
        *values[i] = new QLabel(this);
        (*values[i])->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_captions[i] = new QLabel(this);
        // The buddy gives the caption's mnemonic its focus target, and retranslate derives the
        // buddy's accessible name from the caption.
        m_captions[i]->setBuddy(*values[i]);
        figures->addRow(m_captions[i], *values[i]);
    }
    GoToPeakButton = new QPushButton(this);
    Progress = new QProgressBar(this);
    Progress->setRange(0, 100);
    CancelButton = new QPushButton(this);
    auto *progressRow = new QHBoxLayout;
    progressRow->addWidget(Progress, 1);
    progressRow->addWidget(CancelButton);

    TargetBox = new QComboBox(this);
    // Four placeholders that retranslate fills; index 3 is "Other", the choice for any target that
    // is not a preset.
    TargetBox->addItems({QString(), QString(), QString(), QString()});
    TargetEdit = new QDoubleSpinBox(this);
    TargetEdit->setRange(-70.0, 0.0);
    TargetEdit->setDecimals(1);
    TargetEdit->setSingleStep(0.5);
    TargetEdit->setSuffix(QStringLiteral(" LUFS"));
    CeilingEdit = new QDoubleSpinBox(this);
    CeilingEdit->setRange(-20.0, 0.0);
    CeilingEdit->setDecimals(1);
    CeilingEdit->setSingleStep(0.5);
    CeilingEdit->setSuffix(QStringLiteral(" dBTP"));
    CeilingEdit->setValue(-1.0);
    LimitBox = new QCheckBox(this);
    LimitBox->setChecked(true);
    NormalizeButton = new QPushButton(this);
    PreviewButton = new QPushButton(this);
    ResultLabel = new QLabel(this);
    ResultLabel->setWordWrap(true);
    auto *normalize = new QGroupBox(this);
    normalize->setObjectName(QStringLiteral("NormalizeGroup"));
    auto *normalizeForm = new QFormLayout(normalize);
    auto *targetRow = new QHBoxLayout;
    targetRow->addWidget(TargetBox, 1);
    targetRow->addWidget(TargetEdit);
    m_captions[6] = new QLabel(normalize);
    m_captions[6]->setBuddy(TargetBox);
    m_captions[7] = new QLabel(normalize);
    m_captions[7]->setBuddy(CeilingEdit);
    normalizeForm->addRow(m_captions[6], targetRow);
    normalizeForm->addRow(m_captions[7], CeilingEdit);
    normalizeForm->addRow(LimitBox);
    auto *normalizeRow = new QHBoxLayout;
    normalizeRow->addWidget(NormalizeButton);
    normalizeRow->addWidget(PreviewButton);
    normalizeRow->addStretch();
    normalizeForm->addRow(normalizeRow);
    normalizeForm->addRow(ResultLabel);

    CloseButton = new QPushButton(this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(GoToPeakButton);
    bottom->addStretch();
    bottom->addWidget(CloseButton);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ScopeLabel);
    layout->addLayout(figures);
    layout->addLayout(progressRow);
    layout->addWidget(normalize);
    layout->addLayout(bottom);

    retranslate();
    // Starts on the podcast preset, so the target begins at -16 LUFS.
    TargetBox->setCurrentIndex(1);
    presetChosen(1);
    // activated fires only on a user's choice, so the setCurrentIndex in targetEdited does not
    // loop back here.
    connect(TargetBox, &QComboBox::activated, this, &TLoudnessForm::presetChosen);
    connect(TargetEdit, &QDoubleSpinBox::valueChanged, this, &TLoudnessForm::targetEdited);
    // Cancel only raises the document's request flag; the step still ends through OnReady and
    // operationEnded.
    connect(CancelButton, &QPushButton::clicked, this, [this] { m_document->CancelRequested = true; });
    connect(GoToPeakButton, &QPushButton::clicked, this, [this] {
        if (GoTo && m_measured)
            GoTo(m_document->Loudness.TruePeakFrame);
    });
    connect(NormalizeButton, &QPushButton::clicked, this, [this] { start(Step::Normalizing); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // Starts with an empty range; measure sets the real one.
    Preview = new TEffectPreview(Document, 0, 0, this);
    Preview->attach(PreviewButton, [this] { return previewRender(); });
    Preview->follow(this);
    connect(Preview, &TEffectPreview::failed, ResultLabel, &QLabel::setText);
    // Every OnReady of the document arrives here, including those of operations this form did not
    // start; operationEnded ignores them while m_step is None.
    connect(m_document, &Twavefile::OnReady, this, &TLoudnessForm::operationEnded);
    m_progressTimer.setInterval(50);
    connect(&m_progressTimer, &QTimer::timeout, this,
            [this] { Progress->setValue(m_document->Progress.load()); });
    setWorking(false);
}

void TLoudnessForm::retranslate()
{
    setWindowTitle(tx("Loudness"));
    const char *captions[] = {QT_TRANSLATE_NOOP("LoudnessForm", "&Integrated loudness:"),
                              QT_TRANSLATE_NOOP("LoudnessForm", "Loudness &range:"),
                              QT_TRANSLATE_NOOP("LoudnessForm", "Maximum &momentary:"),
                              QT_TRANSLATE_NOOP("LoudnessForm", "Maximum &short-term:"),
                              QT_TRANSLATE_NOOP("LoudnessForm", "True &peak:"),
                              QT_TRANSLATE_NOOP("LoudnessForm", "Sample pea&k:"),
                              QT_TRANSLATE_NOOP("LoudnessForm", "&Target:"),
                              QT_TRANSLATE_NOOP("LoudnessForm", "C&eiling:")};
    for (int i = 0; i < 8; ++i) {
        m_captions[i]->setText(tx(captions[i]));
        if (QWidget *buddy = m_captions[i]->buddy())
            buddy->setAccessibleName(m_captions[i]->text().remove(QLatin1Char('&')).chopped(1));
    }
    TargetEdit->setAccessibleName(tx("Target loudness"));
    Progress->setAccessibleName(tx("Progress"));
    GoToPeakButton->setText(tx("&Go to true peak"));
    CancelButton->setText(tx("&Cancel"));
    NormalizeButton->setText(tx("&Normalize"));
    LimitBox->setText(tx("Limit the true peak to re&ach the target"));
    LimitBox->setToolTip(tx("Without it, the gain stops short of the target where the true "
                            "peak would pass the ceiling."));
    PreviewButton->setText(tx("Pre&view"));
    CloseButton->setText(tx("C&lose"));
    TargetBox->setItemText(0, tx("-23 LUFS, broadcast"));
    TargetBox->setItemText(1, tx("-16 LUFS, podcast"));
    TargetBox->setItemText(2, tx("-14 LUFS, streaming"));
    TargetBox->setItemText(3, tx("Other"));
    if (auto *group = findChild<QGroupBox *>(QStringLiteral("NormalizeGroup")))
        group->setTitle(tx("Normalize to loudness"));
    // While a step runs, its "Measuring..." or "Normalizing..." text is kept.
    if (m_step == Step::None)
        ScopeLabel->setText(m_selection ? tx("Measured: the selection")
                                        : tx("Measured: the whole document"));
    if (m_measured)
        showFigures();
}

void TLoudnessForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QDialog::changeEvent(event);
}

void TLoudnessForm::measure(int64_t Start, int64_t Stop, bool Selection)
{
    if (m_document->Busy)
        return;
    m_start = Start;
    m_stop = Stop;
    m_selection = Selection;
    // Clearing m_measured keeps Preview and Go to true peak disabled until new figures arrive.
    m_measured = false;
    Preview->stop();
    Preview->setRange(Start, Stop);
    ResultLabel->clear();
    for (QLabel *value : {IntegratedValue, RangeValue, MomentaryValue, ShortTermValue,
                          TruePeakValue, SamplePeakValue})
        value->clear();
    show();
    raise();
    start(Step::Measuring);
}

void TLoudnessForm::start(Step step)
{
    if (m_document->Busy || !m_document->Ready)
        return;
    m_step = step;
    if (step == Step::Measuring)
        m_document->MeasureLoudness(m_start, m_stop);
    else
        LoudnessOperations::Start(*m_document, TargetEdit->value(), CeilingEdit->value(),
                                  LimitBox->isChecked(), m_start, m_stop);
    // A document that is not busy means the operation never began; resetting the step keeps a
    // later OnReady from being taken as its end.
    if (!m_document->Busy) {
        m_step = Step::None;
        return;
    }
    ScopeLabel->setText(step == Step::Measuring ? tx("Measuring...") : tx("Normalizing..."));
    setWorking(true);
}

void TLoudnessForm::operationEnded()
{
    // The step is copied before it is reset, because the branches below depend on it.
    const Step step = m_step;
    if (step == Step::None)
        return;
    m_step = Step::None;
    setWorking(false);
    ScopeLabel->setText(m_selection ? tx("Measured: the selection")
                                    : tx("Measured: the whole document"));
    if (!m_document->Succeeded) {
        ResultLabel->setText(m_document->ErrorText);
        return;
    }
    if (step == Step::Measuring) {
        m_measured = true;
        showFigures();
        return;
    }
    // The figures after the gain, measured again once the document is free (it is still busy
    // while it reports the end); the result stays in words below.
    const QString result = m_document->OperationResult;
    if (result.isEmpty())
        return;
    // Queued so that it runs after the document leaves Busy; called directly, measure would return
    // at its Busy check. The normalize's result text is set after the remeasure cleared
    // ResultLabel.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
            measure(m_start, m_stop, m_selection);
            ResultLabel->setText(result);
        },
        Qt::QueuedConnection);
}

void TLoudnessForm::reject()
{
    // Closing waits for the running step: Cancel ends it first.
    if (m_step == Step::None)
        QDialog::reject();
}

void TLoudnessForm::showFigures()
{
    const LoudnessFigures &f = m_document->Loudness;
    Progress->setValue(100);
    IntegratedValue->setText(f.Integrated ? level(f.Integrated, "LUFS")
                                          : tx("none: silent or shorter than 400 ms"));
    RangeValue->setText(level(f.Range, "LU"));
    MomentaryValue->setText(level(f.MaxMomentary, "LUFS"));
    ShortTermValue->setText(level(f.MaxShortTerm, "LUFS"));
    const auto truePeak = LoudnessFigures::decibels(f.TruePeak);
    TruePeakValue->setText(
        truePeak ? tx("%1 at %2 s")
                       .arg(level(truePeak, "dBTP"))
                       .arg(m_document->SampleRate ? double(f.TruePeakFrame) / m_document->SampleRate : 0.0,
                            0, 'f', 3)
                 : tx("none: silent"));
    SamplePeakValue->setText(level(LoudnessFigures::decibels(f.SamplePeak), "dBFS"));
    GoToPeakButton->setEnabled(truePeak.has_value());
    PreviewButton->setEnabled(f.Integrated.has_value());
}

void TLoudnessForm::setWorking(bool working)
{
    // When idle, the bar stays full only while figures are shown.
    Progress->setValue(working ? 0 : (m_measured ? 100 : 0));
    CancelButton->setEnabled(working);
    NormalizeButton->setEnabled(!working);
    PreviewButton->setEnabled(!working && m_measured && m_document->Loudness.Integrated);
    if (working)
        Preview->stop();
    GoToPeakButton->setEnabled(!working && m_measured
                               && LoudnessFigures::decibels(m_document->Loudness.TruePeak));
    CloseButton->setEnabled(!working);
    if (working)
        m_progressTimer.start();
    else
        m_progressTimer.stop();
}

TPreviewRender TLoudnessForm::previewRender() const
{
    const LoudnessFigures &figures = m_document->Loudness;
    if (!m_measured || !figures.Integrated)
        throw EngineError(tx("The range has no integrated loudness to normalize."));
    const double target = TargetEdit->value();
    const double ceiling = CeilingEdit->value();
    const LoudnessOperations::Plan plan = LoudnessOperations::plan(figures, target, ceiling);
    if (!LimitBox->isChecked() || !plan.StoppedAtCeiling)
        return TPreviewRender::gain(std::pow(10.0, plan.GainDb / 20.0));
    // The full gain into the limiter: the sound of the result (its gain is then trimmed by
    // what the limiter took, a fraction of a dB the preview leaves out).
    LimiterSettings limiter;
    limiter.CeilingDb = ceiling;
    const double rate = m_document->SampleRate;
    return TPreviewRender::kernel(
        [limiter, rate](int Channels) {
            return std::make_unique<TruePeakLimiter>(limiter, rate, Channels);
        },
        false, std::pow(10.0, (target - *figures.Integrated) / 20.0));
}

void TLoudnessForm::presetChosen(int index)
{
    // "Other" (index 3) keeps the typed value; the blocker stops targetEdited from resetting the
    // combo box.
    if (index >= 0 && index < 3) {
        const QSignalBlocker block(TargetEdit);
        TargetEdit->setValue(Presets[index]);
    }
}

void TLoudnessForm::targetEdited(double value)
{
    // An exact match selects its preset (-14.0 selects index 2); any other value, such as -15.5,
    // selects "Other".
    int index = 3;
    for (int i = 0; i < 3; ++i)
        if (value == Presets[i])
            index = i;
    TargetBox->setCurrentIndex(index);
}
