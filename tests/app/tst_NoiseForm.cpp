// Reduce Noise driven through the real window on a noisy tone whose first second is noise alone:
// the noise learnt from that second (or found automatically) and removed from the selection or
// the whole document, the length unchanged and the rest left byte for byte; a learning selection
// too short, and a profile of another rate, refused with the engine's words.
#include "AppTestEnvironment.h"
#include "PromptScript.h"
#include "TestSignal.h"
#include "app/CommandSet.h"
#include "app/Mainform.h"
#include "app/NoiseCommands.h"
#include "app/NoiseForm.h"
#include "document/WaveFile.h"
#include "dsp/NoiseProfile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <numbers>
#include <random>

namespace {

constexpr int Rate = 48000;
constexpr int Frames = 3 * Rate;

// Mono: white noise about 30 dB under full scale throughout, a 440 Hz tone from 1 s on.
std::vector<int16_t> noisyTone()
{
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 1000.0);
    std::vector<int16_t> out(Frames);
    for (int f = 0; f < Frames; ++f) {
        const double tone =
            f < Rate ? 0.0 : 10000.0 * std::sin(2 * std::numbers::pi * 440.0 * f / Rate);
        out[size_t(f)] = int16_t(std::clamp(std::lround(tone + noise(random)), -32768L, 32767L));
    }
    return out;
}

// The mean power of frames First … Last (half-open).
double power(const std::vector<int16_t> &Samples, int First, int Last)
{
    double sum = 0.0;
    for (int f = First; f < Last; ++f)
        sum += double(Samples[size_t(f)]) * Samples[size_t(f)];
    return sum / (Last - First);
}

double db(double Ratio)
{
    return 10.0 * std::log10(Ratio);
}

} // namespace

