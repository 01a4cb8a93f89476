// Preview through the real dialogs of the window: what a preview plays is exactly what the
// effect writes into the document for the same frames (the selection's, or from the cursor),
// the document stays untouched, a setting changed while playing starts the preview again with
// it, and closing the dialog stops it. Played on SDL's dummy driver.
#include "AppTestEnvironment.h"
#include "PromptScript.h"
#include "TestSignal.h"
#include "app/CommandSet.h"
#include "app/EffectCommands.h"
#include "app/EffectForm.h"
#include "app/EffectPreview.h"
#include "app/FilterForm.h"
#include "app/Mainform.h"
#include "app/NoiseCommands.h"
#include "app/NoiseForm.h"
#include "app/Prompts.h"
#include "app/TempoCommands.h"
#include "app/TempoForm.h"
#include "core/SampleConvert.h"
#include "core/StoreFrames.h"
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
#include <QTest>

#include <cmath>
#include <numbers>
#include <random>

namespace {

// Frames 12000 to 36000 are selected in every row but one; that row plays from frame 6000 to the
// end.
constexpr int Rate = 48000;
constexpr int Frames = Rate;
constexpr int64_t SelStart = 12000;
constexpr int64_t SelStop = 36000;
constexpr int64_t Cursor = 6000;

// Stereo: a tone that swells to near full scale under a little seeded noise, so the
// equalizer, the dynamics and the noise reduction all change something.
std::vector<int16_t> signal()
{
    // A fixed seed makes the noise, and so the file, identical on every run.
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 0.01);
    std::vector<int16_t> out(size_t(Frames) * 2);
    for (int f = 0; f < Frames; ++f) {
        const double t = double(f) / Rate;
        const double level = f < Frames / 2 ? 0.1 : 0.85;
        const double v = level * std::sin(2 * std::numbers::pi * 440.0 * t);
        // Each channel draws its own noise sample, so the channels' noise differs.
        out[size_t(f) * 2] = int16_t(std::lround(32000.0 * (v + noise(random))));
        out[size_t(f) * 2 + 1] = int16_t(std::lround(-20000.0 * (v + noise(random))));
    }
    return out;
}

