// The Loudness dialog and the conversion commands driven through the real window: the figures
// of the document or the selection in words and numbers, the cursor put at the true peak, a
// normalize to a preset saying what it reached (one undo step), and the sample rate and channels
// changed from their prompts.
#include "AppTestEnvironment.h"
#include "app/CommandSet.h"
#include "app/ConvertForm.h"
#include "app/LoudnessCommands.h"
#include "app/LoudnessForm.h"
#include "app/EffectPreview.h"
#include "app/Mainform.h"
#include "PromptScript.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QProgressBar>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

constexpr int Rate = 48000;
constexpr int ClickFrame = 70000;

// Stereo 1 kHz sine at -20 dBFS for Seconds, with a click of -6 dBFS on the left channel at
// ClickFrame when it is that long; all zero when Silent.
std::vector<int16_t> signal(double Seconds, bool Silent = false)
{
    const int frames = int(Seconds * Rate);
    std::vector<int16_t> out(size_t(frames) * 2, 0);
    if (Silent)
        return out;
    for (int f = 0; f < frames; ++f)
        out[size_t(f) * 2] = out[size_t(f) * 2 + 1]
            = int16_t(std::lround(3277.0 * std::sin(2 * std::numbers::pi * 1000.0 * f / Rate)));
    if (ClickFrame < frames)
        out[size_t(ClickFrame) * 2] = 16423;
    return out;
}

} // namespace

