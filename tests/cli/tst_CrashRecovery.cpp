// Processes killed with SIGKILL during an open, an edit and a save; then what the next start
// finds: the last complete state offered and recovered exactly, or discarded with every file
// deleted; a live process's workspace in the same folder untouched; stale empty stores and save
// files removed. The children are tarvelo-cli (and the editor, offscreen, for the open).
#include "CliProcess.h"
#include "document/RecoveryScan.h"
#include "StaleWorkspace.h"
#include "TestSignal.h"
#include "document/WaveFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>

namespace {

// 60 s mono: each step writes for long enough (milliseconds, even on a busy machine) to be
// caught in it.
constexpr int Frames = 2646000;

// Polls `condition` every millisecond while `process` runs, for up to 120 s.
bool waitWhileRunning(QProcess &process, const std::function<bool()> &condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        if (process.state() == QProcess::NotRunning || process.waitForFinished(0))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void killHard(QProcess &process)
{
    ::kill(pid_t(process.processId()), SIGKILL);
    process.waitForFinished(30000);
}

// The only workspace in Folder other than those in Except; '' when there is none.
QString workspaceIn(const QString &Folder, const QStringList &Except = {})
{
    for (const QString &folder : StaleWorkspace::folders(Folder))
        if (!Except.contains(folder))
            return folder;
    return QString();
}

// Store files in a workspace that its record does not name: outputs being written.
QStringList unnamedStores(const QString &Workspace)
{
    const TWorkspaceRecord record = StaleWorkspace::record(Workspace);
    QStringList result;
    for (const QString &name : StaleWorkspace::entries(Workspace))
        if (name.startsWith(QLatin1String("~tv")) && name != record.StoreName
            && !record.History.contains(name))
            result << name;
    return result;
}

std::vector<int16_t> reversed(std::vector<int16_t> samples)
{
    std::reverse(samples.begin(), samples.end());
    return samples;
}

std::vector<int16_t> inverted(std::vector<int16_t> samples)
{
    for (int16_t &s : samples)
        s = int16_t(-s);  // the signal never reaches -32768
    return samples;
}

} // namespace

class tst_CrashRecovery : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_temp;     // the temporary folder every child uses
    QString m_source;   // 10 s of the documented signal, mono
    QString m_config;   // the editor's settings folder

    QProcess *startCli(const QStringList &steps)
    {
        auto *process = new QProcess(this);
        process->setProcessEnvironment(CliProcess::environment());
        process->start(QStringLiteral(TARVELO_CLI),
                       QStringList{QStringLiteral("--quiet"), QStringLiteral("--temp"), m_temp}
                           + steps);
        return process;
    }

    // A tarvelo-cli that stays alive with unsaved changes in a workspace of its own: stopped
    // (SIGSTOP) once its first edit is recorded, so its files hold still while it lives.
    QProcess *startLiveCli(QString &Workspace)
    {
        const QStringList before = StaleWorkspace::folders(m_temp);
        QStringList steps{m_source};
        for (int i = 0; i < 40; ++i)
            steps << QStringLiteral("invert");
        QProcess *live = startCli(steps);
        waitWhileRunning(*live, [&] {
            Workspace = workspaceIn(m_temp, before);
            return !Workspace.isEmpty() && StaleWorkspace::record(Workspace).Modified;
        });
        ::kill(pid_t(live->processId()), SIGSTOP);
        // The signal takes effect when the process is next stopped by the kernel, not when kill
        // returns: until then it may still make a file.
        waitUntilStopped(pid_t(live->processId()));
        return live;
    }

