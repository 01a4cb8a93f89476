// The main window driven as a user would: command line, status panels, selection box, edits with
// their command states, effects, saving with the name rules, closing with unsaved changes and
// playback. Every question is answered through the window's prompt hooks.
#include "AppTestEnvironment.h"
#include "CommandSet.h"
#include "FileCommands.h"
#include "FilterForm.h"
#include "Mainform.h"
#include "PlaybackControl.h"
#include "Player.h"
#include "PromptScript.h"
#include "SelectionPanel.h"
#include "StatusPanels.h"
#include "TestSignal.h"
#include "VUMeter.h"
#include "WaveFile.h"
#include "WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <cmath>
#include <deque>

namespace {

// Frames of the fixture: one second at 44100 Hz.
constexpr int kFrames = 44100;

} // namespace

class TestTmainform : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    QString fixture(const QString &name, int frames = kFrames)
    {
        const QString file = m_env->path(name);
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, 44100, 2, TestSignal::samples(2, frames)))
            return {};
        return file;
    }
    // Opens a fresh window on the file and waits for the open to end.
    bool openWindow(const QString &file)
    {
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }
    // Runs a command and waits for the operation it starts.
    bool runAndWait(QAction *action)
    {
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        action->trigger();
        return ready.wait(20000);
    }
    TCommandSet *cmd() { return m_window->commands(); }
    TSelectionPanel *panel() { return m_window->selectionPanel(); }
    void typeSelection(const QString &start, const QString &stop, bool selected = true)
    {
        panel()->selstart->setText(start);
        panel()->selstop->setText(stop);
        panel()->sel->setChecked(!selected);
        QTest::mouseClick(panel()->sel, Qt::LeftButton);
    }

