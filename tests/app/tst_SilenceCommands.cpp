// Find Silence, Split at Silence and Truncate Silence driven through the real window on speech
// with pauses of 0.8, 1.5 and 3 s: the long pauses become regions (or markers at their middles),
// the sound between them regions, each one marker step; the settings kept for the next time;
// truncating shortens the document in one undo step.
#include "AppTestEnvironment.h"
#include "PromptScript.h"
#include "SilenceFixture.h"
#include "TestSignal.h"
#include "app/CommandSet.h"
#include "app/Mainform.h"
#include "app/SilenceCommands.h"
#include "app/SilenceForm.h"
#include "document/WaveFile.h"

#include <QAction>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

namespace {

constexpr int Rate = 16000;

} // namespace

class tst_SilenceCommands : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    bool openWindow()
    {
        const QString file = m_env->path("speech.wav");
        QFile::remove(file);
        const SilenceFixture::Speech speech = SilenceFixture::withGaps({0.8, 1.5, 3.0}, Rate);
        if (!TestSignal::writeWav16(file, Rate, 1, SilenceFixture::toInt16(speech.Samples)))
            return false;
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }
    Twavefile *doc() const { return m_window->document(); }

    // Triggers Action with Fill acting on its dialog (none for Split); true when the operation
    // ended and the document is idle again, its marker step taken.
    bool run(QAction *Action, const std::function<bool(TSilenceForm &)> &Fill = {})
    {
        m_window->silenceCommands()->RunSilenceForm = [&](TSilenceForm &Form) {
            return Fill && Fill(Form);
        };
        QSignalSpy ready(doc(), &Twavefile::OnReady);
        Action->trigger();
        if (doc()->Busy && !ready.wait(30000))
            return false;
        return QTest::qWaitFor([&] { return !doc()->Busy; }, 5000) && (QTest::qWait(50), true);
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

    void findThenSplitThenUndo()
    {
        QVERIFY(openWindow());
        TCommandSet *commands = m_window->commands();
        QVERIFY(run(commands->findSilenceAction, [](TSilenceForm &Form) {
            Form.MinSilenceBox->setValue(1.0);
            Form.ThresholdBox->setValue(-45);
            return true;
        }));
        QCOMPARE(doc()->Markers.Count(), 2);
        QVERIFY(doc()->Markers.At(0).IsRegion());
        QCOMPARE(doc()->Markers.At(0).Name, QStringLiteral("Silence 1"));
        // The settings are kept: the next dialog starts from them.
        QCOMPARE(TSilenceCommands::savedSettings().ThresholdDb, -45.0);

        // Split takes the kept settings, without a dialog: three stretches of sound.
        QVERIFY(run(commands->splitSilenceAction));
        QCOMPARE(doc()->Markers.Count(), 5);
        int sounds = 0;
        for (const TMarker &m : doc()->Markers.Items())
            sounds += m.Name.startsWith(QLatin1String("Sound "));
        QCOMPARE(sounds, 3);

        // Each was one marker step.
        doc()->Undo();
        QCOMPARE(doc()->Markers.Count(), 2);
        doc()->Undo();
        QVERIFY(doc()->Markers.IsEmpty());

        // Markers at the middles instead; Cancel changes nothing.
        QVERIFY(run(commands->findSilenceAction, [](TSilenceForm &) { return false; }));
        QVERIFY(doc()->Markers.IsEmpty());
        double shown = 0.0;
        QVERIFY(run(commands->findSilenceAction, [&](TSilenceForm &Form) {
            shown = Form.ThresholdBox->value();
            Form.MarkersButton->setChecked(true);
            return true;
        }));
        QCOMPARE(shown, -45.0);
        QCOMPARE(doc()->Markers.Count(), 2);
        QVERIFY(!doc()->Markers.At(0).IsRegion());
    }

    void truncateIsOneUndoStep()
    {
        QVERIFY(openWindow());
        const int64_t frames = doc()->Samples;
        QVERIFY(run(m_window->commands()->truncateSilenceAction, [](TSilenceForm &Form) {
            Form.KeepBox->setValue(0.5);
            return true;
        }));
        // The 1.5 s and 3 s pauses keep 0.5 s each.
        const int64_t removed = frames - doc()->Samples;
        QVERIFY2(std::abs(removed - int64_t(3.5 * Rate)) <= Rate / 25,
                 qPrintable(QString::number(removed)));
        QSignalSpy ready(doc(), &Twavefile::OnReady);
        doc()->Undo();
        QVERIFY(QTest::qWaitFor([&] { return !doc()->Busy && doc()->Samples == frames; }, 10000));
        QVERIFY(!doc()->CanUndo());
    }
};

QTEST_MAIN(tst_SilenceCommands)
#include "tst_SilenceCommands.moc"
