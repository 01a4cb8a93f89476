// The Equalizer, High-Pass, Low-Pass, Compressor and Limiter dialogs driven through the real
// window: the values typed become exactly the effect the operation runs (the store equals the
// one the same settings give when started directly, on the selection or the whole document),
// and settings the effect refuses keep OK disabled with the effect's own reason shown.
#include "AppTestEnvironment.h"
#include "PromptScript.h"
#include "TestSignal.h"
#include "app/CommandSet.h"
#include "app/EffectCommands.h"
#include "app/EffectCurve.h"
#include "app/EffectForm.h"
#include "app/Mainform.h"
#include "document/DspOperations.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// One second of audio at 48 kHz.
constexpr int Rate = 48000;
constexpr int Frames = Rate;

// Stereo: a 60 Hz hum under a 440 Hz tone that swells to near full scale in the second half, so
// every effect here changes something.
std::vector<int16_t> signal()
{
    // Interleaved stereo, two samples per frame.
    std::vector<int16_t> out(size_t(Frames) * 2);
    for (int f = 0; f < Frames; ++f) {
        const double t = double(f) / Rate;
        // Peaks stay inside 16 bits: 0.1 hum plus 0.85 tone gives 0.95, and 32000 × 0.95 = 30400.
        // The right channel is scaled by -20000, so the two channels differ in sign and level.
        const double level = f < Frames / 2 ? 0.1 : 0.85;
        const double v = 0.1 * std::sin(2 * std::numbers::pi * 60.0 * t) +
                         level * std::sin(2 * std::numbers::pi * 440.0 * t);
        out[size_t(f) * 2] = int16_t(std::lround(32000.0 * v));
        out[size_t(f) * 2 + 1] = int16_t(std::lround(-20000.0 * v));
    }
    return out;
}

using Kind = TEffectForm::Kind;

// One row of the dialog test: which effect, whether a selection is set, how the dialog is filled,
// and the equivalent direct call.
struct Case {
    Kind Effect;
    bool Selection; // frames 12000 … 36000 selected, else none
    // Sets the dialog's controls as a user would, before OK is judged.
    std::function<void(TEffectForm &)> Fill;
    // The same operation started directly; none where the dialog must refuse.
    std::function<void(Twavefile &, int64_t Start, int64_t Stop)> Direct;
};

