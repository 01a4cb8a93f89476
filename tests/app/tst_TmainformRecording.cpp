// Record through the real main window (offscreen) from the test's own sound server: R starts a
// take into a new document while the server's player plays a known noise into the recorded
// output, the meter and the status bar follow it and every editing command is disabled; R
// again stops it and the document holds the played samples; the view draws the take as it
// grows, before Stop; a second take goes in at the cursor of that document as one undo step.
// Monitoring is off by default and, turned on in the settings' Recording page, plays the input
// as it arrives (on SDL's dummy output).
#include "AppTestEnvironment.h"
#include "PromptScript.h"
#include "TestSoundServer.h"
#include "app/CommandSet.h"
#include "app/Config.h"
#include "app/Mainform.h"
#include "app/RecordCommands.h"
#include "app/RecordingMeter.h"
#include "app/RecordingSettingsPage.h"
#include "audio/MonitorOutput.h"
#include "core/StoreFrames.h"
#include "core/LargeFile.h"
#include "document/Recorder.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QImage>
#include <QStatusBar>
#include <QTest>

namespace {

constexpr int Rate = TestSoundServer::Rate;
constexpr int Channels = TestSoundServer::Channels;

} // namespace

class tst_TmainformRecording : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        m_env = new AppTestEnvironment;
        m_server = std::make_unique<TestSoundServer>();
        if (!m_server->started())
            QFAIL(qPrintable(m_server->problem()));
    }
    void cleanupTestCase()
    {
        m_server.reset();
        delete m_env;
    }

    void recordIntoNewDocumentThenInsert()
    {
        m_env->resetSettings();
        PromptScript script;
        Tmainform window(QStringList{QStringLiteral("tarvelo")}, script.prompts());
        window.Settings.recordsource = QLatin1String(TestSoundServer::Monitor);
        window.Settings.recordfloat = true;
        window.Settings.recordrate = Rate;
        window.Settings.recordchannels = Channels;
        window.show();
        TCommandSet *commands = window.commands();
        TRecordCommands *record = window.recordCommands();
        Twavefile *doc = window.document();

        const std::vector<float> played = TestSoundServer::noise(Rate, 7);
        commands->recordAction->trigger();
        QVERIFY(record->recording());
        QVERIFY(!commands->openAction->isEnabled());
        QVERIFY(!commands->cutAction->isEnabled());
        QVERIFY(commands->recordAction->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(record->recorder()->Frames() > Rate / 10, 5000);
        QVERIFY(!record->recorder()->Monitor());
        TWaveView *view = window.view();
        QTRY_VERIFY_WITH_TIMEOUT(view->DecodedColumns() > 0 && view->ShownSamples() > 0, 5000);
        const int64_t shown = view->ShownSamples();
        const QImage quiet = view->CleanCopy().copy();
        m_server->play(played);
        // The take grows on screen while it is recorded: longer, and the noise drawn.
        QTRY_VERIFY_WITH_TIMEOUT(view->ShownSamples() > shown + Rate / 2 && view->CleanCopy() != quiet,
                                 10000);
        QVERIFY(view->DecodedColumns() > 0);
        QTRY_VERIFY_WITH_TIMEOUT(record->recorder()->Frames() > Rate * 3 / 2, 10000);
        QVERIFY(record->meter()->isVisible());
        QVERIFY(window.statusBar()->currentMessage().startsWith(QLatin1String("Recording 0:00:01")));
        QVERIFY(window.statusBar()->currentMessage().contains(QLatin1String("dropouts: 0")));
        QTest::keyClick(&window, Qt::Key_R);
        QVERIFY(!record->recording());
        QTRY_VERIFY_WITH_TIMEOUT(doc->Ready && !doc->Busy && doc->Samples > 0, 10000);
        QVERIFY(commands->openAction->isEnabled());
        QCOMPARE(int(doc->Channels), Channels);
        QCOMPARE(doc->SampleRate, uint32_t(Rate));
        QVERIFY(doc->Kind().isFloat());

        std::vector<float> recorded(size_t(doc->Samples * Channels));
        TStoreFrames(*doc->Store, Channels).ReadFloats(0, doc->Samples, recorded.data());
        const int64_t offset = TestSoundServer::offsetOf(recorded, played);
        QVERIFY(offset != INT64_MIN);
        size_t first = 0;
        while (recorded[first * Channels] == 0.0f && recorded[first * Channels + 1] == 0.0f)
            ++first;
        const int64_t end = offset + Rate;
        QVERIFY(size_t(end * Channels) <= recorded.size());
        QVERIFY(std::equal(recorded.begin() + int64_t(first) * Channels, recorded.begin() + end * Channels,
                           played.begin() + (int64_t(first) - offset) * Channels));

        // A second take at the cursor: inserted, one undo step that takes it out again.
        const int64_t before = doc->Samples;
        window.view()->SetCursorPosition(Rate / 2);
        commands->recordAction->trigger();
        QVERIFY(record->recording());
        QTRY_VERIFY_WITH_TIMEOUT(record->recorder()->Frames() > Rate / 2, 10000);
        commands->recordAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(doc->Ready && !doc->Busy && doc->Samples > before, 10000);
        std::vector<float> head(size_t(Rate / 2 * Channels));
        TStoreFrames(*doc->Store, Channels).ReadFloats(0, Rate / 2, head.data());
        QVERIFY(std::equal(head.begin(), head.end(), recorded.begin()));
        QVERIFY(doc->CanUndo());
        commands->undoAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(doc->Ready && !doc->Busy && doc->Samples == before, 10000);
    }

    void monitoringPlaysTheInput()
    {
        m_env->resetSettings();
        config defaults;
        QVERIFY(!defaults.recordmonitor);
        TRecordingSettingsPage page(defaults);
        QVERIFY(!page.MonitorBox->isChecked());
        page.MonitorBox->click();
        QVERIFY(defaults.recordmonitor);

        PromptScript script;
        Tmainform window(QStringList{QStringLiteral("tarvelo")}, script.prompts());
        window.Settings.recordsource = QLatin1String(TestSoundServer::Monitor);
        window.Settings.recordrate = Rate;
        window.Settings.recordchannels = Channels;
        window.Settings.recordmonitor = true;
        window.show();
        TRecordCommands *record = window.recordCommands();
        window.commands()->recordAction->trigger();
        QVERIFY(record->recording());
        const TMonitorOutput *monitor = record->recorder()->Monitor();
        QVERIFY(monitor);
        QTRY_VERIFY_WITH_TIMEOUT(record->recorder()->Frames() > Rate / 10, 5000);
        m_server->play(TestSoundServer::noise(Rate, 3));
        QTRY_VERIFY_WITH_TIMEOUT(record->recorder()->Frames() > Rate, 10000);
        // What arrived is heard (the dummy output drops what it cannot take in time on a busy
        // machine, so not every frame), and never more than arrived.
        QTRY_VERIFY_WITH_TIMEOUT(monitor->Played() > Rate / 2, 5000);
        QVERIFY(monitor->Played() <= record->recorder()->Frames() + Rate / 4);
        window.commands()->recordAction->trigger();
        QVERIFY(!record->recording());
        QTRY_VERIFY_WITH_TIMEOUT(window.document()->Ready && !window.document()->Busy, 10000);
    }

private:
    AppTestEnvironment *m_env = nullptr;
    std::unique_ptr<TestSoundServer> m_server;
};

QTEST_MAIN(tst_TmainformRecording)
#include "tst_TmainformRecording.moc"