class tst_LoudnessForm : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    bool openWindow(const std::vector<int16_t> &samples)
    {
        const QString file = m_env->path("48000-2-16.wav");
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, Rate, 2, samples))
            return false;
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }
    // Waits until the document has reported the end of Count operations and is free again.
    bool waitOperations(int Count)
    {
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        while (ready.size() < Count)
            if (!ready.wait(30000))
                return false;
        return QTest::qWaitFor([&] { return !m_window->document()->Busy; }, 5000);
    }
    TLoudnessForm &form() { return m_window->loudnessCommands()->loudnessForm(); }
    // The preset box changed as a user's choice does (activated, not only the index).
    void presetChosenByUser() { emit form().TargetBox->activated(form().TargetBox->currentIndex()); }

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

    void figuresAndTheCursorAtTheTruePeak()
    {
        QVERIFY(openWindow(signal(4)));
        m_window->commands()->loudnessAction->trigger();
        QVERIFY(form().isVisible());
        QVERIFY(!form().CloseButton->isEnabled());
        QVERIFY(waitOperations(1));
        QCOMPARE(form().ScopeLabel->text(), QStringLiteral("Measured: the whole document"));
        QCOMPARE(form().Progress->value(), 100);
        QCOMPARE(form().IntegratedValue->text(), QStringLiteral("-20.0 LUFS"));
        QCOMPARE(form().SamplePeakValue->text(), QStringLiteral("-6.0 dBFS"));
        QVERIFY2(form().TruePeakValue->text().contains(" dBTP at 1.458 s"),
                 qPrintable(form().TruePeakValue->text()));
        QVERIFY(form().GoToPeakButton->isEnabled());
        QTest::mouseClick(form().GoToPeakButton, Qt::LeftButton);
        QVERIFY2(std::abs(int(m_window->view()->Position) - ClickFrame) <= 1,
                 qPrintable(QString::number(m_window->view()->Position)));
        QVERIFY(!m_window->document()->CanUndo());
        QTest::mouseClick(form().CloseButton, Qt::LeftButton);
        QVERIFY(!form().isVisible());
    }

    void silenceHasNoLoudness()
    {
        QVERIFY(openWindow(signal(2, true)));
        m_window->commands()->loudnessAction->trigger();
        QVERIFY(waitOperations(1));
        QCOMPARE(form().IntegratedValue->text(), QStringLiteral("none: silent or shorter than 400 ms"));
        QCOMPARE(form().TruePeakValue->text(), QStringLiteral("none: silent"));
        QCOMPARE(form().RangeValue->text(), QStringLiteral("none"));
        QVERIFY(!form().GoToPeakButton->isEnabled());
    }

    // The podcast preset from -20 LUFS: +4 dB, the click's true peak stays under -1 dBTP.
    void normalizeToAPresetIsOneUndoStep()
    {
        QVERIFY(openWindow(signal(4)));
        m_window->commands()->loudnessAction->trigger();
        QVERIFY(waitOperations(1));
        form().TargetBox->setCurrentIndex(1);
        QCOMPARE(form().TargetEdit->value(), -16.0);
        QTest::mouseClick(form().NormalizeButton, Qt::LeftButton);
        QVERIFY(waitOperations(2));  // the normalize, then the new measurement
        QCOMPARE(form().ResultLabel->text(), QStringLiteral("reached -16.0 LUFS"));
        QCOMPARE(form().IntegratedValue->text(), QStringLiteral("-16.0 LUFS"));
        QVERIFY(m_window->document()->CanUndo());
        // A typed target that is no preset shows as "Other".
        form().TargetEdit->setValue(-18.5);
        QCOMPARE(form().TargetBox->currentIndex(), 3);
        QTest::mouseClick(form().CloseButton, Qt::LeftButton);
        m_window->commands()->undoAction->trigger();
        QVERIFY(waitOperations(1));
        QVERIFY(!m_window->document()->CanUndo());
    }

    // A quiet tone with loud clicks: the -16 LUFS target is out of reach under a -1 dBTP ceiling
    // unless the limiter takes the clicks down. With it, the target is reached within 0.1 LU and
    // the true peak stays under the ceiling; without it, the gain stops short, as before.
    void limiterReachesATargetTheCeilingBlocks_data()
    {
        QTest::addColumn<bool>("limit");
        QTest::newRow("limiter") << true;
        QTest::newRow("stop short") << false;
    }
    void limiterReachesATargetTheCeilingBlocks()
    {
        QFETCH(bool, limit);
        std::vector<int16_t> peaky = signal(4);
        for (int16_t &v : peaky)
            v = int16_t(v / 4);  // the tone at -32 dBFS
        for (int f = 9000; f < 4 * Rate; f += 24000)
            peaky[size_t(f) * 2] = peaky[size_t(f) * 2 + 1] = 26000;  // clicks at -2 dBFS
        QVERIFY(openWindow(peaky));
        m_window->commands()->loudnessAction->trigger();
        QVERIFY(waitOperations(1));
        form().TargetBox->setCurrentIndex(1);
        presetChosenByUser();
        QCOMPARE(form().TargetEdit->value(), -16.0);
        QCOMPARE(form().CeilingEdit->value(), -1.0);
        QVERIFY(form().LimitBox->isChecked());  // reaching the target is the default
        form().LimitBox->setChecked(limit);

        // The preview plays the result without touching the document.
        QTest::mouseClick(form().PreviewButton, Qt::LeftButton);
        QVERIFY(form().Preview->playing());
        const auto heard = form().Preview->buffer();
        QVERIFY(QTest::qWaitFor([&] { return heard->Finished(); }, 30000));
        QCOMPARE(heard->Ready(), int64_t(4 * Rate));
        QVERIFY(!m_window->document()->CanUndo());

        QTest::mouseClick(form().NormalizeButton, Qt::LeftButton);
        QVERIFY(!form().Preview->playing());  // a running step ends the preview
        QVERIFY(waitOperations(2));
        const LoudnessFigures &after = m_window->document()->Loudness;
        QVERIFY(after.Integrated);
        const double truePeak = *LoudnessFigures::decibels(after.TruePeak);
        qInfo("%s: %.2f LUFS, %.2f dBTP", limit ? "limited" : "stopped", *after.Integrated,
              truePeak);
        // The plain gain aims at the ceiling itself: the 16-bit rounding lands within a
        // thousandth of a dB of it.
        QVERIFY2(truePeak <= (limit ? -1.0 : -0.999), qPrintable(QString::number(truePeak)));
        if (limit) {
            QVERIFY2(std::abs(*after.Integrated + 16.0) <= 0.1,
                     qPrintable(QString::number(*after.Integrated)));
            QVERIFY2(form().ResultLabel->text().startsWith("reached -16.0 LUFS; limited by at most"),
                     qPrintable(form().ResultLabel->text()));
        } else {
            QVERIFY(*after.Integrated < -17.0);
            QVERIFY2(form().ResultLabel->text().startsWith("stopped at"),
                     qPrintable(form().ResultLabel->text()));
        }
    }

    void conversionPrompts_data()
    {
        QTest::addColumn<bool>("rate");
        QTest::addColumn<QString>("value");
        QTest::newRow("sample rate") << true << "22050";
        QTest::newRow("channels") << false << "Mono";
    }
    void conversionPrompts()
    {
        QFETCH(bool, rate);
        QFETCH(QString, value);
        QVERIFY(openWindow(signal(1)));
        TLoudnessCommands *commands = m_window->loudnessCommands();
        QString note;
        commands->RunConvertForm = [&](TConvertForm &Form) {
            note = Form.NoteLabel->text();
            Form.ValueBox->setCurrentText(value);
            return true;
        };
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        (rate ? m_window->commands()->resampleAction : m_window->commands()->channelsAction)->trigger();
        QVERIFY(ready.wait(20000));
        Twavefile *doc = m_window->document();
        QVERIFY(doc->Succeeded);
        if (rate) {
            QCOMPARE(note, QStringLiteral("The whole document is converted from 48000 Hz."));
            QCOMPARE(doc->SampleRate, 22050u);
            QCOMPARE(doc->Samples, 22050u);
        } else {
            QCOMPARE(doc->Channels, uint16_t(1));
        }
        QVERIFY(doc->CanUndo());
    }
};

QTEST_MAIN(tst_LoudnessForm)
#include "tst_LoudnessForm.moc"
