// A document's workspace: a private folder locked while its process lives, the record replaced
// whole at each state, the stores kept inside it, everything deleted at the end.
#include "DocumentFixture.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "document/Workspace.h"
#include "document/WorkspaceRecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// True when someone holds the lock of the workspace folder (tried on a descriptor of our own).
bool lockHeld(const QString &folder)
{
    // flock locks belong to an open file description, so a fresh descriptor of our own conflicts
    // with the workspace's lock even inside this process. A folder without a lock file counts as
    // unlocked.
    const int fd = ::open(QFile::encodeName(folder + QStringLiteral("/lock")).constData(),
                          O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // LOCK_NB makes the attempt fail at once instead of waiting. Any lock we did take goes away
    // with the close.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

TWorkspaceRecord readRecord(const QString &folder)
{
    // Path() ends with a separator, so appending "record" names the file inside the folder. A
    // missing or unreadable record yields a default-constructed one.
    QFile file(folder + QStringLiteral("record"));
    return file.open(QIODevice::ReadOnly) ? TWorkspaceRecord::parse(file.readAll())
                                          : TWorkspaceRecord();
}

} // namespace

class tst_TWorkspace : public QObject {
    Q_OBJECT
private:
    // Parent of the workspaces the tests make; it is removed with the test object.
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void privateLockedFolder()
    {
        // Two levels that do not exist yet, so the constructor must create both.
        const QString parent = m_dir.filePath(QStringLiteral("private/deeper"));
        QString path;
        {
            TWorkspace workspace(parent);
            path = workspace.Path();
            QVERIFY(path.endsWith(QLatin1Char('/')));
            // The workspace is a direct child of the given parent and carries the ~tvws- prefix.
            QCOMPARE(QFileInfo(path.chopped(1)).absolutePath(), parent);
            QVERIFY(QFileInfo(path.chopped(1)).fileName().startsWith(QStringLiteral("~tvws-")));
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            // Only the owner may list or enter it: the permission bits are 0700.
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
            QVERIFY(lockHeld(path));
            // Contains is true for a name inside the workspace and false for the same file name
            // placed directly in the parent.
            QVERIFY(workspace.Contains(path + QStringLiteral("~tv00000001.tmp")));
            QVERIFY(!workspace.Contains(parent + QStringLiteral("/~tv00000001.tmp")));
            // Nothing half set up is left beside it.
            QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                     QStringList({QFileInfo(path.chopped(1)).fileName()}));
            // A store-like file is left inside, and the destructor must remove it along with the
            // folder.
            QFile extra(path + QStringLiteral("~tv00000001.tmp"));
            QVERIFY(extra.open(QIODevice::WriteOnly));
        }
        // Destruction removes the workspace with its lock and the extra file, which leaves the
        // parent empty.
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void unusableParent()
    {
        // A parent under /proc cannot be created, so construction throws instead of producing a
        // workspace with no folder.
        QVERIFY_THROWS_EXCEPTION(std::exception, TWorkspace(QStringLiteral("/proc/no/such")));
    }

    void recordRoundTrip_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("partials");
        QTest::newRow("plain") << QStringLiteral("/music/song.wav") << QStringList();
        // Field separators and line breaks inside names must not split the record's fields.
        QTest::newRow("separators and line breaks in names")
            << QStringLiteral("/a=b/x\ny%z.wav") << QStringList({QStringLiteral("/t/.a=\n.part")});
        // The name holds a byte that is not valid UTF-8 on its own. It is compared below as
        // encoded bytes, so the round trip must keep the exact bytes.
        QTest::newRow("bytes that are not UTF-8")
            << QFile::decodeName(QByteArray("/music/caf\xe9.wav"))
            << QStringList({QFile::decodeName(QByteArray("/music/.caf\xe9.wav.1.part"))});
        // A workspace without a source document writes an empty SourceName.
        QTest::newRow("no document") << QString() << QStringList();
    }

    void recordRoundTrip()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, partials);
        TWorkspace workspace(m_dir.filePath(QStringLiteral("records")));
        TWorkspaceRecord record;
        record.SourceName = source;
        record.StoreName = QStringLiteral("~tv0000000B.tmp");
        record.History = {QStringLiteral("~tv0000000A.tmp"), QStringLiteral("~tv00000009.tmp")};
        record.Modified = true;
        record.Channels = 2;
        record.SampleRate = 48000;
        record.Time = QDateTime(QDate(2026, 12, 13), QTime(18, 1, 2, 345), Qt::UTC);
        // Complete alternates with the path's length, so both values take part in the round trip.
        for (const QString &path : partials)
            record.Partials.push_back({path, QStringLiteral("/t/target.wav"), path.size() % 2 == 0});
        // A leftover of an interrupted write does not stand in the way.
        QFile(workspace.Path() + QStringLiteral("record.new")).open(QIODevice::WriteOnly);
        // An empty record is written first and then the full one. The second write must replace
        // the first whole rather than merge with it.
        QVERIFY(workspace.WriteRecord(TWorkspaceRecord()));
        QVERIFY(workspace.WriteRecord(record));

        const TWorkspaceRecord back = readRecord(workspace.Path());
        // The names are compared as encoded bytes, so a name that does not survive decoding is
        // still checked exactly.
        QCOMPARE(QFile::encodeName(back.SourceName), QFile::encodeName(source));
        QCOMPARE(back.StoreName, record.StoreName);
        QCOMPARE(back.History, record.History);
        QVERIFY(back.Modified);
        QCOMPARE(back.Channels, uint16_t(2));
        QCOMPARE(back.SampleRate, 48000u);
        QCOMPARE(back.Time, record.Time);
        QCOMPARE(qsizetype(back.Partials.size()), partials.size());
        for (qsizetype i = 0; i < partials.size(); ++i) {
            QCOMPARE(QFile::encodeName(back.Partials[i].Path), QFile::encodeName(partials[i]));
            QCOMPARE(back.Partials[i].Target, QStringLiteral("/t/target.wav"));
            QCOMPARE(back.Partials[i].Complete, partials[i].size() % 2 == 0);
        }
        // Only the lock and the record remain. Neither the leftover record.new nor a temporary
        // file of either write is left behind.
        QCOMPARE(QDir(workspace.Path()).entryList(QDir::Files),
                 QStringList({QStringLiteral("lock"), QStringLiteral("record")}));
    }

    void documentKeepsItsStateRecorded()
    {
        const QString first = m_dir.filePath(QStringLiteral("doc-first"));
        const QString second = m_dir.filePath(QStringLiteral("doc-second"));
        QString firstWorkspace;
        QString secondWorkspace;
        {
            Twavefile doc;
            doc.TempFolder = first;
            const QString s0 = DocumentFixture::load(doc, 44100, 2, TestSignal::samples(2, 10));
            firstWorkspace = doc.WorkspaceFolder();
            // The first store is created inside the workspace made under the first TempFolder.
            QVERIFY(s0.startsWith(firstWorkspace));
            QVERIFY(lockHeld(firstWorkspace));
            doc.SourceName = QStringLiteral("/music/a.wav");
            // RecordState writes the current state into this workspace's record. A freshly loaded
            // document is not Modified.
            doc.RecordState();
            TWorkspaceRecord record = readRecord(firstWorkspace);
            QCOMPARE(record.StoreName, QFileInfo(s0).fileName());
            QVERIFY(!record.Modified);
            QCOMPARE(record.Channels, uint16_t(2));

            // A new temporary folder: new stores go there, and the record follows the current
            // state, so only one workspace of the document ever names unsaved changes.
            doc.TempFolder = second;
            // The undo entry is pushed before the load, which makes this a change, so the record
            // written next is Modified.
            doc.PushUndo();
            const QString s1 = DocumentFixture::load(doc, 44100, 2, TestSignal::samples(2, 20));
            secondWorkspace = doc.WorkspaceFolder();
            QVERIFY(s1.startsWith(secondWorkspace));
            doc.RecordState();
            record = readRecord(secondWorkspace);
            QVERIFY(record.Modified);
            QCOMPARE(record.StoreName, QFileInfo(s1).fileName());
            QCOMPARE(record.SourceName, QStringLiteral("/music/a.wav"));
            QVERIFY(record.History.isEmpty());  // its undo entry lives in the other workspace
            // The first workspace's record is rewritten with no store and no modification, so it
            // no longer names unsaved changes.
            QCOMPARE(readRecord(firstWorkspace).StoreName, QString());
            QVERIFY(!readRecord(firstWorkspace).Modified);

            // Registering a partial rewrites the current record at once, and so does unregistering
            // it, without a RecordState call.
            doc.RegisterPartial(QStringLiteral("/music/.a.wav.1.part"));
            QCOMPARE(readRecord(secondWorkspace).PartialPaths(),
                     QStringList({QStringLiteral("/music/.a.wav.1.part")}));
            doc.UnregisterPartial(QStringLiteral("/music/.a.wav.1.part"));
            QCOMPARE(readRecord(secondWorkspace).PartialPaths(), QStringList());

            // After Close the record stays, but it names no store and no unsaved changes.
            doc.Close();
            QVERIFY(!readRecord(secondWorkspace).Modified);
            QCOMPARE(readRecord(secondWorkspace).StoreName, QString());
        }
        // Destroying the document removes both workspaces and leaves both temporary folders empty.
        QVERIFY(!QFileInfo::exists(firstWorkspace));
        QVERIFY(!QFileInfo::exists(secondWorkspace));
        QCOMPARE(QDir(first).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
        QCOMPARE(QDir(second).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void swappedForLinkBeforeExit()
    {
        // Someone renames the workspace away and leaves a link to another folder in its place:
        // the end removes the workspace's own entries and nothing behind the link.
        const QString parent = m_dir.filePath(QStringLiteral("swapped"));
        const QString victim = m_dir.filePath(QStringLiteral("victim"));
        QVERIFY(QDir().mkpath(victim));
        QFile kept(victim + QStringLiteral("/kept.txt"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        QString moved;
        {
            auto doc = std::make_unique<Twavefile>();
            doc->TempFolder = parent;
            // TempFileName creates the workspace and reserves a store inside it, so there is a
            // folder to rename.
            const QString store = doc->TempFileName();
            const QString path = doc->WorkspaceFolder().chopped(1);
            moved = path + QStringLiteral("-moved");
            // The real workspace, with its lock and its store, now lives under moved, and the old
            // path is a symbolic link to victim.
            QVERIFY(QFile::rename(path, moved));
            QVERIFY(QFile::link(victim, path));
            QVERIFY(!store.isEmpty());
        }
        // Cleanup did not follow the link: the file in victim is untouched, while the renamed
        // workspace holds no entries.
        QVERIFY(QFile::exists(victim + QStringLiteral("/kept.txt")));
        QCOMPARE(QDir(moved).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }

    void defaultFolder_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<QByteArray>("home");
        QTest::addColumn<QByteArray>("temp");
        QTest::addColumn<QString>("expected");
        // The environment values come in row order: cache, home, temp. An empty value means the
        // variable is unset. Each expected folder ends with a separator.
        QTest::newRow("cache folder") << QByteArray("/c") << QByteArray("/h") << QByteArray("/t")
                                      << QStringLiteral("/c/Velmoria/Tarvelo/");
        QTest::newRow("home") << QByteArray() << QByteArray("/h") << QByteArray("/t")
                              << QStringLiteral("/h/.cache/Velmoria/Tarvelo/");
        QTest::newRow("no home: TMPDIR") << QByteArray() << QByteArray() << QByteArray("/t")
                                         << QStringLiteral("/t/");
        QTest::newRow("no home, no TMPDIR") << QByteArray() << QByteArray() << QByteArray()
                                            << QStringLiteral("/tmp/");
        // Relative values count as absent at every level, so the lookup falls through to /tmp.
        QTest::newRow("relative names ignored") << QByteArray("c") << QByteArray("h")
                                                << QByteArray("t") << QStringLiteral("/tmp/");
    }

    void defaultFolder()
    {
        QFETCH(QByteArray, cache);
        QFETCH(QByteArray, home);
        QFETCH(QByteArray, temp);
        QFETCH(QString, expected);
        // The three variables are saved first and restored before QCOMPARE, so a failing row does
        // not leave the environment changed for later tests.
        const QByteArray saved[] = {qgetenv("XDG_CACHE_HOME"), qgetenv("HOME"), qgetenv("TMPDIR")};
        const char *names[] = {"XDG_CACHE_HOME", "HOME", "TMPDIR"};
        const QByteArray values[] = {cache, home, temp};
        for (int i = 0; i < 3; ++i)
            values[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], values[i]);
        const QString folder = TWorkspace::DefaultFolder();
        for (int i = 0; i < 3; ++i)
            saved[i].isEmpty() ? qunsetenv(names[i]) : qputenv(names[i], saved[i]);
        QCOMPARE(folder, expected);
    }

    void defaultFolderCreatedPrivate()
    {
        const QByteArray saved = qgetenv("XDG_CACHE_HOME");
        const QString cache = m_dir.filePath(QStringLiteral("cache"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
        {
            // Constructing a workspace under DefaultFolder creates the missing folders below the
            // cache folder.
            TWorkspace workspace(TWorkspace::DefaultFolder());
            QVERIFY(workspace.Path().startsWith(cache + QStringLiteral("/Velmoria/Tarvelo/")));
        }
        // The variable is restored before the checks, so a failure cannot leave it pointing here.
        saved.isEmpty() ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", saved);
        // The cache folder and both levels under it are created owner-only, with mode 0700.
        for (const QString &folder : {cache, cache + QStringLiteral("/Velmoria"),
                                      cache + QStringLiteral("/Velmoria/Tarvelo")}) {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(folder).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, mode_t(0700));
        }
    }
};

QTEST_GUILESS_MAIN(tst_TWorkspace)
#include "tst_TWorkspace.moc"