// Built once and shared by every row. Its order must match the names in dialogRunsTheEffect_data,
// which indexes that array by each position here.
const std::vector<Case> &cases()
{
    using T = Biquad::Type;
    static const std::vector<Case> all = {
        {Kind::Equalizer, false,
         [](TEffectForm &Form) {
             // The preset is loaded first and one band changed afterwards; the direct version
             // builds the same preset and overrides the same band, index 2.
             Form.loadPreset(EqualizerSettings::Preset::Telephone);
             Form.GainBoxes[2]->setValue(6.0);
         },
         [](Twavefile &Doc, int64_t Start, int64_t Stop) {
             EqualizerSettings eq = EqualizerSettings::preset(EqualizerSettings::Preset::Telephone);
             eq.Bands[2].GainDb = 6.0;
             DspOperations::Equalize(Doc, eq, Start, Stop);
         }},
        {Kind::Equalizer, true,
         [](TEffectForm &Form) {
             Form.BandCountBox->setValue(2);
             // Type index 1 on the first band matches LowShelf in the direct call. The first
             // band's Q and the second band's type are left untouched, so the form's defaults must
             // equal the 0.707 and Peaking written there.
             Form.TypeBoxes[0]->setCurrentIndex(1);
             Form.FrequencyBoxes[0]->setValue(200.0);
             Form.GainBoxes[0]->setValue(6.0);
             Form.FrequencyBoxes[1]->setValue(2000.0);
             Form.GainBoxes[1]->setValue(-4.0);
             Form.QBoxes[1]->setValue(2.0);
         },
         [](Twavefile &Doc, int64_t Start, int64_t Stop) {
             DspOperations::Equalize(
                 Doc, {{{T::LowShelf, 200.0, 6.0, 0.707}, {T::Peaking, 2000.0, -4.0, 2.0}}}, Start,
                 Stop);
         }},
        {Kind::HighPass, false,
         [](TEffectForm &Form) {
             Form.CutoffBox->setValue(200.0);
             // Order box index 1 gives order 4 here, and index 2 gives order 8 in the low-pass
             // row.
             Form.OrderBox->setCurrentIndex(1);
         },
         [](Twavefile &Doc, int64_t Start, int64_t Stop) {
             DspOperations::Filter(Doc, {true, 200.0, 4}, Start, Stop);
         }},
        {Kind::LowPass, true,
         [](TEffectForm &Form) {
             Form.CutoffBox->setValue(300.0);
             Form.OrderBox->setCurrentIndex(2);
         },
         [](Twavefile &Doc, int64_t Start, int64_t Stop) {
             DspOperations::Filter(Doc, {false, 300.0, 8}, Start, Stop);
         }},
        {Kind::Compressor, false,
         [](TEffectForm &Form) {
             Form.ThresholdBox->setValue(-30.0);
             Form.RatioBox->setValue(6.0);
             Form.KneeBox->setValue(0.0);
             Form.AttackBox->setValue(5.0);
             Form.ReleaseBox->setValue(200.0);
             // Automatic make-up is switched off so that the 3 dB typed below is what the
             // operation uses; detection index 1 matches Peak.
             Form.AutoMakeupBox->setChecked(false);
             Form.MakeupBox->setValue(3.0);
             Form.DetectionBox->setCurrentIndex(1);
         },
         [](Twavefile &Doc, int64_t Start, int64_t Stop) {
             CompressorSettings c;
             c.ThresholdDb = -30.0;
             c.Ratio = 6.0;
             c.KneeDb = 0.0;
             c.AttackMs = 5.0;
             c.ReleaseMs = 200.0;
             c.MakeupDb = 3.0;
             c.Detect = CompressorSettings::Detection::Peak;
             DspOperations::Compress(Doc, c, Start, Stop);
         }},
        {Kind::Limiter, false,
         [](TEffectForm &Form) {
             Form.CeilingBox->setValue(-6.0);
             Form.ReleaseBox->setValue(100.0);
         },
         [](Twavefile &Doc, int64_t Start, int64_t Stop) {
             // The look-ahead box is not touched, so the form's default must equal a
             // default-constructed LimiterSettings.
             DspOperations::Limit(Doc, {-6.0, 100.0, LimiterSettings().LookAheadMs}, Start, Stop);
         }},
        // Refused: a band at the Nyquist frequency, a Q of zero, a cutoff of 0 Hz, a ceiling
        // above 0 dBTP.
        {Kind::Equalizer,
         false,
         [](TEffectForm &Form) { Form.FrequencyBoxes[0]->setValue(24000.0); },
         {}},
        {Kind::Equalizer, false, [](TEffectForm &Form) { Form.QBoxes[0]->setValue(0.0); }, {}},
        {Kind::HighPass, true, [](TEffectForm &Form) { Form.CutoffBox->setValue(0.0); }, {}},
        {Kind::Limiter, false, [](TEffectForm &Form) { Form.CeilingBox->setValue(1.0); }, {}},
    };
    return all;
}

// The problem the effect itself finds in the dialog's settings.
QString problemOf(const TEffectForm &Form)
{
    // The settings are read back from the form and checked by the effect itself. Equalizer and
    // pass-filter checks need the sample rate; the dynamics checks do not. An empty string means
    // the settings are accepted.
    switch (Form.kind()) {
    case Kind::Equalizer:
        return Form.equalizer().problem(Rate);
    case Kind::HighPass:
    case Kind::LowPass:
        return Form.passFilter().problem(Rate);
    case Kind::Compressor:
        return Form.compressor().problem();
    case Kind::Limiter:
        return Form.limiter().problem();
    }
    // Reached only for a value outside the listed kinds.
    return {};
}

QByteArray storeBytes(const Twavefile &Doc)
{
    QFile file(Doc.StoreName);
    // The whole backing store; an empty array if it cannot be opened, which is why the test
    // requires a non-empty snapshot before running.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_EffectForms : public QObject {
    Q_OBJECT
private:
    // Created in initTestCase and deleted in cleanupTestCase, so one environment serves every test
    // function.
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    // Each call writes a fresh WAV file, resets the prompts and opens a new window on it. It then
    // waits up to 20 s for OnReady and requires the document to be ready.
    bool openWindow()
    {
        const QString file = m_env->path("48000-2-16.wav");
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, Rate, 2, signal()))
            return false;
        // A fresh script, so answers queued by an earlier test do not carry over.
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }
    QAction *action(Kind Effect) const
    {
        TCommandSet *c = m_window->commands();
        switch (Effect) {
        case Kind::Equalizer:
            return c->equalizerAction;
        case Kind::HighPass:
            return c->highPassAction;
        case Kind::LowPass:
            return c->lowPassAction;
        case Kind::Compressor:
            return c->compressorAction;
        case Kind::Limiter:
            return c->limiterAction;
        }
        return nullptr;
    }
    // The spy may already have caught OnReady during trigger, so it waits only when empty. It then
    // requires success and up to 5 s for Busy to clear.
    bool finished(QSignalSpy &Ready)
    {
        Twavefile *doc = m_window->document();
        return (!Ready.isEmpty() || Ready.wait(60000)) && doc->Succeeded &&
               QTest::qWaitFor([&] { return !doc->Busy; }, 5000);
    }

