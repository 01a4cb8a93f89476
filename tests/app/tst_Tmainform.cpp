// The main window driven as a user would: command line, status panels, selection box, edits with
// their command states, effects, saving with the name rules, closing with unsaved changes and
// playback. Every question is answered through the window's prompt hooks.
#include "AppTestEnvironment.h"
#include "app/CommandSet.h"
#include "app/Config.h"
#include "app/ExportRegionsForm.h"
#include "app/FileCommands.h"
#include "app/FilterForm.h"
#include "document/HistoryDeleter.h"
#include "app/Mainform.h"
#include "app/PlaybackControl.h"
#include "audio/Player.h"
#include "PromptScript.h"
#include "app/SelectionPanel.h"
#include "app/StatusPanels.h"
#include "app/TColorBox.h"
#include "TestSignal.h"
#include "app/TsettingsForm.h"
#include "core/PlayGate.h"
#include "app/SaveDepthForm.h"
#include "view/VUMeter.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QTest>
#include <cmath>
#include <deque>
#include <optional>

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
    // The commands that replace or close the document, as rows of a table.
    static void fileCommandRows()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("open") << "open";
        QTest::newRow("drop") << "drop";
        QTest::newRow("close") << "close";
    }
    // Runs one of them; open and drop name `other`.
    void runFileCommand(const QString &command, const QString &other)
    {
        m_script.files.push_back({other, 1});
        if (command == "open")
            cmd()->openAction->trigger();
        else if (command == "drop")
            m_window->FormDropFiles({other});
        else
            cmd()->closeAction->trigger();
    }
    // A canonical 24-bit PCM WAV of the documented signal, each 16-bit sample v stored as
    // v * 256, so a save at 16 bits gives v back within the dither's one step.
    QString fixture24(const QString &name)
    {
        const QString file = m_env->path(name);
        const std::vector<int16_t> samples = TestSignal::samples(2, kFrames);
        const auto le = [](QByteArray &out, uint32_t value, int bytes) {
            for (int i = 0; i < bytes; ++i)
                out.append(char((value >> (8 * i)) & 0xFF));
        };
        const uint32_t dataBytes = uint32_t(samples.size() * 3);
        QByteArray bytes("RIFF");
        le(bytes, 36 + dataBytes, 4);
        bytes.append("WAVEfmt ");
        le(bytes, 16, 4);
        le(bytes, 1, 2);         // PCM
        le(bytes, 2, 2);         // channels
        le(bytes, 44100, 4);     // rate
        le(bytes, 44100 * 6, 4); // bytes per second
        le(bytes, 6, 2);         // block align
        le(bytes, 24, 2);        // bits
        bytes.append("data");
        le(bytes, dataBytes, 4);
        for (const int16_t v : samples)
            le(bytes, uint32_t(int32_t(v) * 256), 3);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            return {};
        return file;
    }
    // Answers the next sample format dialog the window shows: Depth chosen and OK, or Cancel
    // when Depth is empty. Offered gets the list's texts.
    void answerDepthDialog(std::optional<TSampleDepth> depth, QStringList *offered)
    {
        auto *poll = new QTimer(m_window.get());
        poll->setInterval(10);
        connect(poll, &QTimer::timeout, poll, [poll, depth, offered] {
            auto *form = qobject_cast<TSaveDepthForm *>(QApplication::activeModalWidget());
            if (!form)
                return;
            poll->stop();
            poll->deleteLater();
            for (int i = 0; i < form->DepthBox->count(); ++i)
                *offered << form->DepthBox->itemText(i);
            if (!depth) {
                QTest::mouseClick(form->cancelButton, Qt::LeftButton);
                return;
            }
            form->Select(*depth);
            QTest::mouseClick(form->okButton, Qt::LeftButton);
        });
        poll->start();
    }
    TSelectionPanel *panel() { return m_window->selectionPanel(); }
    void typeSelection(const QString &start, const QString &stop, bool selected = true)
    {
        panel()->selstart->setText(start);
        panel()->selstop->setText(stop);
        panel()->sel->setChecked(!selected);
        QTest::mouseClick(panel()->sel, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        m_env = new AppTestEnvironment;
        // A play gate of our own: holding it keeps only this test's operations waiting.
        const QString run = m_env->path("run");
        QVERIFY(QDir().mkpath(run));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    }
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

    // File > Export Regions: the dialog proposes the document's folder, says what is written,
    // and the regions come out as files named by the pattern in the chosen format.
    void exportRegions()
    {
        QVERIFY(openWindow(fixture("regions.wav")));
        Twavefile *doc = m_window->document();
        TMarkerList markers;
        markers.Add({0, 4410, QStringLiteral("First")});
        markers.Add({4410, 8820, QStringLiteral("Second")});
        QVERIFY(doc->SetMarkers(markers));
        const QString folder = m_env->path("regions");
        QVERIFY(QDir().mkpath(folder));
        QString proposed;
        QString note;
        m_window->fileCommands()->RunExportForm = [&](TExportRegionsForm &Form) {
            proposed = Form.FolderEdit->text();
            note = Form.NoteLabel->text();
            Form.FolderEdit->setText(folder);
            Form.PatternEdit->setText(QStringLiteral("{source} {n} {name}"));
            Form.FormatBox->setCurrentIndex(Form.FormatBox->findData(QStringLiteral("flac")));
            return true;
        };
        QVERIFY(runAndWait(cmd()->exportregionsAction));
        QCOMPARE(proposed, QFileInfo(m_env->path("regions.wav")).absolutePath());
        QCOMPARE(note, QStringLiteral("2 regions are written, each as a file of its own."));
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{"regions 01 First.flac", "regions 02 Second.flac"}));

        // The next export proposes the folder, pattern and format chosen last.
        QString pattern, format;
        m_window->fileCommands()->RunExportForm = [&](TExportRegionsForm &Form) {
            proposed = Form.FolderEdit->text();
            pattern = Form.PatternEdit->text();
            format = Form.FormatBox->currentData().toString();
            return false;
        };
        cmd()->exportregionsAction->trigger();
        QCOMPARE(proposed, folder);
        QCOMPARE(pattern, QStringLiteral("{source} {n} {name}"));
        QCOMPARE(format, QStringLiteral("flac"));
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

    // Save As of a 24-bit document asks the file's sample format in the window's own dialog,
    // the document's depth proposed: 16 bits chosen writes a 16-bit file; Cancel writes nothing.
    void saveAsAsksTheSampleDepth_data()
    {
        QTest::addColumn<bool>("answered");
        QTest::newRow("16 bits chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void saveAsAsksTheSampleDepth()
    {
        QFETCH(bool, answered);
        const QString source = fixture24("deep.wav");
        QVERIFY(!source.isEmpty());
        QVERIFY(openWindow(source));
        Twavefile *doc = m_window->document();
        const QString target = m_env->path("copy16.wav");
        QFile::remove(target);
        QStringList offered;
        answerDepthDialog(answered ? std::optional(TSampleDepth::Int16) : std::nullopt, &offered);
        m_script.files.push_back({target, 1});
        QSignalSpy ready(doc, &Twavefile::OnReady);
        cmd()->saveasAction->trigger();
        QVERIFY(!offered.isEmpty());
        QVERIFY2(offered.contains("24-bit (as the document)"), qPrintable(offered.join(", ")));
        if (!answered) {
            QVERIFY(!doc->Busy);
            QVERIFY(!QFile::exists(target));
            QCOMPARE(doc->SourceName, source);
            return;
        }
        QVERIFY(ready.wait(20000));
        QCOMPARE(doc->SourceName, target);
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QByteArray header = written.read(44);
        QCOMPARE(header.mid(34, 2), QByteArray("\x10\x00", 2));  // 16 bits per sample
        const std::vector<int16_t> expected = TestSignal::samples(2, kFrames);
        const std::vector<int16_t> samples = TestSignal::readWav16(target);
        QCOMPARE(samples.size(), expected.size());
        for (size_t i = 0; i < samples.size(); ++i)
            QVERIFY2(std::abs(samples[i] - expected[i]) <= 1, qPrintable(QString::number(i)));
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
        QTest::newRow("flac is known") << "/a/take.flac" << ".wav" << "/a/take.flac";
        QTest::newRow("flac type appended") << "/a/take.oga" << ".flac" << "/a/take.oga.flac";
        QTest::newRow("opus is known") << "/a/take.opus" << ".wav" << "/a/take.opus";
        QTest::newRow("ogg is known") << "/a/take.ogg" << ".mp3" << "/a/take.ogg";
    }
    void saveAsTarget()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, defaultExt);
        QFETCH(QString, target);
        QCOMPARE(TFileCommands::SaveAsTarget(chosen, defaultExt), target);
    }

    // Open's filters: every audio pattern first, then one filter per format, "All files" last.
    void openFilterOffersEveryCommonFormat()
    {
        const QStringList parts = TFileCommands::OpenFilter().split(QLatin1Char('|'));
        QCOMPARE(parts.size() % 2, 0);
        QCOMPARE(parts.first(), QString("All audio files"));
        const QStringList all = parts[1].split(QLatin1Char(';'));
        for (const char *pattern : {"*.mp3", "*.wav", "*.wma", "*.aif", "*.aiff", "*.flac", "*.ogg",
                                    "*.opus", "*.m4a", "*.aac", "*.wv"})
            QVERIFY2(all.contains(QLatin1String(pattern)), pattern);
        QCOMPARE(parts[2], QString("MP3"));
        QCOMPARE(parts[3], QString("*.mp3"));
        QVERIFY(parts.contains(QString("FLAC")));
        QCOMPARE(parts[parts.indexOf(QString("AIFF")) + 1], QString("*.aiff;*.aif;*.aifc"));
        QCOMPARE(parts.mid(parts.size() - 2), QStringList({"All files", "*"}));
    }

    void saveSelectedTarget_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<int>("filterIndex");
        QTest::addColumn<QString>("target");
        QTest::newRow("typed mp3 with the wav type") << "/a/part.mp3" << 1 << "/a/part.mp3";
        QTest::newRow("aiff type") << "/a/part" << 3 << "/a/part.aiff";
        QTest::newRow("typed wav with the mp3 type") << "/a.b/part.x.wav" << 2 << "/a.b/part.x.wav";
        QTest::newRow("unknown extension gets the type's") << "/a/part.oga" << 1 << "/a/part.oga.wav";
        QTest::newRow("flac type") << "/a/part" << 4 << "/a/part.flac";
        QTest::newRow("opus type") << "/a/part" << 5 << "/a/part.opus";
        QTest::newRow("ogg vorbis type") << "/a/part.x" << 6 << "/a/part.x.ogg";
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
        // WAV content under a name no writer serves; the Save As offered instead is cancelled.
        QVERIFY(openWindow(fixture("sound.wma")));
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

    // A history file that cannot be reopened ends in the usual message; the document stays on
    // its state and the program goes on.
    void failedUndoOrRedoShowsMessage_data()
    {
        QTest::addColumn<bool>("redo");
        QTest::newRow("undo") << false;
        QTest::newRow("redo") << true;
    }
    void failedUndoOrRedoShowsMessage()
    {
        QFETCH(bool, redo);
        QVERIFY(openWindow(fixture("history.wav")));
        Twavefile *doc = m_window->document();
        QVERIFY(runAndWait(cmd()->invertAction));
        if (redo)
            QVERIFY(runAndWait(cmd()->undoAction));
        const QString current = doc->StoreName;
        const TStack &stack = redo ? doc->RedoStack : doc->UndoStack;
        QVERIFY(QFile::remove(stack.Names().first())); // deleted outside the program
        (redo ? cmd()->redoAction : cmd()->undoAction)->trigger();
        QVERIFY2(m_script.asked.last().startsWith("Operation failed: System error"),
                 qPrintable(m_script.asked.last()));
        QVERIFY(!doc->Busy);
        QVERIFY(doc->Ready);
        QCOMPARE(doc->StoreName, current);
        QCOMPARE(doc->Samples, uint32_t(kFrames));
        QVERIFY((redo ? cmd()->redoAction : cmd()->undoAction)->isEnabled());
    }

    // While an operation runs (Progress still 0: it waits for the play gate) closing the window
    // waits; the unsaved state is asked about once the operation has ended.
    void closeWhileBusyKeepsEdits()
    {
        QVERIFY(openWindow(fixture("busy.wav")));
        m_window->show();
        Twavefile *doc = m_window->document();
        QVERIFY(runAndWait(cmd()->invertAction));
        QSignalSpy ready(doc, &Twavefile::OnReady);
        doc->PlayGate->Reset();
        cmd()->reverseAction->trigger();
        QVERIFY(doc->Busy);
        QCOMPARE(doc->Progress.load(), 0);
        QVERIFY(!m_window->close());
        QCOMPARE(m_script.asked.last(), QString("Please wait. Operation in progress..."));
        QVERIFY(m_window->isVisible());
        doc->PlayGate->Set();
        QVERIFY(ready.wait(20000));
        QVERIFY(doc->Modified);
        m_script.answers.push_back(QMessageBox::Cancel);
        QVERIFY(!m_window->close());
        QCOMPARE(m_script.asked.last(), QString("Would you like to save changes?"));
        QVERIFY(doc->Ready);
    }

    // Open, a drop and Close while an operation runs are refused with the reason; the caption,
    // the status bar and the history commands stay as they are.
    void commandsWhileBusyChangeNothing_data() { fileCommandRows(); }
    void commandsWhileBusyChangeNothing()
    {
        QFETCH(QString, command);
        const QString other = fixture("other.wav");
        QVERIFY(openWindow(fixture("stays.wav")));
        Twavefile *doc = m_window->document();
        QVERIFY(runAndWait(cmd()->invertAction));
        const QString title = m_window->windowTitle();
        const QString format = m_window->statusPanels()->panel(0);
        QSignalSpy ready(doc, &Twavefile::OnReady);
        doc->PlayGate->Reset();
        cmd()->reverseAction->trigger();
        QVERIFY(doc->Busy);
        runFileCommand(command, other);
        QCOMPARE(m_script.asked.last(), QString("Please wait. Operation in progress..."));
        QCOMPARE(m_window->windowTitle(), title);
        QCOMPARE(m_window->statusPanels()->panel(0), format);
        QVERIFY(cmd()->undoAction->isEnabled());
        doc->PlayGate->Set();
        QVERIFY(ready.wait(20000));
        QCOMPARE(doc->SourceName, m_env->path("stays.wav"));
        QVERIFY(doc->Ready);
        QCOMPARE(m_window->windowTitle(), title);
    }

    // Saving a selection does not save the document: closing still asks.
    void saveSelectedKeepsModified()
    {
        QVERIFY(openWindow(fixture("part.wav")));
        m_window->show();
        QVERIFY(runAndWait(cmd()->invertAction));
        cmd()->smplAction->trigger();
        typeSelection("0", "1000");
        m_script.files.push_back({m_env->path("part-out.wav"), 1});
        QVERIFY(runAndWait(cmd()->saveselectedAction));
        QVERIFY(QFile::exists(m_env->path("part-out.wav")));
        QVERIFY(m_window->document()->Modified);
        m_script.answers.push_back(QMessageBox::Cancel);
        QVERIFY(!m_window->close());
        QCOMPARE(m_script.asked.last(), QString("Would you like to save changes?"));
    }

    // Yes at the prompt raised by Open, a drop or Close saves, then does what was asked; the
    // program goes on.
    void yesAtPromptGoesOn_data() { fileCommandRows(); }
    void yesAtPromptGoesOn()
    {
        QFETCH(QString, command);
        const QString first = fixture("yes-first.wav");
        const QString other = fixture("yes-other.wav");
        QVERIFY(openWindow(first));
        m_window->show();
        Twavefile *doc = m_window->document();
        QVERIFY(runAndWait(cmd()->invertAction));
        m_script.answers.push_back(QMessageBox::Yes);
        runFileCommand(command, other);
        QCOMPARE(m_script.asked.last(), QString("Would you like to save changes?"));
        if (command == "close") {
            QTRY_VERIFY_WITH_TIMEOUT(!doc->Ready && !doc->Busy, 20000);
            QCOMPARE(m_window->windowTitle(), QString("Tarvelo"));
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(doc->SourceName == other && doc->Ready && !doc->Busy, 20000);
            QCOMPARE(m_window->windowTitle(), QString("yes-other.wav[*] - Tarvelo"));
        }
        QTest::qWait(50);
        QVERIFY(m_window->isVisible());
        QCOMPARE(TestSignal::readWav16(first)[100], int16_t(-TestSignal::samples(2, kFrames)[100]));
    }

    // Save of a source no writer serves goes on as Save As with a WAV name proposed; .aif is
    // written in place by the AIFF writer.
    void saveWithoutWriter_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("proposed"); // '' = saved in place, no dialog
        QTest::addColumn<bool>("prompt");      // saved by Yes when the window closes
        QTest::newRow(".wma") << "song.wma" << "song.wav" << false;
        QTest::newRow(".aif") << "song.aif" << "" << false;
        QTest::newRow(".wma, Yes at the prompt") << "song.wma" << "song.wav" << true;
    }
    void saveWithoutWriter()
    {
        QFETCH(QString, source);
        QFETCH(QString, proposed);
        QFETCH(bool, prompt);
        QVERIFY(openWindow(fixture(source))); // WAV content: the decoder reads it by content
        m_window->show();
        Twavefile *doc = m_window->document();
        QVERIFY(runAndWait(cmd()->invertAction));
        const QString chosen = m_env->path("song-saved.wav");
        QFile::remove(chosen);
        m_script.files.push_back({chosen, 1});
        if (prompt) {
            m_script.answers.push_back(QMessageBox::Yes);
            QVERIFY(!m_window->close());
            QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 20000); // saved, then closed
        } else {
            QVERIFY(runAndWait(cmd()->saveAction));
        }
        QVERIFY(!doc->Modified);
        if (proposed.isEmpty()) {
            QVERIFY(m_script.proposed.isEmpty());
            QCOMPARE(doc->SourceName, m_env->path(source));
            QFile saved(m_env->path(source));
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QCOMPARE(saved.read(4), QByteArray("FORM"));
        } else {
            QCOMPARE(m_script.proposed, QStringList{m_env->path(proposed)});
            QCOMPARE(doc->SourceName, prompt ? QString() : chosen); // the prompt's path closed it
            if (!prompt)
                QCOMPARE(m_window->windowTitle(), QString("song-saved.wav[*] - Tarvelo"));
            QCOMPARE(TestSignal::readWav16(chosen).size(), size_t(2 * kFrames));
        }
    }

    // A drop is taken as a copy or a link, never as the move a source may propose.
    void dropTakesOnlyCopyOrLink_data()
    {
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<int>("taken"); // Qt::IgnoreAction: refused
        QTest::newRow("move proposed, copy possible")
            << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::ShiftModifier) << int(Qt::CopyAction);
        QTest::newRow("move only") << int(Qt::MoveAction) << 0 << int(Qt::IgnoreAction);
        QTest::newRow("link only") << int(Qt::LinkAction) << 0 << int(Qt::LinkAction);
    }
    void dropTakesOnlyCopyOrLink()
    {
        QFETCH(int, actions);
        QFETCH(int, modifiers);
        QFETCH(int, taken);
        const QString file = fixture("dropped.wav");
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(file)});
        const auto possible = Qt::DropActions(actions);
        const auto keys = Qt::KeyboardModifiers(modifiers);
        QDragEnterEvent enter(QPoint(10, 10), possible, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(m_window.get(), &enter);
        QCOMPARE(enter.isAccepted(), taken != Qt::IgnoreAction);
        if (taken != Qt::IgnoreAction)
            QCOMPARE(int(enter.dropAction()), taken);
        QDragMoveEvent move(QPoint(20, 20), possible, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(m_window.get(), &move);
        QCOMPARE(move.isAccepted(), taken != Qt::IgnoreAction);
        if (taken != Qt::IgnoreAction)
            QCOMPARE(int(move.dropAction()), taken);
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        QDropEvent drop(QPointF(10, 10), possible, &data, Qt::LeftButton, keys);
        QCoreApplication::sendEvent(m_window.get(), &drop);
        QCOMPARE(drop.isAccepted(), taken != Qt::IgnoreAction);
        if (taken == Qt::IgnoreAction) {
            QVERIFY(!m_window->document()->Busy);
            return;
        }
        QCOMPARE(int(drop.dropAction()), taken);
        QVERIFY(ready.wait(20000));
        QVERIFY(QFile::exists(file));
    }

    // A Save As that fails keeps the document's name, its caption and Modified: the next Save
    // goes to the file it came from.
    void failedSaveAsKeepsName()
    {
        const QString source = fixture("named.wav");
        QVERIFY(openWindow(source));
        Twavefile *doc = m_window->document();
        QVERIFY(runAndWait(cmd()->invertAction));
        m_script.files.push_back({m_env->path("no-such-folder/renamed.wav"), 1});
        QSignalSpy message(doc, &Twavefile::OnMessage);
        QVERIFY(runAndWait(cmd()->saveasAction));
        QTRY_VERIFY(m_script.asked.size() > 0 && m_script.asked.last().startsWith("Operation failed: "));
        QCOMPARE(doc->SourceName, source);
        QCOMPARE(m_window->windowTitle(), QString("named.wav[*] - Tarvelo"));
        QVERIFY(doc->Modified);
        QVERIFY(runAndWait(cmd()->saveAction));
        QVERIFY(!doc->Modified);
        QCOMPARE(TestSignal::readWav16(source)[100], int16_t(-TestSignal::samples(2, kFrames)[100]));
    }

    // After a failed open the window shows what is loaded: nothing. A missing file says so.
    void failedOpenShowsWhatIsLoaded_data()
    {
        QTest::addColumn<bool>("fromCommandLine");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message"); // {file} stands for the full name
        QTest::newRow("missing on the command line")
            << true << "missing.wav" << "Operation failed: File not found: {file}";
        QTest::newRow("text dropped after a document")
            << false << "words.mp3"
            << "Operation failed: Could not import audio file. Format not supported or file broken";
    }
    void failedOpenShowsWhatIsLoaded()
    {
        QFETCH(bool, fromCommandLine);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString file = m_env->path(name);
        QFile::remove(file);
        const auto stores = [this] {
            THistoryDeleter::Flush();
            return QDir(m_env->path("tmp")).entryList({"~tv*.tmp"}, QDir::Files);
        };
        QStringList before = stores();
        if (!fromCommandLine) {
            QFile text(file);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write(QByteArray("Only words, no audio.\n").repeated(30));
            text.close();
            QVERIFY(openWindow(fixture("before.wav")));
            before = stores(); // with the loaded document's store, which the open then closes
            before.removeAll(QFileInfo(m_window->document()->StoreName).fileName());
            QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
            m_window->FormDropFiles({file});
            QVERIFY(ready.wait(20000));
        } else {
            m_script = PromptScript();
            m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
            QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
            QVERIFY(ready.wait(20000));
        }
        QTRY_VERIFY(!m_script.asked.isEmpty());
        QCOMPARE(m_script.asked.last(), QString(message).replace("{file}", file));
        QVERIFY(!m_window->document()->Ready);
        QCOMPARE(m_window->windowTitle(), QString("Tarvelo"));
        for (int panel : {0, 2, 3})
            QCOMPARE(m_window->statusPanels()->panel(panel), QString());
        QCOMPARE(stores(), before); // nothing left behind by the failed open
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

    // The View menu's and tool bar's toggles switch the lanes and are kept in the settings;
    // the next window starts as the last one ended.
    void spectrogramModeRemembered()
    {
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        QVERIFY(!cmd()->spectrogramAction->isChecked());
        QVERIFY(!m_window->view()->ShowSpectrogram);
        cmd()->spectrogramAction->trigger();
        cmd()->logFrequencyAction->trigger();
        QVERIFY(m_window->view()->ShowSpectrogram);
        QVERIFY(m_window->view()->SpectrumSettings.LogFrequency);
        QVERIFY(m_window->Settings.spectrogram);
        QVERIFY(m_window->Settings.spectrumlog);
        m_window.reset();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        QVERIFY(cmd()->spectrogramAction->isChecked());
        QVERIFY(cmd()->logFrequencyAction->isChecked());
        QVERIFY(m_window->view()->ShowSpectrogram);
        cmd()->spectrogramAction->trigger();
        QVERIFY(!m_window->view()->ShowSpectrogram);
        QVERIFY(!m_window->Settings.spectrogram);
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

    // The sound output opens at the first play, not with the window. When it cannot open, that
    // play says why and the commands stay stopped; the next play opens it and the meter moves.
    void firstPlayOpensTheOutput()
    {
        QVERIFY(openWindow(fixture("first-play.wav")));
        TPlayer *player = m_window->view()->Player;
        QVERIFY(!player->IsOpen());
        const QByteArray driver = qgetenv("SDL_AUDIODRIVER");
        qputenv("SDL_AUDIODRIVER", "no-such-driver");
        cmd()->playAction->trigger();
        qputenv("SDL_AUDIODRIVER", driver);
        QCOMPARE(m_script.asked,
                 QStringList{QString("Operation failed: BASS Init error. Code: 5")});
        QVERIFY(!player->IsOpen());
        QVERIFY(cmd()->playAction->isEnabled());
        QVERIFY(!cmd()->stopAction->isEnabled());
        QVERIFY(!m_window->playback()->VizTimer.isActive());

        m_window->show();  // the meter measures only while shown
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        cmd()->playAction->trigger();
        QVERIFY(player->IsOpen());
        QVERIFY(player->Playing());
        QVERIFY(cmd()->stopAction->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(m_window->VUMeter1->Level(0) > 0, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(cmd()->playAction->isEnabled(), 10000);
        QCOMPARE(m_script.asked.size(), 1);
    }

    // No dialog is made with the window; the settings dialog made by its command shows the
    // stored settings, and its changes take effect as before.
    void settingsDialogMadeAtFirstUse()
    {
        config stored;
        LoadSettings(stored);
        stored.flaclevel = 3;
        stored.followplayback = true;
        stored.wavecolor = 0x00336699;
        SaveSettings(stored);
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        QVERIFY(m_window->findChildren<QDialog *>().isEmpty());

        cmd()->settingsAction->trigger();
        const QList<TsettingsForm *> forms = m_window->findChildren<TsettingsForm *>();
        QCOMPARE(forms.size(), 1);
        TsettingsForm *form = forms.first();
        QVERIFY(form->isVisible());
        QCOMPARE(form->FlacLevelBox->value(), 3);
        QVERIFY(form->CheckBoxFollow->isChecked());
        QCOMPARE(form->waveColor->Selected(), 0x00336699);
        form->FlacLevelBox->setValue(8);
        form->close();
        QCOMPARE(m_window->document()->FlacLevel, 8);
        // The same dialog again.
        cmd()->settingsAction->trigger();
        QCOMPARE(m_window->settingsForm(), form);
        form->close();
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
