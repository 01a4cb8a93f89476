// The editor as a Wayland client: run by wayland_session.sh inside a compositor of its own,
// with no Qt platform forced. Qt has to choose "wayland"; the real main window opens a file, a
// selection is made by keys and copied, another Wayland client (wl-paste) is offered the audio,
// and Save As writes the file.
#include "AppTestEnvironment.h"
#include "PromptScript.h"
#include "TestSignal.h"
#include "app/CommandSet.h"
#include "app/Mainform.h"
#include "document/WaveClipboard.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

class TestWaylandSession : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;

private slots:
    void initTestCase() { m_env = new AppTestEnvironment; }
    void cleanupTestCase() { delete m_env; }

    void editsAsAWaylandClient()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
        const QString source = m_env->path("wayland.wav");
        constexpr int frames = 44100;
        const std::vector<int16_t> samples = TestSignal::samples(2, frames);
        QVERIFY(TestSignal::writeWav16(source, 44100, 2, samples));

        PromptScript script;
        auto window = std::make_unique<Tmainform>(QStringList{"tarvelo", source}, script.prompts());
        Twavefile *document = window->document();
        QSignalSpy opened(document, &Twavefile::OnReady);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(document->Ready || opened.wait(20000));

        // Home, then Shift+End: the whole file is selected.
        TWaveView *view = window->view();
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Home);
        QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(int64_t(view->SelStart), int64_t(0));
        QCOMPARE(int64_t(view->SelStop), int64_t(frames));

        // Copy; then another client lists what the clipboard offers.
        QSignalSpy copied(document, &Twavefile::OnReady);
        window->commands()->copyAction->trigger();
        QVERIFY(copied.count() > 0 || copied.wait(20000));
        QStringList offered;
        for (int attempt = 0; attempt < 50 && !offered.contains(WaveClipboard::WavMime); ++attempt) {
            QProcess paste;
            paste.start(QStringLiteral("wl-paste"), {QStringLiteral("--list-types")});
            // The editor serves the compositor while the other client asks.
            QTRY_VERIFY_WITH_TIMEOUT(paste.state() == QProcess::NotRunning, 10000);
            offered = QString::fromUtf8(paste.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            if (!offered.contains(WaveClipboard::WavMime))
                QTest::qWait(100);
        }
        QVERIFY2(offered.contains(WaveClipboard::WavMime), qPrintable(offered.join(", ")));

        // Save As a new file: the same samples come back.
        const QString target = m_env->path("saved.wav");
        script.files.push_back({target, 1});
        QSignalSpy saved(document, &Twavefile::OnReady);
        window->commands()->saveasAction->trigger();
        QVERIFY(saved.wait(20000));
        QCOMPARE(TestSignal::readWav16(target), samples);
        script.answers = {QMessageBox::No, QMessageBox::No};
        window.reset();
    }
};

QTEST_MAIN(TestWaylandSession)
#include "tst_WaylandSession.moc"