private slots:
    void initTestCase() { m_env = new AppTestEnvironment; }
    void init() { m_env->resetSettings(); }
    void cleanup()
    {
        if (m_window) {
            // Two No answers are queued for the prompts the window may raise while being
            // destroyed, so closing an edited document needs no user.
            m_script.answers = {QMessageBox::No, QMessageBox::No};
            m_window.reset();
        }
    }
    void cleanupTestCase() { delete m_env; }

    void dialogRunsTheEffect_data()
    {
        QTest::addColumn<int>("index");
        const char *names[] = {"equalizer preset, one gain changed",
                               "equalizer two bands, selection",
                               "high-pass order 4",
                               "low-pass order 8, selection",
                               "compressor peak, make-up set",
                               "limiter",
                               "refused: band at Nyquist",
                               "refused: Q of zero",
                               "refused: cutoff 0 Hz",
                               "refused: ceiling above 0 dBTP"};
        // One row per case, named from the array above.
        for (int i = 0; i < int(cases().size()); ++i)
            QTest::newRow(names[i]) << i;
    }
    void dialogRunsTheEffect()
    {
        QFETCH(int, index);
        const Case &c = cases()[size_t(index)];
        QVERIFY(openWindow());
        Twavefile *doc = m_window->document();
        // The same frame range goes to the direct call later, so both paths work on identical
        // frames.
        const int64_t start = c.Selection ? 12000 : 0;
        const int64_t stop = c.Selection ? 36000 : Frames;
        if (c.Selection)
            m_window->view()->SetSelection(start, stop, true);
        const QByteArray before = storeBytes(*doc);
        QVERIFY(!before.isEmpty());

        bool shown = false;
        // Replaces showing the dialog: the hook fills it, judges it and returns whether it was
        // accepted. Failed QVERIFYs inside the hook are caught after trigger through
        // currentTestFailed.
        m_window->effectCommands()->RunEffectForm = [&](TEffectForm &Form) {
            shown = true;
            c.Fill(Form);
            const QString problem = problemOf(Form);
            if (!c.Direct) {
                // The effect's own reason, shown; OK waits for a change.
                [&] {
                    QVERIFY(!problem.isEmpty());
                    QVERIFY2(Form.NoteLabel->text().contains(problem),
                             qPrintable(Form.NoteLabel->text()));
                    QVERIFY(!Form.OkButton->isEnabled());
                }();
                // A refused dialog reports not accepted, as if cancelled.
                return false;
            }
            [&] {
                QVERIFY2(problem.isEmpty(), qPrintable(problem));
                QVERIFY(Form.OkButton->isEnabled());
                // Only dialogs with a curve check it: the curve must be non-zero at one of two
                // probe points.
                if (Form.Curve) // a drawn curve follows the settings
                    QVERIFY(Form.Curve->valueAt(1000.0) != 0.0 ||
                            Form.Curve->valueAt(-40.0) != 0.0);
            }();
            QTest::mouseClick(Form.OkButton, Qt::LeftButton);
            return Form.result() == QDialog::Accepted;
        };
        QSignalSpy ready(doc, &Twavefile::OnReady);
        action(c.Effect)->trigger();
        QVERIFY(shown);
        // Stops here when a check inside the hook has failed.
        if (QTest::currentTestFailed())
            return;
        if (!c.Direct) {
            // Refused: nothing was started, no undo step exists and the store is byte-for-byte
            // unchanged.
            QVERIFY(!doc->Busy);
            QVERIFY(!doc->CanUndo());
            QCOMPARE(storeBytes(*doc), before);
            return;
        }
        QVERIFY(finished(ready));
        const QByteArray viaDialog = storeBytes(*doc);
        // The effect must change bytes but not the store's size, since it rewrites samples in
        // place.
        QVERIFY(viaDialog != before);
        QCOMPARE(viaDialog.size(), before.size());
        QVERIFY(doc->CanUndo());

        // Undo must restore the exact bytes taken before. The direct call then runs on that same
        // document, and its result must equal the dialog's byte for byte.
        doc->Undo();
        QVERIFY(QTest::qWaitFor([&] { return !doc->Busy && doc->Ready; }, 20000));
        QCOMPARE(storeBytes(*doc), before);
        QSignalSpy again(doc, &Twavefile::OnReady);
        c.Direct(*doc, start, stop);
        QVERIFY(finished(again));
        QVERIFY(storeBytes(*doc) == viaDialog);
    }
};

QTEST_MAIN(tst_EffectForms)
#include "tst_EffectForms.moc"
