// The main window's interactions as desktop users expect them, each driven through the real
// window: its title, status panels, the selection rules, history states after a refused open,
// pasting, typed times, the wheel, effects on a selection, cancelling, the level meter and scale,
// the keys and menus, recent files and the window's place on the screen.
#include "AppTestEnvironment.h"
#include "app/CommandSet.h"
#include "app/FileCommands.h"
#include "app/Mainform.h"
#include "core/PlayGate.h"
#include "app/PlaybackControl.h"
#include "audio/Player.h"
#include "PromptScript.h"
#include "app/RecentFiles.h"
#include "document/Rewrite.h"
#include "app/SelectionPanel.h"
#include "app/StatusPanels.h"
#include "TestSignal.h"
#include "app/Tmpegsettings.h"
#include "app/TsettingsForm.h"
#include "view/VUMeter.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QThread>
#include <QToolBar>
#include <QWheelEvent>

namespace {

// Frames of the fixture: one second at 44100 Hz.
constexpr int kFrames = 44100;

} // namespace

class TestTmainformInteractions : public QObject {
    Q_OBJECT
private:
    // Made once in initTestCase and deleted in cleanupTestCase; init resets its settings before
    // each slot, so recent files or stored sizes from one slot do not reach the next.
    AppTestEnvironment *m_env = nullptr;
    // Scripted prompts: slots queue answers, file choices and filter values before a command runs,
    // and read asked afterwards to see which questions were put.
    PromptScript m_script;
    // Assigning a new window destroys the previous one; reset() in cleanup ends the last one.
    std::unique_ptr<Tmainform> m_window;

