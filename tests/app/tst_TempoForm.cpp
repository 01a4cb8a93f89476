// Change Tempo, Change Pitch and Change Speed driven through the real window: a passage slowed
// to 80 % (the selection following it), a voice raised two semitones with its formants kept,
// the whole document fitted to a typed length to the frame; and the dialog's fields following
// each other, refusing what the operation would refuse.
#include "AppTestEnvironment.h"
#include "app/CommandSet.h"
#include "app/Mainform.h"
#include "PromptScript.h"
#include "app/TempoCommands.h"
#include "app/TempoForm.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// Rate and Frames give two seconds at 48 kHz, which is 96000 frames.
constexpr int Rate = 48000;
constexpr int Frames = 2 * Rate;

// Builds an interleaved stereo 440 Hz sine with the same value in both channels. Its peak of 3277
// is about a tenth of the 16-bit full scale.
std::vector<int16_t> sine()
{
    std::vector<int16_t> out(size_t(Frames) * 2);
    for (int f = 0; f < Frames; ++f)
        out[size_t(f) * 2] = out[size_t(f) * 2 + 1] =
            int16_t(std::lround(3277.0 * std::sin(2 * std::numbers::pi * 440.0 * f / Rate)));
    return out;
}

} // namespace

class tst_TempoForm : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    // Removes any earlier file so the fixture is written fresh. A new PromptScript is made for
    // each window, and the open must end with Ready within 20 s.
    bool openWindow()
    {
        const QString file = m_env->path("48000-2-16.wav");
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, Rate, 2, sine()))
            return false;
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }
    // Triggers Action with Fill filling the dialog, and waits for the operation's end.
    bool change(QAction *Action, const std::function<void(TTempoForm &)> &Fill)
    {
        m_window->tempoCommands()->RunTempoForm = [&](TTempoForm &Form) {
            Fill(Form);
            return Form.OkButton->isEnabled();
        };
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        Action->trigger();
        // Waiting for Busy to drop after OnReady makes the next step see an idle document.
        return ready.wait(60000) && m_window->document()->Succeeded &&
               QTest::qWaitFor([&] { return !m_window->document()->Busy; }, 5000);
    }

private slots:
    void initTestCase() { m_env = new AppTestEnvironment; }
    void init() { m_env->resetSettings(); }
    void cleanup()
    {
        if (m_window) {
            // Two No answers refuse any save question at close, so the window goes away without
            // writing anything.
            m_script.answers = {QMessageBox::No, QMessageBox::No};
            m_window.reset();
        }
    }
    void cleanupTestCase() { delete m_env; }

    void slowPassageTo80Percent()
    {
        QVERIFY(openWindow());
        // The selection covers 48000 frames. At 80 % they become 60000, so the document grows by
        // 12000 and the selection end moves to 24000 + 60000 = 84000.
        m_window->view()->SetSelection(24000, 72000, true);
        QVERIFY(change(m_window->commands()->tempoAction,
                       [](TTempoForm &Form) { Form.PercentBox->setValue(80.0); }));
        Twavefile *doc = m_window->document();
        QCOMPARE(doc->Samples, int64_t(Frames + 12000));
        QCOMPARE(m_window->view()->SelStart, int64_t(24000));
        QCOMPARE(m_window->view()->SelStop, int64_t(84000));
        QVERIFY(doc->CanUndo());
    }

    void voiceUpTwoSemitonesWithFormants()
    {
        QVERIFY(openWindow());
        QVERIFY(change(m_window->commands()->pitchAction, [](TTempoForm &Form) {
            Form.SemitonesBox->setValue(2);
            Form.FormantsBox->setChecked(true);
        }));
        Twavefile *doc = m_window->document();
        // Pitch shifting keeps the length; only the pitch settings stored with the document
        // change.
        QCOMPARE(doc->Samples, int64_t(Frames));
        QCOMPARE(doc->ParamsOf<TStretchSettings>().Semitones, 2.0);
        QVERIFY(doc->ParamsOf<TStretchSettings>().KeepFormants);
        QVERIFY(doc->CanUndo());
    }

    void fitToTypedLength()
    {
        QVERIFY(openWindow());
        QVERIFY(change(m_window->commands()->tempoAction, [](TTempoForm &Form) {
            Form.LengthEdit->clear();
            QTest::keyClicks(Form.LengthEdit, QStringLiteral("0:01.487"));
            // 2 s / 1.487 s is about 1.34499, which shows as 134.5 %.
            QCOMPARE(Form.PercentBox->value(), 134.5);
        }));
        // The length follows the typed time, 71376 frames. The rounded percent would give 96000 /
        // 1.345 ≈ 71375.
        QCOMPARE(m_window->document()->Samples, int64_t(std::llround(1.487 * Rate)));
    }

    void speedHalvesTheLength()
    {
        QVERIFY(openWindow());
        QVERIFY(change(m_window->commands()->speedAction,
                       [](TTempoForm &Form) { Form.PercentBox->setValue(200.0); }));
        // Speed at 200 % halves 96000 frames to 48000.
        QCOMPARE(m_window->document()->Samples, int64_t(Frames / 2));
    }

    void fieldsFollowEachOther()
    {
        TTempoForm form(TTempoForm::Kind::Tempo, Frames, Rate, true, nullptr);
        form.BpmFromBox->setValue(120.0);
        form.BpmToBox->setValue(90.0);
        // 90 / 120 = 0.75, so the percent is 75 and the new length is 2 s / 0.75 ≈ 2.667 s.
        QCOMPARE(form.PercentBox->value(), 75.0);
        QCOMPARE(form.LengthEdit->text(), QStringLiteral("0:02.667"));
        QCOMPARE(form.tempo(), 0.75);
        QVERIFY(form.NoteLabel->text().contains("New length: 0:02.667."));
        form.LengthEdit->clear();
        // Text that is not a time turns OK off, and the note is expected to contain 0:30.000.
        QTest::keyClicks(form.LengthEdit, QStringLiteral("half a minute"));
        QVERIFY(!form.OkButton->isEnabled());
        QVERIFY(form.NoteLabel->text().contains("0:30.000"));
        form.LengthEdit->clear();
        // 30 s from 2 s is a ratio of about 0.067, below the 0.1 limit, so OK stays off and the
        // note names the allowed range.
        QTest::keyClicks(form.LengthEdit, QStringLiteral("0:30.000"));
        QVERIFY(!form.OkButton->isEnabled());
        QVERIFY2(form.NoteLabel->text().contains("ratios from 0.1 to 10"),
                 qPrintable(form.NoteLabel->text()));

        // 1000 frames is under the 4096-frame minimum, so OK is off from the start.
        TTempoForm shortOne(TTempoForm::Kind::Pitch, 1000, Rate, true, nullptr);
        QVERIFY(!shortOne.OkButton->isEnabled());
        QVERIFY(shortOne.NoteLabel->text().contains("at least 4096 frames"));
        shortOne.SemitonesBox->setValue(-3);
        shortOne.CentsBox->setValue(-50);
        shortOne.QualityBox->setCurrentIndex(1);
        // -3 semitones and -50 cents give -3.5 semitones, at 100 cents per semitone. Quality index
        // 1 stands for Fast.
        QCOMPARE(shortOne.settings().Semitones, -3.5);
        QVERIFY(shortOne.settings().Quality == TStretchSettings::TQuality::Fast);
    }
};

QTEST_MAIN(tst_TempoForm)
#include "tst_TempoForm.moc"