    // Waits (up to 10 s) until the process's state is "stopped".
    static void waitUntilStopped(pid_t Pid)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(Pid));
            if (!stat.open(QIODevice::ReadOnly))
                return;
            const QByteArray line = stat.readAll();
            // The state follows the command's closing parenthesis.
            const qsizetype close = line.lastIndexOf(')');
            if (close >= 0 && close + 2 < line.size() && line.at(close + 2) == 'T')
                return;
            QThread::msleep(5);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_temp = m_dir.filePath(QStringLiteral("tmp"));
        m_source = m_dir.filePath(QStringLiteral("44100-1-16.wav"));
        QVERIFY(TestSignal::writeWav16(m_source, 44100, 1, TestSignal::samples(1, Frames)));
        m_config = m_dir.filePath(QStringLiteral("config"));
        QDir().mkpath(m_config + QStringLiteral("/Velmoria"));
        QFile settings(m_config + QStringLiteral("/Velmoria/Tarvelo.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[Settings]\nupdates=0\ntempfolder=" + QFile::encodeName(m_temp) + "/\n");
    }

    void init() { QDir(m_temp).removeRecursively(); QDir().mkpath(m_temp); }

    void killedDuringEditThenRecovered()
    {
        QString liveWorkspace;
        std::unique_ptr<QProcess> live(startLiveCli(liveWorkspace));
        QVERIFY(!liveWorkspace.isEmpty());
        const QStringList liveEntries = StaleWorkspace::entries(liveWorkspace);
        const TWorkspaceRecord liveRecord = StaleWorkspace::record(liveWorkspace);
        const std::vector<int16_t> liveState
            = TestSignal::readWav16(liveWorkspace + QLatin1Char('/') + liveRecord.StoreName);
        QVERIFY(!liveState.empty());

        QStringList steps;
        for (int i = 0; i < 8; ++i)
            steps << (i % 2 == 0 ? QStringLiteral("reverse") : QStringLiteral("invert"));
        std::unique_ptr<QProcess> child(startCli(QStringList{m_source} + steps));
        QString workspace;
        // Caught inside an edit: unsaved changes recorded, the next output being written.
        const bool caught = waitWhileRunning(*child, [&] {
            workspace = workspaceIn(m_temp, {liveWorkspace});
            return !workspace.isEmpty() && StaleWorkspace::record(workspace).Modified
                && !unnamedStores(workspace).isEmpty();
        });
        killHard(*child);
        QVERIFY2(caught, "the edit ended before it could be interrupted");
        const TWorkspaceRecord atKill = StaleWorkspace::record(workspace);

        // The state after k edits, k = the undo entries recorded.
        std::vector<int16_t> expected = TestSignal::samples(1, Frames);
        for (qsizetype k = 0; k < atKill.History.size(); ++k)
            expected = k % 2 == 0 ? reversed(expected) : inverted(expected);

        TRecoveryScan scan(m_temp);
        QCOMPARE(scan.Offers().size(), size_t(1));
        const TRecoveryOffer offer = scan.Offers().front();
        QCOMPARE(offer.Workspace, workspace);
        QCOMPARE(offer.SourceName, m_source);
        QCOMPARE(offer.StoreName, workspace + QLatin1Char('/') + atKill.StoreName);
        QCOMPARE(StaleWorkspace::entries(liveWorkspace), liveEntries);  // alive: untouched

        Twavefile doc;
        doc.TempFolder = m_temp;
        QSignalSpy loaded(&doc, &Twavefile::OnLoaded);
        doc.Recover(offer.StoreName, offer.SourceName);
        scan.Remove(0);
        QVERIFY(loaded.wait(60000));
        QVERIFY(doc.Modified);
        QCOMPARE(doc.SourceName, m_source);
        QVERIFY(TestSignal::readWav16(doc.StoreName) == expected);
        QVERIFY(!QFileInfo::exists(workspace));
        QCOMPARE(StaleWorkspace::entries(liveWorkspace), liveEntries);
        QVERIFY(TestSignal::readWav16(liveWorkspace + QLatin1Char('/') + liveRecord.StoreName)
                == liveState);

        // Once that process is killed too, its changes are offered in turn.
        killHard(*live);
        TRecoveryScan later(m_temp);
        QCOMPARE(later.Offers().size(), size_t(1));
        QCOMPARE(later.Offers().front().Workspace, liveWorkspace);
        later.Remove(0);
        QVERIFY(!QFileInfo::exists(liveWorkspace));
        QCOMPARE(StaleWorkspace::folders(m_temp), QStringList({doc.WorkspaceFolder().chopped(1)}));
    }

    void killedDuringSaveThenDiscarded()
    {
        const QString outFolder = m_dir.filePath(QStringLiteral("out"));
        QDir(outFolder).removeRecursively();
        QDir().mkpath(outFolder);
        const QString target = outFolder + QStringLiteral("/saved.mp3");
        std::unique_ptr<QProcess> child(
            startCli({m_source, QStringLiteral("invert"), QStringLiteral("save"), target}));
        QString workspace;
        QString partial;
        const bool caught = waitWhileRunning(*child, [&] {
            workspace = workspaceIn(m_temp);
            const TWorkspaceRecord record = StaleWorkspace::record(workspace);
            if (record.Partials.empty() || !QFileInfo::exists(record.Partials.front().Path))
                return false;
            partial = record.Partials.front().Path;
            return true;
        });
        killHard(*child);
        QVERIFY2(caught, "the save ended before it could be interrupted");
        QCOMPARE(QFileInfo(partial).absolutePath(), outFolder);

        TRecoveryScan scan(m_temp);
        QVERIFY(!QFileInfo::exists(partial));  // removed at once, whatever the answer
        QCOMPARE(scan.Offers().size(), size_t(1));  // the inversion was never saved
        scan.Remove(0);                              // discard
        QCOMPARE(StaleWorkspace::entries(m_temp), QStringList());
        QCOMPARE(StaleWorkspace::entries(outFolder), QStringList());
    }

    void killedDuringOpen_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::newRow("tarvelo-cli") << false;