    // Writes a fresh 16-bit 44100 Hz WAV under the environment's folder and returns its path, or
    // an empty string when writing fails, so QVERIFY(openWindow(...)) fails on a bad fixture. The
    // old file is removed first so nothing from an earlier slot remains. By default it is stereo
    // with kFrames frames, one second; fixture("six.wav", 6, 4 * kFrames) gives four seconds of
    // six channels.
    QString fixture(const QString &name, int channels = 2, int frames = kFrames)
    {
        const QString file = m_env->path(name);
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, 44100, channels, TestSignal::samples(channels, frames)))
            return {};
        return file;
    }
    // Starts a window with the file as its command-line argument and waits up to 20 seconds for
    // OnReady, then also requires Ready. m_script is reset first so answers queued by an earlier
    // slot are not consumed. The spy exists only after the constructor returns, so an OnReady
    // emitted during construction would be missed and the wait would fail.
    bool openWindow(const QString &file)
    {
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }
    // The spy is made before start runs, so an OnReady emitted inside start is still counted.
    // Unlike openWindow it checks only that the signal came within 20 seconds, not Ready.
    bool waitReady(const std::function<void()> &start)
    {
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        start();
        return ready.wait(20000);
    }
    // Waits for activation, not just exposure; the key, focus and click tests below run after it.
    bool showWindow()
    {
        m_window->show();
        return QTest::qWaitForWindowActive(m_window.get());
    }
    TCommandSet *cmd() { return m_window->commands(); }
    TSelectionPanel *panel() { return m_window->selectionPanel(); }
    TWaveView *view() { return m_window->view(); }
    // The selection box, the view and the commands tell the same story.
    void verifySelectionAgrees(bool selected)
    {
        QCOMPARE(view()->Selected, selected);
        QCOMPARE(panel()->sel->isChecked(), selected);
        // The four selection commands must be enabled exactly when a selection exists; a Cut left
        // enabled after a delete fails here.
        for (QAction *action : {cmd()->cutAction, cmd()->copyAction, cmd()->deleteAction,
                                cmd()->saveselectedAction})
            QCOMPARE(action->isEnabled(), selected);
    }
    // Unticks the box without a click so that the real click ticks it and applies the typed range
    // the way a user would. The slots trigger smplAction first, and the paste test's 0 to 1000
    // giving 1000 pasted frames shows the values then count samples.
    void typeSelection(const QString &start, const QString &stop)
    {
        panel()->selstart->setText(start);
        panel()->selstop->setText(stop);
        panel()->sel->setChecked(false);
        QTest::mouseClick(panel()->sel, Qt::LeftButton);
    }
    // angle is the angle delta, where 120 is one notch, so QPoint(0, 360) is three notches; no
    // pixel delta is given. The local point is mapped through the view for the global position.
    void wheel(QPoint angle, Qt::KeyboardModifiers modifiers = {})
    {
        const QPointF at(100, 100);
        QWheelEvent event(at, view()->mapToGlobal(at), QPoint(), angle, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        // As the view leaves wheel events to the window.
        QCoreApplication::sendEvent(m_window.get(), &event);
    }

private slots:
    void initTestCase() { m_env = new AppTestEnvironment; }
    void init() { m_env->resetSettings(); }
    // Two No answers are queued before the window is destroyed, so up to two save questions raised
    // while it closes are declined and the fixtures are not written back.
    void cleanup()
    {
        if (m_window) {
            m_script.answers = {QMessageBox::No, QMessageBox::No};
            m_window.reset();
        }
    }
    void cleanupTestCase() { delete m_env; }

    // The second file's name replaces the first; dialogs keep their own captions; a change
    // shows the modified marker.
    void titleOfTheSecondFile()
    {
        QVERIFY(openWindow(fixture("first.wav")));
        // Kept to show later that opening a file never changes the application display name.
        const QString displayName = QGuiApplication::applicationDisplayName();
        QVERIFY(waitReady([&] { m_window->openfile(fixture("second.wav")); }));
        // [*] is where Qt shows the modified marker; it stays hidden until windowModified is set.
        QCOMPARE(m_window->windowTitle(), QString("second.wav[*] - Tarvelo"));
        QCOMPARE(QGuiApplication::applicationDisplayName(), displayName);
        QVERIFY(!QGuiApplication::applicationDisplayName().contains("first.wav"));
        // The settings dialog keeps its own caption instead of taking the file's.
        QCOMPARE(m_window->settingsForm()->windowTitle(), QString("Settings"));
        QVERIFY(!m_window->isWindowModified());
        // Invert changes the document, so the modified marker must appear.
        QVERIFY(waitReady([&] { cmd()->invertAction->trigger(); }));
        QVERIFY(m_window->isWindowModified());
        QVERIFY(waitReady([&] { cmd()->undoAction->trigger(); }));
        // Closing leaves the bare name.
        m_script.answers.push_back(QMessageBox::No);
        cmd()->closeAction->trigger();
        QCOMPARE(m_window->windowTitle(), QString("Tarvelo"));
        QVERIFY(!m_window->isWindowModified());
    }

    void statusTipsKeepThePanels()
    {
        QVERIFY(openWindow(fixture("tips.wav")));
        QVERIFY(showWindow());
        TStatusPanels *status = m_window->statusPanels();
        const QString format = status->panel(0);
        auto *toolBar = m_window->findChild<QToolBar *>("ToolBar1");
        QWidget *button = toolBar->widgetForAction(cmd()->openAction);
        // A status tip, as a hovered tool button sends, must neither become a status message nor
        // replace panel 0's text or hide it.
        QStatusTipEvent tip(cmd()->openAction->statusTip());
        QCoreApplication::sendEvent(button, &tip);
        QVERIFY(status->currentMessage().isEmpty());
        QCOMPARE(status->panel(0), format);
        QVERIFY(status->findChild<QLabel *>("panel0")->isVisible());
    }

    // Every source of a selection change updates the box and the commands at once.
    void selectionChangesReachBoxAndCommands_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("selected");
        QTest::newRow("cut") << "cut" << false;
        QTest::newRow("delete") << "delete" << false;
        QTest::newRow("open another file") << "open" << false;
        QTest::newRow("close") << "close" << false;
        QTest::newRow("invalid typed time keeps the drawn selection") << "invalid" << true;
        QTest::newRow("arrow key") << "arrow" << false;
        QTest::newRow("select all") << "all" << true;
    }
    void selectionChangesReachBoxAndCommands()
    {
        QFETCH(QString, change);
        QFETCH(bool, selected);
        QVERIFY(openWindow(fixture("state.wav")));
        // Sample units, so typeSelection's numbers are frames.
        cmd()->smplAction->trigger();
        typeSelection("100", "2000");
        verifySelectionAgrees(true);
        if (change == "cut" || change == "delete") {
            QVERIFY(waitReady([&] { (change == "cut" ? cmd()->cutAction : cmd()->deleteAction)->trigger(); }));
        } else if (change == "open") {
            QVERIFY(waitReady([&] { m_window->openfile(fixture("other.wav")); }));
        } else if (change == "close") {
            cmd()->closeAction->trigger();
        } else if (change == "invalid") {
            // "12a" cannot be read, so the click that would untick raises a prompt naming the text
            // and the drawn 100 to 2000 selection stays; the row expects true.
            panel()->selstart->setText("12a");
            QTest::mouseClick(panel()->sel, Qt::LeftButton);  // would untick
            QVERIFY(m_script.asked.last().contains("12a"));
        } else if (change == "arrow") {
            // The arrow key moves the cursor and drops the selection.
            QTest::keyClick(view(), Qt::Key_Right);
        } else if (change == "all") {
            // Deselect first, checked, so that select all is seen turning every part back on.
            cmd()->deselectallAction->trigger();
            verifySelectionAgrees(false);
            cmd()->selectallAction->trigger();
        }
        verifySelectionAgrees(selected);
    }

    // A refused open leaves Undo and Redo as they were; an open that goes ahead clears them.
    void refusedOpenKeepsHistoryStates()
    {
        const QString file = fixture("history.wav");
        QVERIFY(openWindow(file));
        // One undo step to watch through the refused opens.
        QVERIFY(waitReady([&] { cmd()->invertAction->trigger(); }));
        QVERIFY(cmd()->undoAction->isEnabled());
        // The same file again: refused.
        m_script.files.push_back({file, 1});
        cmd()->openAction->trigger();
        QCOMPARE(m_script.asked.last(), QString("This file already loaded"));
        QVERIFY(cmd()->undoAction->isEnabled());
        // Another file, but the save question is cancelled: refused too.
        m_script.files.push_back({fixture("next.wav"), 1});
        m_script.answers.push_back(QMessageBox::Cancel);
        cmd()->openAction->trigger();
        QCOMPARE(m_script.asked.last(), QString("Would you like to save changes?"));
        QVERIFY(cmd()->undoAction->isEnabled());
        // Not saved this time: the new file opens with no history.
        m_script.files.push_back({m_env->path("next.wav"), 1});
        m_script.answers.push_back(QMessageBox::No);
        QVERIFY(waitReady([&] { cmd()->openAction->trigger(); }));
        QVERIFY(!cmd()->undoAction->isEnabled());
        QVERIFY(!cmd()->redoAction->isEnabled());
    }

    void pasteSelectsThePastedAudio()
    {
        QVERIFY(openWindow(fixture("paste.wav")));
        cmd()->smplAction->trigger();
        typeSelection("0", "1000");
        QVERIFY(waitReady([&] { cmd()->copyAction->trigger(); }));
        // Polled because Paste may be enabled only after the copy's signal.
        QTRY_VERIFY(cmd()->pasteAction->isEnabled());
        view()->SetCursorPosition(5000);
        QVERIFY(waitReady([&] { cmd()->pasteAction->trigger(); }));
        // One second plus the 1000 pasted frames: 44100 + 1000 = 45100.
        QCOMPARE(m_window->document()->Samples, uint32_t(kFrames + 1000));
        // The pasted range from the cursor at 5000 is selected: 5000 to 6000.
        QCOMPARE(view()->SelStart, 5000u);
        QCOMPARE(view()->SelStop, 6000u);
        verifySelectionAgrees(true);
        QCOMPARE(panel()->selstop->text(), QString("6000"));
    }

    // Time fields are masked: typed digits overwrite, separators stay, blanks read as zeros,
    // and Enter applies the field.
    void typedTimes_data()
    {
        QTest::addColumn<QString>("keys");   // typed at the start of the begin field
        QTest::addColumn<bool>("cleared");   // the field emptied first
        QTest::addColumn<QString>("shown");
        QTest::addColumn<uint>("start");     // frames after Enter
        // Typed over the mask from position 0, the digits fill 000, skip ':', fill 00, skip '.',
        // fill 250, giving 0.25 s, 0.25 x 44100 = 11025 frames.
        QTest::newRow("digits overwrite") << "00000250" << false << "000:00.250" << 11025u;
        // Seven digits leave the last 0 as it was: 000:00.750, 0.75 x 44100 = 33075 frames.
        QTest::newRow("separators are skipped") << "0000075" << false << "000:00.750" << 33075u;
        // After clearing, five digits fill only minutes and seconds; the three blank thousandths
        // read as zeros, so the start is 0.
        QTest::newRow("blanks complete with zeros") << "00000" << true << "000:00.___" << 0u;
        // Blanks after the 5 are zeros: 0.500 s, 0.5 x 44100 = 22050 frames.
        QTest::newRow("partial seconds") << "000005" << true << "000:00.5__" << 22050u;
    }
    void typedTimes()
    {
        QFETCH(QString, keys);
        QFETCH(bool, cleared);
        QFETCH(QString, shown);
        QFETCH(uint, start);
        QVERIFY(openWindow(fixture("times.wav")));
        QVERIFY(showWindow());
        // The stop is one second, 44100 frames, which the check on SelStop expects.
        panel()->selstop->setText("000:01.000");
        QLineEdit *field = panel()->selstart;
        field->setFocus();
        if (cleared) {
            // Select all and Delete leave the mask's blanks, not an empty string.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
        }
        // Typing starts at the first digit position.
        field->setCursorPosition(0);
        QTest::keyClicks(field, keys);
        QCOMPARE(field->displayText(), shown);
        // Return applies the field without the box being clicked.
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(view()->Selected);
        QCOMPARE(view()->SelStart, start);
        QCOMPARE(view()->SelStop, uint32_t(kFrames));
        verifySelectionAgrees(true);
    }

    // Small wheel deltas add up to notches; Shift and horizontal wheels scroll.
    void wheelZoomsByNotches_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("zoomSteps");
        QTest::newRow("one notch") << QList<int>{120} << 1;
        // Eight deltas of 15 add up to 120, one notch.
        QTest::newRow("a touchpad flick of eight events") << QList<int>{15, 15, 15, 15, 15, 15, 15, 15} << 1;
        // Two deltas of 30 add up to 60, half a notch, so the view length must not change.
        QTest::newRow("less than a notch") << QList<int>{30, 30} << 0;
        QTest::newRow("two notches at once") << QList<int>{240} << 2;
    }
    void wheelZoomsByNotches()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(int, zoomSteps);
        QVERIFY(openWindow(fixture("wheel.wav")));
        // Each notch divides the view length by 1.5 and rounds; a view of 44100 frames becomes
        // 29400 after one notch and 19600 after two.
        uint32_t expected = view()->ViewLength;
        for (int i = 0; i < zoomSteps; ++i)
            expected = uint32_t(std::llround(expected / 1.5L));
        for (int delta : deltas)
            wheel(QPoint(0, delta));
        // One frame of slack for rounding.
        QVERIFY(qAbs(int(view()->ViewLength) - int(expected)) <= 1);
    }
    void wheelScrolls_data()
    {
        QTest::addColumn<QPoint>("angle");
        QTest::addColumn<bool>("shift");
        QTest::newRow("shift and wheel") << QPoint(0, -120) << true;
        QTest::newRow("horizontal wheel") << QPoint(-120, 0) << false;
    }
    void wheelScrolls()
    {
        QFETCH(QPoint, angle);
        QFETCH(bool, shift);
        QVERIFY(openWindow(fixture("scroll.wav")));
        QVERIFY(showWindow());
        // Three notches in, so part of the file lies outside the view and there is room to scroll.
        wheel(QPoint(0, 360));  // zoomed in three notches
        const uint32_t length = view()->ViewLength;
        // Polled because the scroll bar may be enabled only after the zoom is laid out.
        QTRY_VERIFY(m_window->Scroll->isEnabled());
        wheel(angle, shift ? Qt::ShiftModifier : Qt::NoModifier);
        // A scroll moves the start past 0 while the unchanged length shows it did not zoom.
        QVERIFY(view()->ViewStart > 0);
        QCOMPARE(view()->ViewLength, length);
    }

    // With a selection, Normalize, Reverse and Invert change only the selection.
    void effectsOnTheSelection_data()
    {
        QTest::addColumn<QString>("effect");
        QTest::newRow("reverse") << "reverse";
        QTest::newRow("invert") << "invert";
        QTest::newRow("normalize") << "normalize";
    }
    void effectsOnTheSelection()
    {
        QFETCH(QString, effect);
        const QString file = fixture("effect.wav");
        QVERIFY(openWindow(file));
        cmd()->smplAction->trigger();
        // Frames 1000 to 2000 of a stereo file are interleaved samples 2000 to 3999, the range
        // checked below.
        typeSelection("1000", "2000");
        QAction *action = effect == "reverse"  ? cmd()->reverseAction
                          : effect == "invert" ? cmd()->invertAction
                                               : cmd()->normalizationAction;
        // A value of 100 is queued in case the effect asks for one.
        m_script.filterValues.push_back(100);
        QVERIFY(waitReady([&] { action->trigger(); }));
        const QString out = m_env->path("effect-out.wav");
        // The whole range is saved to compare every sample.
        QVERIFY(waitReady([&] { m_window->document()->SaveRange(out, 0, kFrames); }));
        // Regenerated with the fixture's arguments; the comparison takes these as the file's
        // original samples.
        const std::vector<int16_t> before = TestSignal::samples(2, kFrames);
        const std::vector<int16_t> after = TestSignal::readWav16(out);
        QCOMPARE(after.size(), before.size());
        for (size_t i = 0; i < before.size(); ++i) {
            const bool inside = i >= 2000 && i < 4000;
            if (!inside)
                QCOMPARE(after[i], before[i]);
        }
        // Inside the selection the effect must have changed at least one sample.
        QVERIFY(!std::equal(after.begin() + 2000, after.begin() + 4000, before.begin() + 2000));
    }

    // The progress row with its Cancel button shows as soon as an operation runs; Cancel (and
    // Esc) stop it, held at the play gate or while the new state is being written, and the
    // document, its history and the title stay as they were. A cancel is no error: the status
    // bar says so, no message box.
    void cancelAnOperation_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::addColumn<bool>("whileWriting");
        QTest::addColumn<bool>("withRedo");
        QTest::newRow("Cancel button at the play gate") << false << false << false;
        QTest::newRow("Esc key at the play gate") << true << false << false;
        QTest::newRow("Cancel button while writing") << false << true << false;
        QTest::newRow("Esc key while writing, a redo step kept") << true << true << true;
    }
    void cancelAnOperation()
    {
        QFETCH(bool, escape);
        QFETCH(bool, whileWriting);
        QFETCH(bool, withRedo);
        QVERIFY(openWindow(fixture("cancel.wav")));
        QVERIFY(showWindow());
        Twavefile *doc = m_window->document();
        // An undone invert leaves a redo step whose stored files must survive the cancel, checked
        // at the end.
        if (withRedo) {
            QVERIFY(waitReady([&] { cmd()->invertAction->trigger(); }));
            QVERIFY(waitReady([&] { cmd()->undoAction->trigger(); }));
            QVERIFY(cmd()->redoAction->isEnabled());
        }
        // Everything the cancel must leave as it was, taken before the operation starts.
        const QString store = doc->StoreName;
        const bool modified = doc->Modified;
        const QString title = m_window->windowTitle();
        const bool windowModified = m_window->isWindowModified();
        const QStringList undo = doc->UndoStack.Names();
        const QStringList redo = doc->RedoStack.Names();
        const bool undoEnabled = cmd()->undoAction->isEnabled();
        const bool redoEnabled = cmd()->redoAction->isEnabled();

        // A playing instance holds the operation back at the play gate; or the rewrite waits,
        // its new store made, until the user cancels.
        TPlayGate player;
        std::atomic<bool> writing{false};
        if (whileWriting) {
            // The hook runs once the rewrite has begun, sets writing, then waits until the cancel
            // is requested or 20 seconds pass. writing is atomic since the hook sets it while the
            // test polls it.
            Rewrite::AfterBegin = [&writing](Twavefile &d) {
                writing = true;
                QDeadlineTimer deadline(20000);
                while (!d.CancelRequested && !deadline.hasExpired())
                    QThread::msleep(1);
            };
        } else {
            // Without whileWriting the gate holds the operation, as the comment above says; Set
            // after the wait releases it.
            player.Reset();
        }
        // Clears the static hook even when a QVERIFY returns early, so later slots are not held.
        const auto unhook = qScopeGuard([] { Rewrite::AfterBegin = nullptr; });
        cmd()->smplAction->trigger();
        // 0 to 40000 frames, most of the one-second file.
        typeSelection("0", "40000");
        // Cleared so only prompts raised by the cancel are counted.
        m_script.asked.clear();
        QSignalSpy ready(doc, &Twavefile::OnReady);
        cmd()->fadeinAction->trigger();
        // Busy right after the trigger, so the cancel below meets a running operation.
        QVERIFY(doc->Busy);
        QTRY_VERIFY(m_window->ProgressBar->isVisible());
        QVERIFY(m_window->CancelButton->isVisible());
        if (whileWriting)
            QTRY_VERIFY(writing);
        if (escape)
            QTest::keyClick(m_window.get(), Qt::Key_Escape);
        else
            QTest::mouseClick(m_window->CancelButton, Qt::LeftButton);
        // OnReady still comes for a cancelled operation.
        QVERIFY(ready.wait(20000));
        player.Set();
        QVERIFY(!doc->Busy);
        QCOMPARE(doc->StoreName, store);
        QCOMPARE(doc->Modified, modified);
        QCOMPARE(doc->UndoStack.Names(), undo);
        QCOMPARE(doc->RedoStack.Names(), redo);
        QCOMPARE(cmd()->undoAction->isEnabled(), undoEnabled);
        QCOMPARE(cmd()->redoAction->isEnabled(), redoEnabled);
        QCOMPARE(m_window->windowTitle(), title);
        QCOMPARE(m_window->isWindowModified(), windowModified);
        QVERIFY(!m_window->CancelButton->isVisible());
        QVERIFY(m_window->ProgressBar->isHidden());
        // A message box queued by the cancel would be shown now and recorded in asked.
        QCoreApplication::processEvents();  // a queued message box would come now
        QCOMPARE(m_script.asked, QStringList());
        QCOMPARE(m_window->statusBar()->currentMessage(), QString("Operation cancelled by user"));
        for (const QString &name : redo)
            QVERIFY(QFile::exists(name));
    }

    void saveAsProposesTheCurrentName()
    {
        const QString file = fixture("proposed.wav");
        QVERIFY(openWindow(file));
        QString proposed = "none";
        TPrompts &prompts = m_window->prompts();
        // Records the proposed name and returns false; the test checks only the proposal.
        prompts.AskFileName = [&](TFileDialogRequest &request) {
            proposed = request.FileName;
            return false;
        };
        cmd()->saveasAction->trigger();
        QCOMPARE(proposed, file);
    }

    // The VBR default gives the quality the dialog shows; an MP3 source proposes its own mode
    // and bitrate.
    void mp3DialogDefaults()
    {
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        Tmpegsettings *dialog = m_window->mpegsettings();
        // Opens the dialog's state for 44100 Hz before reading any settings.
        dialog->FormActivate(44100);
        // Index 1 is VBR: mode 1, quality 2, maximum 320.
        dialog->vbrmode->setCurrentIndex(1);
        const TMP3Settings vbr = dialog->Settings(44100);
        QCOMPARE(vbr.Mode, 1);
        QCOMPARE(vbr.Quality, 2);
        QCOMPARE(vbr.MaxBitrate, 320);
        QCOMPARE(dialog->qualityValue->text(), QString("2"));
        QVERIFY(!dialog->bitrate->isVisibleTo(dialog));  // no bitrate shown that is not used
        // Index 0 is constant bitrate, 128 by default.
        dialog->vbrmode->setCurrentIndex(0);
        QCOMPARE(dialog->Settings(44100).Bitrate, 128);
        // Skipped only after the checks that need no encoder.
        if (!TestSignal::haveTool("lame"))
            QSKIP("lame is needed to make an MP3 source");
        const QString wav = fixture("source.wav");
        const QString mp3 = m_env->path("source.mp3");
        QVERIFY(TestSignal::runTool("lame", {"--quiet", "-b", "192", wav, mp3}));
        QVERIFY(waitReady([&] { m_window->openfile(mp3); }));
        // An MP3 made at 192 kbps sets the dialog to constant bitrate at 192.
        QCOMPARE(dialog->vbrmode->currentIndex(), 0);
        QCOMPARE(dialog->Settings(44100).Bitrate, 192);
    }

    // The meter shows what is heard: nothing at the silent end of the volume bar, and every
    // channel of a six-channel file at the loud end.
    void meterFollowsVolumeOnEveryChannel()
    {
        QVERIFY(openWindow(fixture("six.wav", 6, 4 * kFrames)));
        // Without an audio output there is nothing to meter.
        if (!view()->Player)
            QSKIP("no audio output could be opened");
        QVERIFY(showWindow());
        TVUMeter *meter = m_window->VUMeter1;
        // The bar runs backwards: 1000 is silent, 0 loudest.
        m_window->VolumeBar->setValue(1000);  // silent
        cmd()->playAction->trigger();
        // Long enough for levels to show if any got through.
        QTest::qWait(400);
        for (int c = 0; c < 6; ++c)
            QCOMPARE(meter->Level(c), 0);
        cmd()->stopAction->trigger();
        m_window->VolumeBar->setValue(0);  // loudest
        cmd()->playAction->trigger();
        // Every one of the six channels must show a level within three seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (int c = 0; c < 6; ++c)
                    if (meter->Level(c) == 0)
                        return false;
                return true;
            }(),
            3000);
        QCOMPARE(meter->ChannelCount(), 6);
        cmd()->stopAction->trigger();
    }

    // The scale labels fit the margin and never overlap, also with six lanes.
    void scaleLabelsFit_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("height");
        QTest::newRow("stereo") << 2 << 600;
        QTest::newRow("six lanes") << 6 << 600;
        QTest::newRow("six lanes, small window") << 6 << 360;
    }
    void scaleLabelsFit()
    {
        QFETCH(int, channels);
        QFETCH(int, height);
        QVERIFY(openWindow(fixture("lanes.wav", channels)));
        m_window->resize(800, height);
        QVERIFY(showWindow());
        view()->Repaint();
        const std::vector<QRect> &labels = view()->ScaleLabels();
        QVERIFY(!labels.empty());
        QFont font;
        for (size_t i = 0; i < labels.size(); ++i) {
            // Each label lies in the margin between the wave's width and the view's right edge.
            QVERIFY(labels[i].right() < view()->width());
            QVERIFY(labels[i].left() >= view()->WaveWidth());
            // Only neighbours are compared, so the labels are taken in their drawn order.
            if (i > 0)
                QVERIFY2(!labels[i].intersects(labels[i - 1]), qPrintable(QString::number(i)));
        }
        // "-90db" fits in what the margin leaves of the label's box.
        QVERIFY(labels.front().width() >= 5);
    }

    void shortcuts_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("action");
        QTest::newRow("quit") << "Ctrl+Q" << "exitAction";
        QTest::newRow("close window key") << "Alt+F4" << "exitAction";
        QTest::newRow("zoom in") << "Ctrl++" << "zoominAction";
        QTest::newRow("zoom in, unshifted") << "Ctrl+=" << "zoominAction";
        QTest::newRow("zoom out") << "Ctrl+-" << "zoomoutAction";
        QTest::newRow("zoom whole") << "Ctrl+0" << "zoomfullAction";
        QTest::newRow("redo") << "Ctrl+Shift+Z" << "redoAction";
        QTest::newRow("redo, second key") << "Ctrl+Y" << "redoAction";
        QTest::newRow("undo") << "Ctrl+Z" << "undoAction";
        QTest::newRow("open") << "Ctrl+O" << "openAction";
    }
    void shortcuts()
    {
        QFETCH(QString, keys);
        QFETCH(QString, action);
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        const QKeySequence sequence(keys);
        QStringList owners;
        // Every action bound to the sequence is collected; exactly one owner matters because Qt
        // fires neither action on an ambiguous shortcut.
        for (QAction *a : m_window->findChildren<QAction *>())
            if (a->shortcuts().contains(sequence))
                owners << a->objectName();
        QCOMPARE(owners, QStringList{action});
    }

    // The keys reach their commands through the shown window.
    void shortcutKeysWork()
    {
        QVERIFY(openWindow(fixture("keys.wav")));
        QVERIFY(showWindow());
        const uint32_t whole = view()->ViewLength;
        // Ctrl with Plus zooms in; Ctrl+0 must bring back the whole view.
        QTest::keyClick(m_window.get(), Qt::Key_Plus, Qt::ControlModifier);
        QVERIFY(view()->ViewLength < whole);
        QTest::keyClick(m_window.get(), Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(view()->ViewLength, whole);
        QVERIFY(waitReady([&] { cmd()->invertAction->trigger(); }));
        // Ctrl+Z undoes the invert, leaving one redo step; Ctrl+Y redoes it and empties redo.
        QVERIFY(waitReady([&] { QTest::keyClick(m_window.get(), Qt::Key_Z, Qt::ControlModifier); }));
        QVERIFY(cmd()->redoAction->isEnabled());
        QVERIFY(waitReady([&] { QTest::keyClick(m_window.get(), Qt::Key_Y, Qt::ControlModifier); }));
        QVERIFY(!cmd()->redoAction->isEnabled());
    }

    void menusHaveMnemonics()
    {
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        QStringList titles;
        for (QAction *menu : m_window->menuBar()->actions())
            titles << menu->text();
        // Order and mnemonics are compared exactly, so a new or renamed menu changes this list.
        QCOMPARE(titles, (QStringList{"&File", "&View", "&Edit", "&Markers", "&Operations", "T&ransport", "&Tools", "&Help"}));
    }

    // Ten recent files kept, newest first; a missing one is removed with a message.
    void openRecent()
    {
        const QString gone = fixture("gone.wav");
        QVERIFY(openWindow(fixture("recent1.wav")));
        // The newly opened file goes to the front, making two entries.
        QVERIFY(waitReady([&] { m_window->openfile(gone); }));
        QCOMPARE(m_window->Settings.recent.first(), gone);
        QCOMPARE(m_window->Settings.recent.size(), 2);
        QMenu *menu = cmd()->recentMenu;
        QCOMPARE(menu->actions().size(), 2);
        // The number gives the entry its Alt mnemonic.
        QCOMPARE(menu->actions().first()->text(), QString("&1 gone.wav"));
        // Twelve more additions show the list stops at MaxEntries.
        for (int i = 0; i < 12; ++i)
            m_window->recentFiles()->add(m_env->path(QString("many%1.wav").arg(i)));
        QCOMPARE(m_window->Settings.recent.size(), TRecentFiles::MaxEntries);
        // Added again, gone moves to the front; opening recent1 then puts recent1 first, so gone
        // is the second action.
        m_window->recentFiles()->add(gone);
        QVERIFY(waitReady([&] { m_window->openfile(m_env->path("recent1.wav")); }));
        // Removed only now, so the entry exists but its file does not.
        QFile::remove(gone);
        QAction *entry = menu->actions().at(1);
        QCOMPARE(entry->data().toString(), gone);
        // The missing file is named in a message and dropped, and the open document stays recent1.
        entry->trigger();
        QVERIFY(m_script.asked.last().contains("gone.wav"));
        QVERIFY(!m_window->Settings.recent.contains(gone));
        QCOMPARE(m_window->document()->SourceName, m_env->path("recent1.wav"));
    }

    // The window lands on a screen: the first start fits the work area, no stored place is
    // used (Wayland gives none), the stored size and the maximised state come back.
    void windowPlacement_data()
    {
        QTest::addColumn<QPoint>("storedPos");
        QTest::addColumn<QSize>("storedSize");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("first start") << QPoint(-1, -1) << QSize(-1, -1) << false;
        QTest::newRow("place on no screen") << QPoint(20000, 15000) << QSize(600, 400) << false;
        QTest::newRow("too large") << QPoint(0, 0) << QSize(5000, 4000) << false;
        QTest::newRow("maximised") << QPoint(10, 10) << QSize(600, 400) << true;
        QTest::newRow("place on a screen") << QPoint(7, 9) << QSize(600, 400) << false;
    }
    void windowPlacement()
    {
        QFETCH(QPoint, storedPos);
        QFETCH(QSize, storedSize);
        QFETCH(bool, maximized);
        {
            // The settings are written in a scope so QSettings is destroyed and its values stored
            // before the window reads them.
            QSettings store("Velmoria", "Tarvelo");
            store.beginGroup("Settings");
            store.setValue("posx", storedPos.x());
            store.setValue("posy", storedPos.y());
            store.setValue("width", storedSize.width());
            store.setValue("height", storedSize.height());
            store.setValue("maximized", maximized ? 1 : 0);
        }
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(area.contains(QRect(m_window->pos(), m_window->size())),
                 qPrintable(QString("%1,%2 %3x%4").arg(m_window->x()).arg(m_window->y())
                                .arg(m_window->width()).arg(m_window->height())));
        QCOMPARE(m_window->isMaximized() || m_window->windowState().testFlag(Qt::WindowMaximized),
                 maximized);
        // A stored size comes back only when it fits the area; 5000x4000 does not, so that row
        // skips this check.
        if (storedSize.width() > 0 && QSize(storedSize).boundedTo(area.size()) == storedSize)
            QCOMPARE(m_window->size(), storedSize);
        // Any window that is not maximised is centred in the area, so the stored 7,9 and
        // 20000,15000 places are both ignored.
        if (!maximized) {
            QRect centred(QPoint(), m_window->size());
            centred.moveCenter(area.center());
            QCOMPARE(m_window->pos(), centred.topLeft());
        }
        // Destroying the window stores its settings, and the maximised state must read back as it
        // was stored.
        m_window.reset();
        config saved;
        LoadSettings(saved);
        QCOMPARE(saved.maximized, maximized);
    }
};

QTEST_MAIN(TestTmainformInteractions)
#include "tst_TmainformInteractions.moc"
