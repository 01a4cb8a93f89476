// The play gate: a player in this process or in another one holds the waiting worker back.
#include "PlayGate.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

class tst_TPlayGate : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }

    void lockFileInRuntimeFolder()
    {
        const QFileInfo info(TPlayGate::LockFileName());
        QCOMPARE(info.absolutePath(), QFileInfo(m_dir.path()).absoluteFilePath());
        QVERIFY(info.fileName().startsWith(QStringLiteral("tarvel-")));
        QVERIFY(info.fileName().endsWith(QStringLiteral(".lock")));
    }

    void openWhenNobodyPlays()
    {
        TPlayGate gate;
        gate.Wait();
        std::atomic<bool> cancel{false};
        QVERIFY(gate.Wait(cancel));
    }

    void playerHoldsWorkerBack()
    {
        TPlayGate player;
        TPlayGate worker;
        player.Reset();
        std::atomic<bool> passed{false};
        std::thread waiter([&] {
            worker.Wait();
            passed = true;
        });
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
        QVERIFY(gate.Wait(cancel));
    }

    void anotherProcessHoldsWorkerBack()
    {
        const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
        if (flock.isEmpty())
            QSKIP("flock(1) is not installed");
        QProcess player;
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
        player.closeWriteChannel();
        QVERIFY(player.waitForFinished(10000));
        waiter.join();
        QVERIFY(passed);
    }
};

QTEST_GUILESS_MAIN(tst_TPlayGate)
#include "tst_TPlayGate.moc"