#ifdef TARVELO_EDITOR
        QTest::newRow("editor") << true;
#endif
    }

    void killedDuringOpen()
    {
        QFETCH(bool, editor);
        QProcess child;
        if (editor) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
            child.setProcessEnvironment(env);
#ifdef TARVELO_EDITOR
            child.start(QStringLiteral(TARVELO_EDITOR), {m_source});
#endif
        } else {
            child.setProcessEnvironment(CliProcess::environment());
            child.start(QStringLiteral(TARVELO_CLI),
                        {QStringLiteral("--quiet"), QStringLiteral("--temp"), m_temp, m_source,
                         QStringLiteral("info")});
        }
        QVERIFY(child.waitForStarted());
        const bool caught = waitWhileRunning(child, [&] {
            const QString workspace = workspaceIn(m_temp);
            return !workspace.isEmpty() && !unnamedStores(workspace).isEmpty();
        });
        killHard(child);
        QVERIFY2(caught, "no store appeared");

        TRecoveryScan scan(m_temp);
        QVERIFY(scan.Offers().empty());  // nothing was changed, nothing is offered
        QCOMPARE(StaleWorkspace::entries(m_temp), QStringList());
    }
    void cliRemovesItsOwnStaleWorkspaces()
    {
        // Left by killed tarvelo-cli runs: removed by the next one. The editor's, with unsaved
        // changes, stays for the editor to offer.
        TWorkspaceRecord unsaved;
        unsaved.SourceName = m_source;
        unsaved.StoreName = QStringLiteral("~tv0000000B.tmp");
        unsaved.Modified = true;
        const QString cli = StaleWorkspace::make(m_temp, QStringLiteral("cli-abc123"), unsaved);
        const QString editor = StaleWorkspace::make(m_temp, QStringLiteral("ed0001"), unsaved);
        for (const QString &folder : {cli, editor})
            QVERIFY(TestSignal::writeWav16(folder + QStringLiteral("/~tv0000000B.tmp"), 44100, 1,
                                           TestSignal::samples(1, 100)));

        std::unique_ptr<QProcess> child(startCli({m_source, QStringLiteral("info")}));
        QVERIFY(child->waitForFinished(120000));
        QCOMPARE(child->exitCode(), 0);
        QCOMPARE(StaleWorkspace::folders(m_temp), QStringList({editor}));
        TRecoveryScan scan(m_temp);
        QCOMPARE(scan.Offers().size(), size_t(1));
        QCOMPARE(scan.Offers().front().Workspace, editor);
    }

    // A run killed while copying into a hard-linked target left the whole new file beside it:
    // the next tarvelo-cli keeps it and says so, naming both, before the record goes.
    void cliSaysItKeptAWholeSaveFile()
    {
        const QString outFolder = m_dir.filePath(QStringLiteral("kept"));
        QDir(outFolder).removeRecursively();
        QVERIFY(QDir().mkpath(outFolder));
        const QString target = outFolder + QStringLiteral("/song.wav");
        const QString partial = outFolder + QStringLiteral("/.song.wav.0123abcd.part");
        QVERIFY(TestSignal::writeWav16(target, 44100, 1, TestSignal::samples(1, 100)));
        QVERIFY(TestSignal::writeWav16(partial, 44100, 1, TestSignal::samples(1, 200)));
        TWorkspaceRecord killed;
        killed.SourceName = target;
        killed.Partials.push_back({partial, target, true});
        const QString stale = StaleWorkspace::make(m_temp, QStringLiteral("cli-kep123"), killed);

        QProcess child;
        child.setProcessEnvironment(CliProcess::environment());
        child.start(QStringLiteral(TARVELO_CLI),
                    {QStringLiteral("--quiet"), QStringLiteral("--temp"), m_temp, m_source,
                     QStringLiteral("info")});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitCode(), 0);
        const QString said = QString::fromUtf8(child.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("Saving \"%1\" did not finish, but the whole new "
                                              "file was written; it is kept as \"%2\".")
                                   .arg(target, partial)),
                 qPrintable(said));
        QVERIFY(QFileInfo::exists(partial));
        QVERIFY(!QFileInfo::exists(stale));
    }

    // The editor told to end (SIGTERM) while it opens a file or once it has: it ends on its
    // own, as quitting does, and leaves no workspace or store behind.
    void editorEndsCleanlyWhenTerminated_data()
    {
        QTest::addColumn<bool>("whileOpening");
        QTest::newRow("while opening") << true;
        QTest::newRow("once open") << false;
    }
    void editorEndsCleanlyWhenTerminated()
    {
#ifndef TARVELO_EDITOR
        QSKIP("the editor is not built");
#else
        QFETCH(bool, whileOpening);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("SDL_AUDIODRIVER"), QStringLiteral("dummy"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config);
        child.setProcessEnvironment(env);
        child.start(QStringLiteral(TARVELO_EDITOR), {m_source});
        QVERIFY(child.waitForStarted());
        const bool reached = waitWhileRunning(child, [&] {
            const QString workspace = workspaceIn(m_temp);
            if (workspace.isEmpty())
                return false;
            if (whileOpening)
                return !unnamedStores(workspace).isEmpty();
            const TWorkspaceRecord record = StaleWorkspace::record(workspace);
            return !record.StoreName.isEmpty()
                && TRecoveryScan::IsCompleteStore(workspace + QLatin1Char('/') + record.StoreName);
        });
        ::kill(pid_t(child.processId()), SIGTERM);
        const bool ended = child.waitForFinished(60000);
        if (!ended)
            killHard(child);
        QVERIFY2(reached, "the editor never got there");
        QVERIFY(ended);
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(StaleWorkspace::folders(m_temp), QStringList());
#endif
    }

    void withoutHomeUsesTheTemporaryFolder()
    {
        // No HOME, no cache folder named: the stores go to TMPDIR.
        const QString temp = m_dir.filePath(QStringLiteral("tmpdir"));
        QDir(temp).removeRecursively();
        QVERIFY(QDir().mkpath(temp));
        QProcessEnvironment env = CliProcess::environment();
        env.remove(QStringLiteral("HOME"));
        env.remove(QStringLiteral("XDG_CACHE_HOME"));
        env.insert(QStringLiteral("TMPDIR"), temp);
        QProcess child;
        child.setProcessEnvironment(env);
        QStringList steps{QStringLiteral("--quiet"), m_source};
        for (int i = 0; i < 40; ++i)
            steps << QStringLiteral("invert");
        child.start(QStringLiteral(TARVELO_CLI), steps);
        QVERIFY(child.waitForStarted());
        const bool seen = waitWhileRunning(child, [&] { return !workspaceIn(temp).isEmpty(); });
        killHard(child);
        QVERIFY2(seen, qPrintable(QString::fromLocal8Bit(child.readAllStandardError())));
        QVERIFY(QFileInfo(workspaceIn(temp)).fileName().startsWith(QLatin1String("~tvws-cli-")));
    }
};

QTEST_GUILESS_MAIN(tst_CrashRecovery)
#include "tst_CrashRecovery.moc"
