// The history stack: order, which files Clear deletes, and that it never waits for the disk.
#include "document/HistoryDeleter.h"
#include "document/Stack.h"

#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

// Each test uses its own stack, and the files made by touch live in m_dir, which is removed
// together with the test object.
class tst_TStack : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Creates an empty file of that name in the temporary folder and returns its full path. The
    // file is closed again when the QFile leaves scope, so only its existence matters.
    QString touch(const QString &name)
    {
        QFile file(m_dir.filePath(name));
        file.open(QIODevice::WriteOnly);
        return file.fileName();
    }

private slots:
    void pushPop()
    {
        TStack stack;
        QVERIFY(stack.IsEmpty());
        // Popping an empty stack yields a null string instead of failing.
        QCOMPARE(stack.Pop(), QString());
        stack.Push(QStringLiteral("a"));
        stack.Push(QStringLiteral("b"));
        // Names lists the top first, so pushing a and then b reads back as {b, a}.
        QCOMPARE(stack.Names(), QStringList({QStringLiteral("b"), QStringLiteral("a")}));
        QCOMPARE(stack.Pop(), QStringLiteral("b"));
        QCOMPARE(stack.Pop(), QStringLiteral("a"));
        QVERIFY(stack.IsEmpty());
    }

    void clearDeletesNamedFiles()
    {
        const QString a = touch(QStringLiteral("a.tmp"));
        const QString b = touch(QStringLiteral("b.tmp"));
        const QString keep = touch(QStringLiteral("current.tmp"));
        TStack stack;
        stack.Push(a);
        stack.Push(m_dir.filePath(QStringLiteral("gone.tmp")));  // missing: skipped quietly
        stack.Push(keep);
        stack.Push(b);
        // Clear is given the current store's name and passes over it, so keep survives while a and
        // b, pushed on either side of it, are deleted.
        stack.Clear(keep);
        QVERIFY(stack.IsEmpty());
        // Deletion happens on the deleter's thread. Flush waits for it, so the existence checks
        // below see the final state.
        THistoryDeleter::Flush();
        QVERIFY(!QFile::exists(a));
        QVERIFY(!QFile::exists(b));
        QVERIFY(QFile::exists(keep));  // the open current store is never deleted
    }

    void destructionDeletes()
    {
        const QString a = touch(QStringLiteral("d.tmp"));
        {
            TStack stack;
            stack.Push(a);
        }
        // Destroying the stack at the end of the inner scope queues its files just as Clear does.
        THistoryDeleter::Flush();
        QVERIFY(!QFile::exists(a));
    }

    // Deleting a long history must not hold the calling (GUI) thread: Clear returns while the
    // deleter is still held, and the files go on another thread.
    void clearReturnsBeforeTheDisk()
    {
        const QStringList names = {touch(QStringLiteral("h0.tmp")), touch(QStringLiteral("h1.tmp")),
                                   touch(QStringLiteral("h2.tmp"))};
        QSemaphore release;
        QList<QThread *> threads;
        // The hook runs before each removal on the thread doing it. It records that thread and
        // then blocks until a permit is released, so no file can go while the test thread is
        // checking them.
        THistoryDeleter::BeforeRemove = [&](const QString &) {
            threads << QThread::currentThread();
            release.acquire();
        };
        TStack stack;
        for (const QString &name : names)
            stack.Push(name);
        stack.Clear();
        QVERIFY(stack.IsEmpty());
        // Clear has returned and emptied the stack while the first removal is still blocked, so
        // all three files are still there.
        for (const QString &name : names)
            QVERIFY(QFile::exists(name));
        // One permit per file lets each of the three blocked removals go ahead.
        release.release(int(names.size()));
        THistoryDeleter::Flush();
        // The hook is reset only after Flush, so later deletions in this process no longer block
        // on the semaphore.
        THistoryDeleter::BeforeRemove = nullptr;
        for (const QString &name : names)
            QVERIFY(!QFile::exists(name));
        // There is one hook call per file, and none of them ran on the test thread.
        QCOMPARE(threads.size(), names.size());
        QVERIFY(!threads.contains(QThread::currentThread()));
    }
};

QTEST_GUILESS_MAIN(tst_TStack)
#include "tst_TStack.moc"