class tst_NoiseForm : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    bool openWindow()
    {
        const QString file = m_env->path("noisy-tone.wav");
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, Rate, 1, noisyTone()))
            return false;
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }
    Twavefile *doc() const { return m_window->document(); }
    // Opens Reduce Noise with Fill acting on the dialog; Fill's answer closes it with OK or
    // Cancel. True when the dialog ran and nothing is left running.
    bool reduceNoise(const std::function<bool(TNoiseForm &)> &Fill)
    {
        bool ran = false;
        m_window->noiseCommands()->RunNoiseForm = [&](TNoiseForm &Form) {
            ran = true;
            return Fill(Form);
        };
        QSignalSpy ready(doc(), &Twavefile::OnReady);
        m_window->commands()->reduceNoiseAction->trigger();
        if (doc()->Busy && !ready.wait(60000))
            return false;
        return ran && QTest::qWaitFor([&] { return !doc()->Busy; }, 5000);
    }
    // Presses "Learn noise profile" and waits for the learning to end.
    static bool learn(TNoiseForm &Form, Twavefile *Document)
    {
        if (!Form.LearnButton->isEnabled())
            return false;
        QSignalSpy ready(Document, &Twavefile::OnReady);
        Form.LearnButton->click();
        return ready.wait(20000) && QTest::qWaitFor([&] { return !Document->Busy; }, 5000);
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

    void removesTheNoise_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<int>("stop"); // the reduced range is 0 … stop; Frames: no selection
        QTest::newRow("learnt, whole document") << false << Frames;
        QTest::newRow("learnt, selection") << false << 2 * Rate;
        QTest::newRow("automatic, whole document") << true << Frames;
    }
    void removesTheNoise()
    {
        QFETCH(bool, automatic);
        QFETCH(int, stop);
        QVERIFY(openWindow());
        const std::vector<int16_t> before = TestSignal::readWav16(doc()->StoreName);
        QCOMPARE(before.size(), size_t(Frames));
        if (!automatic) {
            // The first second is the noise alone.
            m_window->view()->SetSelection(0, Rate, true);
            bool wasAutomatic = false, learnt = false, offersProfile = false;
            QVERIFY(reduceNoise([&](TNoiseForm &Form) {
                wasAutomatic = Form.AutomaticBox->isChecked();
                learnt = learn(Form, doc());
                offersProfile = !Form.AutomaticBox->isChecked() && Form.OkButton->isEnabled() &&
                                Form.ProfileLabel->text().startsWith("A noise profile is held");
                return false; // Cancel: learning alone changes nothing
            }));
            QVERIFY(wasAutomatic && learnt && offersProfile);
            QVERIFY(!doc()->NoiseProfile.IsEmpty());
            QVERIFY(!doc()->CanUndo());
        }
        m_window->view()->SetSelection(0, stop, stop < Frames);
        bool offered = false;
        QVERIFY(reduceNoise([&](TNoiseForm &Form) {
            offered = Form.AutomaticBox->isChecked() == automatic && Form.OkButton->isEnabled();
            return true;
        }));
        QVERIFY(offered);
        QVERIFY(doc()->Succeeded);
        QCOMPARE(doc()->Samples, int64_t(Frames));
        QCOMPARE(doc()->ParamsOf<TNoiseReductionSettings>().Automatic, automatic);
        QVERIFY(doc()->CanUndo());
        const std::vector<int16_t> after = TestSignal::readWav16(doc()->StoreName);
        QCOMPARE(after.size(), size_t(Frames));
        // The noise alone lowered by far; the tone (with its noise) kept within 0.5 dB, found
        // automatically or learnt.
        const double noiseDrop = db(power(before, Rate / 10, Rate) / power(after, Rate / 10, Rate));
        QVERIFY2(noiseDrop >= 15.0, qPrintable(QString::number(noiseDrop)));
        const double toneChange =
            db(power(after, Rate + Rate / 10, stop) / power(before, Rate + Rate / 10, stop));
        qInfo("noise %.2f dB down, tone changed by %.2f dB", noiseDrop, toneChange);
        QVERIFY2(std::abs(toneChange) < 0.5, qPrintable(QString::number(toneChange)));
        // Outside the selection nothing changed.
        QVERIFY(std::equal(before.begin() + stop, before.end(), after.begin() + stop));
    }

    void tooShortLearningSelectionIsRefused()
    {
        QVERIFY(openWindow());
        const int64_t minimum = TNoiseProfile::MinimumFrames(Rate);
        m_window->view()->SetSelection(0, minimum - 1, true);
        QString profileLine;
        bool waited = false;
        QVERIFY(reduceNoise([&](TNoiseForm &Form) {
            learn(Form, doc());
            waited = QTest::qWaitFor([this] { return !m_script.asked.isEmpty(); }, 5000);
            profileLine = Form.ProfileLabel->text();
            return false;
        }));
        QVERIFY(waited);
        QCOMPARE(m_script.asked.size(), 1);
        QVERIFY2(m_script.asked.first().contains("The noise selection is too short") &&
                     m_script.asked.first().contains(QString::number(minimum)),
                 qPrintable(m_script.asked.first()));
        QCOMPARE(profileLine, QStringLiteral("No noise profile is held."));
        QVERIFY(doc()->NoiseProfile.IsEmpty());
        QCOMPARE(doc()->Samples, int64_t(Frames));
    }

    void profileSavedLoadedAndMismatchRefused()
    {
        QVERIFY(openWindow());
        m_window->view()->SetSelection(0, Rate, true);
        const QString saved = m_env->path("room.noiseprofile");
        const QString other = m_env->path("other-rate.noiseprofile");
        QFile::remove(saved);
        // A profile of the same noise learnt at 44100 Hz.
        std::vector<float> noise(44100);
        std::mt19937 random(3);
        std::normal_distribution<float> gauss(0.0f, 0.03f);
        for (float &sample : noise)
            sample = gauss(random);
        TNoiseProfile::Learn(noise.data(), 44100, 1, 44100).Save(other);
        m_script.files = {{saved, 1}, {other, 1}};
        QVERIFY(reduceNoise([&](TNoiseForm &Form) {
            if (!learn(Form, doc()) || !Form.SaveButton->isEnabled())
                return false;
            Form.SaveButton->click();
            Form.LoadButton->click();
            return false;
        }));
        QVERIFY(QFile::exists(saved));
        QCOMPARE(TNoiseProfile::Load(saved), doc()->NoiseProfile);
        QCOMPARE(doc()->NoiseProfile.Rate(), uint32_t(Rate));
        QCOMPARE(m_script.asked.size(), 1);
        QVERIFY2(m_script.asked.first().contains("44100 Hz"), qPrintable(m_script.asked.first()));
    }
};

QTEST_MAIN(tst_NoiseForm)
#include "tst_NoiseForm.moc"