private slots:
    void initTestCase() { m_env = new AppTestEnvironment; }
    void init() { m_env->resetSettings(); }
    void cleanup()
    {
        if (m_window) {
            // Leave no modified document behind to ask about.
            m_script.answers = {QMessageBox::No, QMessageBox::No};
            m_window.reset();
        }
    }
    void cleanupTestCase() { delete m_env; }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("opens");
        QTest::newRow("one file") << QStringList{"take.wav"} << true;
        QTest::newRow("no argument") << QStringList{} << false;
        QTest::newRow("two arguments") << QStringList{"take.wav", "other.wav"} << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, extra);
        QFETCH(bool, opens);
        const QString file = fixture("take.wav");
        QStringList arguments{"tarvelo"};
        for (const QString &name : extra)
            arguments << m_env->path(name);
        m_window = std::make_unique<Tmainform>(arguments, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        if (!opens) {
            QCOMPARE(m_window->windowTitle(), QString("Tarvelo"));
            QVERIFY(m_window->document()->SourceName.isEmpty());
            return;
        }
        QVERIFY(ready.wait(20000));
        QCOMPARE(m_window->windowTitle(), QString("take.wav[*] - Tarvelo"));
        TStatusPanels *status = m_window->statusPanels();
        QCOMPARE(status->panel(0), QString("Format: 44100 Hz, 2 Ch."));
        QCOMPARE(status->panel(3), QString("Duration: 0:00:01.000"));
        QVERIFY(status->panel(2).startsWith("Max. Amplitude: "));
        QVERIFY(m_window->ProgressBar->isHidden());
        // The same name again only says so.
        m_window->openfile(file);
        QCOMPARE(m_script.asked.last(), QString("This file already loaded"));
        QCOMPARE(m_window->document()->Samples, uint32_t(kFrames));
    }

    void selectionBox()
    {
        QVERIFY(openWindow(fixture("select.wav")));
        TWaveView *view = m_window->view();
        // Frames: an end past the document is limited to its last frame.
        cmd()->smplAction->trigger();
        typeSelection("100", "1000000");
        QCOMPARE(view->SelStart, 100u);
        QCOMPARE(view->SelStop, uint32_t(kFrames - 1));
        QCOMPARE(panel()->selstop->text(), QString("44099"));
        QVERIFY(cmd()->cutAction->isEnabled() && cmd()->saveselectedAction->isEnabled());
        // Milliseconds: seconds past 59 are read, and the end is limited the same way.
        cmd()->msAction->trigger();
        QCOMPARE(panel()->selstart->text(), QString("000:00.002"));
        typeSelection("000:00.500", "000:75.000");
        QCOMPARE(view->SelStart, 22050u);
        QCOMPARE(view->SelStop, uint32_t(kFrames));
        QCOMPARE(panel()->selstop->text(), QString("000:01.000"));
        // A start after the end is put in order.
        cmd()->smplAction->trigger();
        typeSelection("3000", "1000");
        QCOMPARE(view->SelStart, 1000u);
        QCOMPARE(view->SelStop, 3000u);
        QCOMPARE(panel()->selstart->text(), QString("1000"));
        // Unticking hides the selection and disables the commands, keeping the texts.
        QTest::mouseClick(panel()->sel, Qt::LeftButton);
        QVERIFY(!view->Selected);
        QVERIFY(!cmd()->cutAction->isEnabled());
        QCOMPARE(panel()->selstop->text(), QString("3000"));
        // Text that is not a number is refused with a message.
        typeSelection("12a", "100");
        QVERIFY(m_script.asked.last().contains("12a"));
    }

    void cutUndoRedo()
    {
        QVERIFY(openWindow(fixture("cut.wav")));
        Twavefile *doc = m_window->document();
        cmd()->smplAction->trigger();
        cmd()->selectallAction->trigger();
        QCOMPARE(panel()->selstop->text(), QString("44099"));
        QVERIFY(m_window->view()->Selected);
        QVERIFY(!cmd()->undoAction->isEnabled());
        typeSelection("0", "11025");
        QVERIFY(runAndWait(cmd()->cutAction));
        QCOMPARE(doc->Samples, uint32_t(kFrames - 11025));
        QVERIFY(cmd()->undoAction->isEnabled());
        QVERIFY(!cmd()->redoAction->isEnabled());
        // The selection is dropped, and the box and the commands show it at once.
        QVERIFY(!m_window->view()->Selected);
        QVERIFY(!panel()->sel->isChecked());
        QVERIFY(!cmd()->cutAction->isEnabled());
        cmd()->cutAction->trigger();
        QVERIFY(!doc->Busy);

        QVERIFY(runAndWait(cmd()->undoAction));
        QCOMPARE(doc->Samples, uint32_t(kFrames));
        QVERIFY(!cmd()->undoAction->isEnabled());
        QVERIFY(cmd()->redoAction->isEnabled());
        QVERIFY(runAndWait(cmd()->redoAction));
        QCOMPARE(doc->Samples, uint32_t(kFrames - 11025));
        QVERIFY(cmd()->undoAction->isEnabled());
        QVERIFY(!cmd()->redoAction->isEnabled());
    }

    void fadeAndSaveSelection()
    {
        QVERIFY(openWindow(fixture("fade.wav")));
        cmd()->smplAction->trigger();
        typeSelection("0", "4410");
        QVERIFY(runAndWait(cmd()->fadeinAction));
        QVERIFY(m_window->document()->Modified);
        // Save Selected As honours a typed extension: part.wav with the MP3 type stays WAV.
        m_script.files.push_back({m_env->path("part.wav"), 2});
        QVERIFY(runAndWait(cmd()->saveselectedAction));
        const std::vector<int16_t> saved = TestSignal::readWav16(m_env->path("part.wav"));
        QVERIFY(!QFile::exists(m_env->path("part.mp3")));
        QCOMPARE(saved.size(), size_t(2 * 4410));
        const std::vector<int16_t> original = TestSignal::samples(2, kFrames);
        // A quarter-sine fade from silence over the 4410 frames of the selection.
        for (int frame : {0, 1000, 2205, 4000}) {
            const double gain = std::sin(M_PI / 2 * frame / 4410.0);
            const int k = 2 * frame;
            QVERIFY2(qAbs(saved[k] - std::lround(original[k] * gain)) <= 1,
                     qPrintable(QString::number(frame)));
        }
    }

    void saveAsNameRulesAndOverwrite()
    {
        QVERIFY(openWindow(fixture("named.wav")));
        Twavefile *doc = m_window->document();
        // No MP3 settings given: the MP3 save does not start and the name stays.
        doc->AskMp3Settings = [](TMP3Settings &) { return false; };
        m_script.files.push_back({m_env->path("take.MP3"), 2});
        cmd()->saveasAction->trigger();
        QVERIFY(!doc->Busy);
        QCOMPARE(doc->SourceName, m_env->path("named.wav"));
        QCOMPARE(m_window->Settings.SaveFilterIndex, 2);
        QCOMPARE(m_window->fileCommands()->SaveDialogDefaultExt, QString(".mp3"));

        // WAV chosen, a name without a known extension: the type's extension is appended.
        m_script.files.push_back({m_env->path("copy.aif"), 1});
        QVERIFY(runAndWait(cmd()->saveasAction));
        QCOMPARE(doc->SourceName, m_env->path("copy.aif.wav"));
        QCOMPARE(m_window->windowTitle(), QString("copy.aif.wav[*] - Tarvelo"));
        QCOMPARE(TestSignal::readWav16(doc->SourceName).size(), size_t(2 * kFrames));

        // The same target again asks first; No keeps the file and the names.
        const QDateTime before = QFileInfo(doc->SourceName).lastModified();
        m_script.files.push_back({m_env->path("named.wav"), 1});
        m_script.answers.push_back(QMessageBox::No);
        cmd()->saveasAction->trigger();
        QCOMPARE(m_script.asked.last(), QString("This file already exists. Overwrite?"));
        QVERIFY(!doc->Busy);
        QCOMPARE(doc->SourceName, m_env->path("copy.aif.wav"));
        QCOMPARE(QFileInfo(doc->SourceName).lastModified(), before);
        // Yes saves over it.
        m_script.files.push_back({m_env->path("named.wav"), 1});
        m_script.answers.push_back(QMessageBox::Yes);
        QVERIFY(runAndWait(cmd()->saveasAction));
        QCOMPARE(doc->SourceName, m_env->path("named.wav"));
    }

    void saveAsTarget_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("defaultExt");
        QTest::addColumn<QString>("target");
        QTest::newRow("known extension") << "/a/take.mp3"
                                         << ".wav"
                                         << "/a/take.mp3";
        QTest::newRow("capitals are not known") << "/a/take.MP3"
                                                << ".mp3"
                                                << "/a/take.MP3.mp3";
        QTest::newRow("aif is not aiff") << "/a/take.aif"
                                         << ".wav"
                                         << "/a/take.aif.wav";
        QTest::newRow("no extension") << "/a.b/take"
                                      << ".aiff"
                                      << "/a.b/take.aiff";
    }
    void saveAsTarget()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, defaultExt);
        QFETCH(QString, target);
        QCOMPARE(TFileCommands::SaveAsTarget(chosen, defaultExt), target);
    }

    void saveSelectedTarget_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QString>("target");
        QTest::newRow("typed mp3 with the wav type") << "/a/part.mp3" << 1 << "/a/part.mp3";
        QTest::newRow("aiff type") << "/a/part" << 3 << "/a/part.aiff";
        QTest::newRow("typed wav with the mp3 type") << "/a.b/part.x.wav" << 2 << "/a.b/part.x.wav";
        QTest::newRow("unknown extension gets the type's") << "/a/part.flac" << 1 << "/a/part.flac.wav";
    }
    void saveSelectedTarget()
    {
        QFETCH(QString, chosen);
        QFETCH(int, filterIndex);
        QFETCH(QString, target);
        QCOMPARE(TFileCommands::SaveSelectedTarget(chosen, filterIndex), target);
    }

    void closeWithUnsavedChanges()
    {
        QVERIFY(openWindow(fixture("close.wav")));
        m_window->show();
        QVERIFY(runAndWait(cmd()->invertAction));
        QVERIFY(m_window->document()->Modified);
        // Cancel keeps the window and the document.
        m_script.answers.push_back(QMessageBox::Cancel);
        QVERIFY(!m_window->close());
        QCOMPARE(m_script.asked.last(), QString("Would you like to save changes?"));
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->document()->Ready);
        // Yes saves, and the window closes when the save has ended.
        m_script.answers.push_back(QMessageBox::Yes);
        QVERIFY(!m_window->close());
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 20000);
        QVERIFY(!m_window->document()->Modified);
        const std::vector<int16_t> saved = TestSignal::readWav16(m_env->path("close.wav"));
        const std::vector<int16_t> original = TestSignal::samples(2, kFrames);
        QCOMPARE(saved.size(), original.size());
        QCOMPARE(saved[100], int16_t(-original[100]));
    }

    // A save that the prompt asked for but that never started must not close the window at the
    // end of a later operation.
    void closeAfterSaveThatNeverStarted()
    {
        // WAV content under a name no writer serves.
        QVERIFY(openWindow(fixture("sound.aif")));
        m_window->show();
        m_window->document()->Modified = true; // as after any edit
        m_script.answers.push_back(QMessageBox::Yes);
        QVERIFY(!m_window->close());
        QCOMPARE(m_script.asked.last(), QString("Would you like to save changes?"));
        QVERIFY(!m_window->document()->Busy);
        QVERIFY(!m_window->view()->CloseAfterSave);
        // A later operation ends: the window stays.
        m_script.files.push_back({m_env->path("sound-copy.wav"), 1});
        QVERIFY(runAndWait(cmd()->saveasAction));
        QTest::qWait(50);
        QVERIFY(m_window->isVisible());
    }

    void insertSilence_data()
    {
        QTest::addColumn<int>("ms");
        QTest::addColumn<int>("frames"); // -1: no operation starts
        QTest::newRow("offered length") << 500 << 22050;
        QTest::newRow("zero still rewrites") << 0 << 0;
        QTest::newRow("negative refused") << -20 << -1;
    }
    void insertSilence()
    {
        QFETCH(int, ms);
        QFETCH(int, frames);
        QVERIFY(openWindow(fixture("silence.wav")));
        Twavefile *doc = m_window->document();
        m_script.filterValues.push_back(ms);
        QSignalSpy ready(doc, &Twavefile::OnReady);
        cmd()->silenceAction->trigger();
        QCOMPARE(m_window->filterform()->windowTitle(), QString("Silence Duration"));
        if (frames < 0) {
            QVERIFY(!doc->Busy);
            QVERIFY(!ready.wait(200));
            QCOMPARE(doc->Samples, uint32_t(kFrames));
            return;
        }
        QVERIFY(ready.wait(20000));
        QCOMPARE(doc->Samples, uint32_t(kFrames + frames));
        QVERIFY(cmd()->undoAction->isEnabled());
    }

    void timeFormatWithoutDocument()
    {
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        QCOMPARE(panel()->selstart->text(), QString("000:00.000"));
        cmd()->smplAction->trigger();
        QCOMPARE(m_window->Settings.selectiontype, 1);
        QVERIFY(!m_window->view()->TimeFormatMs);
        QCOMPARE(panel()->selstart->text(), QString("0"));
        QCOMPARE(panel()->selstop->text(), QString("0"));
        QCOMPARE(m_window->statusPanels()->panel(1), QString("Cursor Position: 0"));
        cmd()->msAction->trigger();
        QCOMPARE(m_window->Settings.selectiontype, 0);
        QCOMPARE(panel()->selstop->text(), QString("000:00.000"));
        QCOMPARE(m_window->statusPanels()->panel(1), QString("Cursor Position: 000:00.000"));
        // Without a document the box changes nothing.
        QTest::mouseClick(panel()->sel, Qt::LeftButton);
        QVERIFY(!m_window->view()->Selected);
        QVERIFY(m_script.asked.isEmpty());
    }

    void pasteFollowsClipboard()
    {
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        auto *wave = new QMimeData;
        wave->setData("CF_WAVE", QByteArray(44, '\0'));
        QGuiApplication::clipboard()->setMimeData(wave);
        QTRY_VERIFY(cmd()->pasteAction->isEnabled());
        QGuiApplication::clipboard()->setText("words");
        QTRY_VERIFY(!cmd()->pasteAction->isEnabled());
    }

    void dropOpensTheFirstFile()
    {
        const QString first = fixture("first.wav");
        const QString second = fixture("second.wav");
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        m_window->FormDropFiles({first, second});
        QVERIFY(ready.wait(20000));
        QCOMPARE(m_window->document()->SourceName, first);
    }

    void playSelectionToItsEnd()
    {
        QVERIFY(openWindow(fixture("play.wav")));
        if (!m_window->view()->Player)
            QSKIP("no audio output could be opened");
        cmd()->smplAction->trigger();
        typeSelection("0", "2205"); // 50 ms
        cmd()->playAction->trigger();
        QVERIFY(m_window->playback()->VizTimer.isActive());
        QVERIFY(!cmd()->playAction->isEnabled());
        QVERIFY(cmd()->stopAction->isEnabled());
        QVERIFY(!cmd()->fadeinAction->isEnabled());
        QCOMPARE(cmd()->stopAction->shortcut(), QKeySequence(Qt::Key_Space));
        // The end of the stream brings every command back to the stopped state.
        QTRY_VERIFY_WITH_TIMEOUT(cmd()->playAction->isEnabled(), 10000);
        QVERIFY(!m_window->playback()->VizTimer.isActive());
        QVERIFY(!cmd()->stopAction->isEnabled());
        QVERIFY(cmd()->fadeinAction->isEnabled());
        QCOMPARE(cmd()->playAction->shortcut(), QKeySequence(Qt::Key_Space));
        QCOMPARE(m_window->VUMeter1->Bar(0), 0);
        QVERIFY(m_window->view()->Position >= 2205 - 441);
    }

    void spacePlaysThenStops()
    {
        QVERIFY(openWindow(fixture("space.wav")));
        if (!m_window->view()->Player)
            QSKIP("no audio output could be opened");
        m_window->show();
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        m_window->view()->setFocus();
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        QVERIFY(m_window->playback()->PlaybackActive);
        QVERIFY(!cmd()->fadeoutAction->isEnabled());
        QTest::keyClick(m_window.get(), Qt::Key_Space);
        QVERIFY(!m_window->playback()->PlaybackActive);
        QVERIFY(cmd()->playAction->isEnabled());
        QVERIFY(cmd()->fadeoutAction->isEnabled());
    }

    void volumeBarMapsToPlayerVolume()
    {
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        if (!m_window->view()->Player)
            QSKIP("no audio output could be opened");
        QCOMPARE(m_window->view()->Player->Volume(), 800); // the stored default 200
        m_window->VolumeBar->setValue(0);
        QCOMPARE(m_window->view()->Player->Volume(), 1000);
        m_window->VolumeBar->setValue(1000);
        QCOMPARE(m_window->view()->Player->Volume(), 0);
        QCOMPARE(m_window->Settings.volume, 1000);
    }
};

QTEST_MAIN(TestTmainform)
#include "tst_Tmainform.moc"
