// The play gate: a player in this process or in another one holds the waiting worker back.
#include "core/PlayGate.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <sys/stat.h>
#include <thread>

class tst_TPlayGate : public QObject {
    Q_OBJECT
private:
    // A temporary folder that stands in for the runtime folder during every test, so each lock
    // file is created there and is removed along with it.
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // This is set before any call to LockFileName, because every later test relies on the lock
        // lying inside m_dir.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }

    void lockFileInRuntimeFolder()
    {
        const QFileInfo info(TPlayGate::LockFileName());
        QCOMPARE(info.absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
        QVERIFY(info.fileName().startsWith(QStringLiteral("tarvel-")));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".lock")));
    }

    // Only a folder of this user that nobody else may write to holds the lock; otherwise the
    // user's own cache folder does, never a shared one like /tmp.
    void lockFolderIsPrivate_data()
    {
        // An empty value means XDG_RUNTIME_DIR is unset.
        QTest::addColumn<QString>("runtime");  // '' = unset
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("used");
        // Mode 0700 is accepted. Mode 01777 (writable by everyone, sticky) and mode 0770 (writable
        // by the group) are both rejected, and the lock then falls back to the cache folder.
        QTest::newRow("private runtime folder") << QStringLiteral("run-private") << 0700 << true;
        QTest::newRow("runtime folder writable by all") << QStringLiteral("run-shared") << 01777
                                                        << false;
        QTest::newRow("runtime folder writable by the group") << QStringLiteral("run-group")
                                                              << 0770 << false;
        QTest::newRow("no runtime folder") << QString() << 0 << false;
    }

    void lockFolderIsPrivate()
    {
        QFETCH(QString, runtime);
        QFETCH(int, mode);
        QFETCH(bool, used);
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        const QString cache = m_dir.filePath(QStringLiteral("cache"));
        // The cache folder is redirected into m_dir so that the fallback path can be checked and
        // cleaned up.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        const QString folder = runtime.isEmpty() ? QString() : m_dir.filePath(runtime);
        if (!folder.isEmpty()) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        const QString name = TPlayGate::LockFileName();
        // Both variables are restored right after the call and before any check can end the test,
        // so later tests still find the lock in m_dir.
        qputenv("XDG_RUNTIME_DIR", saved);
        qputenv("XDG_CACHE_HOME", savedCache);
        QVERIFY(!name.isEmpty());
        // The fallback is a fixed subfolder of XDG_CACHE_HOME.
        const QString expected = used ? folder : cache + QStringLiteral("/Velmoria/Tarvelo");
        QCOMPARE(QFileInfo(name).absolutePath(), QFileInfo(expected).absoluteFilePath());
    }

    void plantedLinkNeverFollowed()
    {
        // A link under the lock's name: not followed, so its target is never created or locked.
        const QString victim = m_dir.filePath(QStringLiteral("victim-of-the-gate"));
        // The link points at a file that does not exist. If the gate followed it, the file would
        // appear.
        QVERIFY(QFile::link(victim, TPlayGate::LockFileName()));
        {
            TPlayGate gate;
            // Reset, Set and Wait each get the lock file, so every path is checked against the
            // link.
            gate.Reset();
            gate.Set();
            gate.Wait();
        }
        QVERIFY(!QFile::exists(victim));
        // Removing the link lets the later tests create a real lock file.
        QVERIFY(QFile::remove(TPlayGate::LockFileName()));
    }

    void openWhenNobodyPlays()
    {
        TPlayGate gate;
        // When nothing holds the gate, Wait returns at once. The cancelable form returns true,
        // meaning the gate was passed and not given up.
        gate.Wait();
        std::atomic<bool> cancel{false};
        QVERIFY(gate.Wait(cancel));
    }

    void playerHoldsWorkerBack()
    {
        TPlayGate player;
        TPlayGate worker;
        // Reset makes this gate a holder, and it keeps any other gate's Wait blocked until Set.
        player.Reset();
        std::atomic<bool> passed{false};
        std::thread waiter([&] {
            worker.Wait();
            passed = true;
        });
        // The pause gives the thread time to reach Wait, where it must still be blocked.
        QTest::qWait(100);
        QVERIFY(!passed);
        player.Set();
        waiter.join();
        QVERIFY(passed);
    }

    void ownPlayerHoldsOwnWorkerBack()
    {
        TPlayGate gate;  // one gate, as in one document: its two descriptors still exclude
        gate.Reset();
        std::atomic<bool> cancel{true};
        QVERIFY(!gate.Wait(cancel));  // still held: gives up only because of the cancel
        gate.Set();
        cancel = false;
        // Once Set has released the gate, the same cancel flag, now false, lets Wait pass.
        QVERIFY(gate.Wait(cancel));
    }

    void anotherProcessHoldsWorkerBack()
    {
        const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
        if (flock.isEmpty())
            QSKIP("flock(1) is not installed");
        QProcess player;
        // flock takes a shared lock on the same file and keeps it while cat runs. The "locked"
        // line is printed only after the lock is held, which is what waitForReadyRead waits for.
        player.start(flock, {QStringLiteral("-s"), TPlayGate::LockFileName(), QStringLiteral("-c"),
                             QStringLiteral("echo locked; exec cat")});
        QVERIFY(player.waitForReadyRead(10000));
        TPlayGate gate;
        std::atomic<bool> passed{false};
        std::thread waiter([&] {
            gate.Wait();
            passed = true;
        });
        QTest::qWait(100);
        QVERIFY(!passed);
        // Closing stdin ends cat, which ends the process and releases its lock, so the waiting
        // thread can pass.
        player.closeWriteChannel();
        QVERIFY(player.waitForFinished(10000));
        waiter.join();
        QVERIFY(passed);
    }
};

QTEST_GUILESS_MAIN(tst_TPlayGate)
#include "tst_TPlayGate.moc"