QByteArray storeBytes(const Twavefile &Doc)
{
    QFile file(Doc.StoreName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What one press of a preview button gave.
struct Heard {
    // Taken from the preview buffer once it has finished rendering: Ready frames times the channel
    // count.
    std::vector<float> Samples;  // interleaved, all the preview made
    bool Played = false;         // the player was playing it
    bool StoppedOnClose = false; // closing the dialog stopped it
    bool Untouched = false;      // the store's bytes were unchanged meanwhile
};

} // namespace

class tst_EffectPreview : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    bool openWindow()
    {
        const QString file = m_env->path("preview.wav");
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, Rate, 2, signal()))
            return false;
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }

    // Opens a dialog through Action, sets it up with Fill, presses the button Press picks and
    // takes what the preview made; then closes the dialog with Cancel.
    template <typename Form>
    Heard press(std::function<bool(Form &)> &Hook, QAction *Action,
                const std::function<void(Form &)> &Fill,
                const std::function<QPushButton *(Form &)> &Press)
    {
        // Everything below runs inside trigger: the hook captures locals by reference and fills
        // heard before press returns.
        Heard heard;
        Twavefile *doc = m_window->document();
        const QByteArray before = storeBytes(*doc);
        // The hook always returns false, so the dialog counts as cancelled and the effect itself
        // is never applied by this path.
        Hook = [&](Form &Dialog) {
            Fill(Dialog);
            QPushButton *button = Press(Dialog);
            // A hidden or disabled button leaves heard empty, which fails the caller's checks.
            if (button->isHidden() || !button->isEnabled())
                return false;
            QTest::mouseClick(button, Qt::LeftButton);
            const auto buffer = Dialog.Preview->buffer();
            // No buffer, or one not finished within 30 s, also leaves heard empty.
            if (!buffer || !QTest::qWaitFor([&] { return buffer->Finished(); }, 30000))
                return false;
            heard.Played = Dialog.Preview->playing();
            heard.Samples.assign(buffer->Data(),
                                 buffer->Data() + buffer->Ready() * buffer->Channels());
            // Untouched needs both unchanged store bytes and no undo step, since a preview must
            // neither write nor record an operation.
            heard.Untouched = storeBytes(*doc) == before && !doc->CanUndo();
            QTest::mouseClick(Dialog.CancelButton, Qt::LeftButton);
            // Taken right after Cancel: both the preview and its player must have stopped.
            heard.StoppedOnClose =
                !Dialog.Preview->playing() && !Dialog.Preview->player().Playing();
            return false;
        };
        Action->trigger();
        return heard;
    }

    // The document's frames First … First + Count after an operation, on the 16-bit scale.
    std::vector<int16_t> written(int64_t First, int64_t Count)
    {
        Twavefile *doc = m_window->document();
        std::vector<int16_t> out(size_t(Count) * 2);
        // ReadSamples16 takes sample positions, hence the doubling: for First 12000 and Count
        // 24000 it reads samples 24000 to 72000.
        TStoreFrames(*doc->Store, 2).ReadSamples16(First * 2, Count * 2, out.data());
        return out;
    }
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
            m_script.answers = {QMessageBox::No, QMessageBox::No};
            m_window.reset();
        }
    }
    void cleanupTestCase() { delete m_env; }

    // Each row: a dialog's preview against the same settings applied to the document.
    void previewPlaysTheResult_data()
    {
        QTest::addColumn<int>("row");
        const char *names[] = {"equalizer preset, selection", "high-pass, from the cursor",
                               "compressor, selection",      "limiter with look-ahead",
                               "noise reduction, automatic", "tempo 125 %, selection",
                               "speed 80 %, selection",      "amplify 150 %, selection"};
        for (int i = 0; i < 8; ++i)
            QTest::newRow(names[i]) << i;
    }
    void previewPlaysTheResult()
    {
        QFETCH(int, row);
        QVERIFY(openWindow());
        Twavefile *doc = m_window->document();
        // Only row 1 works from the cursor: it covers frames 6000 to 48000, 42000 frames, with no
        // selection set.
        const bool selection = row != 1;
        const int64_t start = selection ? SelStart : Cursor;
        const int64_t stop = selection ? SelStop : Frames;
        if (selection)
            m_window->view()->SetSelection(start, stop, true);
        else
            m_window->view()->SetCursorPosition(Cursor);

        TCommandSet *commands = m_window->commands();
        // One hook shared by rows 0 to 3, which all open the effect dialog.
        auto &effects = m_window->effectCommands()->RunEffectForm;
        const auto preview = [](TEffectForm &Form) { return Form.PreviewButton; };
        Heard heard;
        std::function<void()> direct;
        // For most rows the preview length is the range length; the tempo and speed rows replace
        // it with the stretched length.
        int64_t length = stop - start;
        switch (row) {
        case 0:
            heard = press<TEffectForm>(
                effects, commands->equalizerAction,
                [](TEffectForm &Form) {
                    Form.loadPreset(EqualizerSettings::Preset::Telephone);
                },
                preview);
            direct = [&] {
                DspOperations::Equalize(
                    *doc, EqualizerSettings::preset(EqualizerSettings::Preset::Telephone), start,
                    stop);
            };
            break;
        case 1:
            heard = press<TEffectForm>(
                effects, commands->highPassAction,
                [](TEffectForm &Form) { Form.CutoffBox->setValue(1000.0); }, preview);
            // Order 2 is not set by Fill, so the form's default order must be 2.
            direct = [&] { DspOperations::Filter(*doc, {true, 1000.0, 2}, start, stop); };
            break;
        case 2:
            heard = press<TEffectForm>(
                effects, commands->compressorAction,
                [](TEffectForm &Form) { Form.ThresholdBox->setValue(-30.0); }, preview);
            direct = [&] {
                // Only the threshold is set, so every other compressor setting in the form must
                // equal the defaults of CompressorSettings.
                CompressorSettings c;
                c.ThresholdDb = -30.0;
                DspOperations::Compress(*doc, c, start, stop);
            };
            break;
        case 3:
            heard = press<TEffectForm>(
                effects, commands->limiterAction,
                [](TEffectForm &Form) {
                    Form.CeilingBox->setValue(-6.0);
                    Form.LookAheadBox->setValue(10.0);
                },
                preview);
            // The release box is left alone, so its default must equal the 50 ms written here.
            direct = [&] { DspOperations::Limit(*doc, {-6.0, 50.0, 10.0}, start, stop); };
            break;
        case 4:
            heard = press<TNoiseForm>(
                m_window->noiseCommands()->RunNoiseForm, commands->reduceNoiseAction,
                [](TNoiseForm &Form) { Form.AutomaticBox->setChecked(true); },
                [](TNoiseForm &Form) { return Form.PreviewButton; });
            direct = [&] {
                // The settings the dialog proposed: the last reduction's, else the defaults.
                const auto *held = std::get_if<TNoiseReductionSettings>(&doc->Params);
                TNoiseReductionSettings s = held ? *held : TNoiseReductionSettings{};
                s.Automatic = true;
                doc->ReduceNoise(s, start, stop);
            };
            break;
        case 5:
            heard = press<TTempoForm>(
                m_window->tempoCommands()->RunTempoForm, commands->tempoAction,
                [](TTempoForm &Form) { Form.PercentBox->setValue(125.0); },
                [](TTempoForm &Form) { return Form.PreviewButton; });
            direct = [&] {
                TStretchSettings s;
                s.Tempo = 1.25;
                doc->ChangeTempo(s, start, stop);
            };
            // 24000 frames at tempo 1.25 give however many frames outputFrames reports, and both
            // the preview and the written result must have that count.
            length = TimeStretcher::outputFrames(stop - start, 1.25);
            break;
        case 6:
            heard = press<TTempoForm>(
                m_window->tempoCommands()->RunTempoForm, commands->speedAction,
                [](TTempoForm &Form) { Form.PercentBox->setValue(80.0); },
                [](TTempoForm &Form) { return Form.PreviewButton; });
            direct = [&] { doc->ChangeSpeed(0.8, start, stop); };
            length = TimeStretcher::outputFrames(stop - start, 0.8);
            break;
        case 7:
            heard = press<Tfilterform>(
                m_window->prompts().RunFilterForm, commands->amplifyIAction,
                [](Tfilterform &Form) { Form.ValueEdit->setValue(150); },
                [](Tfilterform &Form) { return Form.PreviewButton; });
            direct = [&] { doc->Amplify(150, start, stop); };
            break;
        }
        QVERIFY(heard.Played);
        QVERIFY(heard.Untouched);
        QVERIFY(heard.StoppedOnClose);
        // Two channels, so twice the frame count in samples.
        QCOMPARE(int64_t(heard.Samples.size()), length * 2);

        QSignalSpy ready(doc, &Twavefile::OnReady);
        direct();
        QVERIFY(finished(ready));
        // The 16-bit document holds each result sample rounded: the preview's, rounded alike.
        const std::vector<int16_t> result = written(start, length);
        int64_t differ = 0;
        for (size_t i = 0; i < result.size(); ++i)
            differ += SampleConvert::nearest16(heard.Samples[i]) != result[i];
        QCOMPARE(differ, int64_t(0));
    }

    // "Listen to what is removed" plays the input less the kept sound.
    void residueIsWhatTheReductionTakes()
    {
        QVERIFY(openWindow());
        m_window->view()->SetSelection(SelStart, SelStop, true);
        auto &hook = m_window->noiseCommands()->RunNoiseForm;
        QAction *action = m_window->commands()->reduceNoiseAction;
        const auto automatic = [](TNoiseForm &Form) { Form.AutomaticBox->setChecked(true); };
        const Heard kept = press<TNoiseForm>(hook, action, automatic,
                                             [](TNoiseForm &Form) { return Form.PreviewButton; });
        const Heard removed = press<TNoiseForm>(
            hook, action, automatic, [](TNoiseForm &Form) { return Form.ResidueButton; });
        QVERIFY(removed.Played && removed.Untouched && removed.StoppedOnClose);
        QCOMPARE(removed.Samples.size(), kept.Samples.size());
        std::vector<float> input(kept.Samples.size());
        // ReadFloats takes frame positions here, unlike ReadSamples16 in written, and the document
        // is still the unprocessed input because neither preview wrote to it.
        TStoreFrames(*m_window->document()->Store, 2)
            .ReadFloats(SelStart, SelStop - SelStart, input.data());
        double removedPower = 0.0;
        for (size_t i = 0; i < input.size(); ++i) {
            // Input equals kept plus removed within 1e-6 for every sample.
            QVERIFY(std::abs(input[i] - kept.Samples[i] - removed.Samples[i]) < 1e-6f);
            removedPower += double(removed.Samples[i]) * removed.Samples[i];
        }
        // A non-zero residue shows the reduction actually removed something.
        QVERIFY(removedPower > 0.0);
    }

    // A setting changed while playing starts the preview again with it; Stop ends it.
    void changeRestartsAndStopEnds()
    {
        QVERIFY(openWindow());
        m_window->view()->SetSelection(SelStart, SelStop, true);
        bool checked = false;
        // The hook drives one equalizer dialog through a whole sequence and returns false, so the
        // document is never changed.
        m_window->effectCommands()->RunEffectForm = [&](TEffectForm &Form) {
            QTest::mouseClick(Form.PreviewButton, Qt::LeftButton);
            const auto first = Form.Preview->buffer();
            [&] {
                QVERIFY(Form.Preview->playing());
                QCOMPARE(Form.PreviewButton->text(), QStringLiteral("Stop"));
                QVERIFY(QTest::qWaitFor([&] { return first->Finished(); }, 30000));
                // Changing a gain while playing must produce a new buffer, waited for up to 5 s.
                // It covers the same frames but with different samples, and playback continues.
                Form.GainBoxes[0]->setValue(12.0);
                QVERIFY(QTest::qWaitFor([&] { return Form.Preview->buffer() != first; }, 5000));
                const auto second = Form.Preview->buffer();
                QVERIFY(QTest::qWaitFor([&] { return second->Finished(); }, 30000));
                QVERIFY(Form.Preview->playing());
                QCOMPARE(second->Ready(), first->Ready());
                QVERIFY(!std::equal(first->Data(), first->Data() + first->Ready() * 2,
                                    second->Data()));
                // A second click stops both the preview and its player, and the button's text
                // returns to its mnemonic label.
                QTest::mouseClick(Form.PreviewButton, Qt::LeftButton);
                QVERIFY(!Form.Preview->playing());
                QVERIFY(!Form.Preview->player().Playing());
                QCOMPARE(Form.PreviewButton->text(), QStringLiteral("Pre&view"));
                // Settings the effect refuses cannot be previewed.
                Form.QBoxes[0]->setValue(0.0);
                QVERIFY(!Form.PreviewButton->isEnabled());
                checked = true;
            }();
            return false;
        };
        m_window->commands()->equalizerAction->trigger();
        // Set only when every check in the hook was reached.
        QVERIFY(checked);
    }
};

QTEST_MAIN(tst_EffectPreview)
#include "tst_EffectPreview.moc"
