// The history stack: order, and which files Clear deletes.
#include "Stack.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_TStack : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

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
        QCOMPARE(stack.Pop(), QString());
        stack.Push(QStringLiteral("a"));
        stack.Push(QStringLiteral("b"));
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
        stack.Clear(keep);
        QVERIFY(stack.IsEmpty());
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
        QVERIFY(!QFile::exists(a));
    }
};

QTEST_GUILESS_MAIN(tst_TStack)
#include "tst_TStack.moc"
