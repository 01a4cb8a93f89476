// What a start finds of processes that died: stale workspaces offered or removed, a live one left
// alone, registered save files and old loose stores removed, and a recovered state opened as a
// modified document. The stale workspaces are synthesised as a dead process leaves them (an
// unlocked lock file, a record, store files); tests/cli/tst_CrashRecovery kills real processes.
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "document/RecoveryScan.h"
#include "StaleWorkspace.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "document/Workspace.h"
#include "document/WorkspaceRecord.h"
#include "DocumentFixture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

namespace {

// Store file kinds a dead process may leave.
enum class Kind { Complete, Torn, Empty };
using Files = QList<QPair<QString, Kind>>;

// Writes a store of `frames` mono frames of the documented signal scaled by `scale`; a torn one
// has its header promise more than the file holds (killed mid-write), an empty one is 0 bytes.
void writeStore(const QString &path, Kind kind, int frames, int scale)
{
    std::vector<int16_t> samples = TestSignal::samples(1, frames);
    for (int16_t &s : samples)
        s = int16_t(s * scale / 4);
    if (kind == Kind::Empty) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        return;
    }
    QVERIFY(TestSignal::writeWav16(path, 44100, 1, samples));
    if (kind == Kind::Torn)
        QVERIFY(QFile::resize(path, 44 + frames));  // half the samples
}

// A canonical PCM WAV of Bits-bit integers (24 or 32), stereo, 44.1 kHz: a sine in both channels
// with noise in the lowest bits, so rounding, dither and depth all show in the bytes.
bool writeDeepWav(const QString &path, int bits, int frames)
{
    const int bytes = bits / 8;
    const uint32_t dataBytes = uint32_t(frames) * 2 * uint32_t(bytes);
    QByteArray out;
    const auto put = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    };
    out.append("RIFF");
    put(36 + dataBytes, 4);
    out.append("WAVEfmt ");
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(44100, 4);
    put(44100 * 2 * uint32_t(bytes), 4);
    put(2 * uint32_t(bytes), 2);
    put(uint32_t(bits), 2);
    out.append("data");
    put(dataBytes, 4);
    const double full = std::ldexp(1.0, bits - 1) - 1;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < 2; ++c) {
            const int32_t noise = int32_t(uint32_t(f * 2 + c) * 2654435761u) >> 20;
            put(uint32_t(int32_t(std::sin(f * 0.05 + c) * 0.6 * full) + noise), bytes);
        }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

Q_DECLARE_METATYPE(Files)

class tst_RecoveryScan : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_folder;  // the temporary folder of each test, fresh per test
    int m_counter = 0;

    // A workspace folder as a killed process leaves it: lock file (no one holds it), record,
    // the named stores. Returns the folder.
    QString staleWorkspace(const TWorkspaceRecord &record,
                           const Files &stores, int frames = 300)
    {
        const QString folder = StaleWorkspace::make(
            m_folder, QStringLiteral("st%1").arg(++m_counter, 4, 10, QLatin1Char('0')), record);
        int scale = 1;
        for (const auto &[name, kind] : stores)
            writeStore(folder + QLatin1Char('/') + name, kind, frames, scale++);
        return folder;
    }

    static TWorkspaceRecord record(const QString &store, bool modified,
                                   const QStringList &history = {})
    {
        TWorkspaceRecord r;
        r.SourceName = QStringLiteral("/music/song.wav");
        r.StoreName = store;
        r.History = history;
        r.Modified = modified;
        r.Channels = 1;
        r.SampleRate = 44100;
        r.Time = QDateTime::currentDateTimeUtc();
        return r;
    }

    QStringList entries() const { return StaleWorkspace::entries(m_folder); }

    // A user id that is not ours; -1 (the test skipped) when this user cannot give files away.
    static bool giveAway(const QString &path)
    {
        return ::lchown(QFile::encodeName(path).constData(), ::geteuid() + 4242, ::getegid()) == 0;
    }

    // The samples of a recovered document's current store.
    static std::vector<int16_t> current(const Twavefile &doc)
    {
        return TestSignal::readWav16(doc.StoreName);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_folder = m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction())
                                  + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
        QVERIFY(QDir().mkpath(m_folder));
    }

    void staleWorkspaces_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QStringList>("history");
        QTest::addColumn<Files>("files");
        QTest::addColumn<QString>("offered");  // '' = nothing offered, workspace removed

        const QString a = QStringLiteral("~tv0000000A.tmp");
        const QString b = QStringLiteral("~tv0000000B.tmp");
        const QString c = QStringLiteral("~tv0000000C.tmp");
        QTest::newRow("unsaved, complete")
            << b << true << QStringList{a} << Files{{a, Kind::Complete}, {b, Kind::Complete}} << b;
        QTest::newRow("nothing unsaved")
            << b << false << QStringList{a} << Files{{a, Kind::Complete}, {b, Kind::Complete}}
            << QString();
        QTest::newRow("current torn: newest complete state")
            << c << true << QStringList{b, a}
            << Files{{a, Kind::Complete}, {b, Kind::Complete}, {c, Kind::Torn}} << b;
        QTest::newRow("every state torn or empty")
            << b << true << QStringList{a} << Files{{a, Kind::Empty}, {b, Kind::Torn}} << QString();
        QTest::newRow("killed before the first state (no store, an empty reserved one)")
            << QString() << false << QStringList() << Files{{a, Kind::Empty}} << QString();
        QTest::newRow("record naming a file outside its folder")
            << QStringLiteral("../~tv0000000A.tmp") << true << QStringList()
            << Files{{a, Kind::Complete}} << QString();
    }

    void staleWorkspaces()
    {
        QFETCH(QString, store);
        QFETCH(bool, modified);
        QFETCH(QStringList, history);
        QFETCH(Files, files);
        QFETCH(QString, offered);
        const QString folder = staleWorkspace(record(store, modified, history), files);

        TRecoveryScan scan(m_folder);
        if (offered.isEmpty()) {
            QVERIFY(scan.Offers().empty());
            QVERIFY(!QFileInfo::exists(folder));
            QCOMPARE(entries(), QStringList());
            return;
        }
        QCOMPARE(scan.Offers().size(), size_t(1));
        const TRecoveryOffer &offer = scan.Offers().front();
        QCOMPARE(offer.StoreName, folder + QLatin1Char('/') + offered);
        QCOMPARE(offer.SourceName, QStringLiteral("/music/song.wav"));
        QCOMPARE(offer.Frames, 300u);
        QCOMPARE(offer.Channels, uint16_t(1));
        QVERIFY(QFileInfo::exists(folder));  // kept until answered
        scan.Remove(0);
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(entries(), QStringList());
    }

    void liveWorkspaceUntouched()
    {
        // Another document, alive, with unsaved changes in the same folder.
        Twavefile live;
        live.TempFolder = m_folder;
        const QString store = DocumentFixture::load(live, 44100, 1, TestSignal::samples(1, 100));
        live.SourceName = QStringLiteral("/music/live.wav");
        live.Modified = true;
        live.RecordState();
        const QString partial = m_dir.filePath(QStringLiteral(".live.wav.part"));
        QFile(partial).open(QIODevice::WriteOnly);
        live.RegisterPartial(partial);
        const QStringList before = QDir(live.WorkspaceFolder()).entryList(QDir::Files);

        TRecoveryScan scan(m_folder);
        QVERIFY(scan.Offers().empty());
        QCOMPARE(QDir(live.WorkspaceFolder()).entryList(QDir::Files), before);
        QCOMPARE(TestSignal::readWav16(store), TestSignal::samples(1, 100));
        QVERIFY(QFile::exists(partial));
        live.UnregisterPartial(partial);
        QFile::remove(partial);
    }

    void offersHeldWhileAsked()
    {
        const QString b = QStringLiteral("~tv0000000B.tmp");
        staleWorkspace(record(b, true), {{b, Kind::Complete}});
        TRecoveryScan first(m_folder);
        QCOMPARE(first.Offers().size(), size_t(1));
        {
            TRecoveryScan second(m_folder);  // a second editor starting meanwhile
            QVERIFY(second.Offers().empty());
        }
        QVERIFY(QFile::exists(first.Offers().front().StoreName));
    }

    void strayFilesRemoved()
    {
        // A save file the dead process registered, one that is a link (never followed), loose
        // stores of the old layout (one a link), a folder abandoned half set up long ago.
        const QString outside = m_dir.filePath(QStringLiteral("strayOutside"));
        QDir().mkpath(outside);
        const QString partial = outside + QStringLiteral("/.song.wav.0000abcd.part");
        const QString victim = outside + QStringLiteral("/victim.wav");
        const QString linkedPartial = outside + QStringLiteral("/.other.wav.00000099.part");
        for (const QString &name : {partial, victim}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("data");
        }
        QVERIFY(QFile::link(victim, linkedPartial));
        TWorkspaceRecord stale = record(QString(), false);
        stale.Partials = {{partial, QString(), false}, {linkedPartial, QString(), false}};
        staleWorkspace(stale, {});

        const QString loose = m_folder + QStringLiteral("/~tv0123ABCD.tmp");
        QFile(loose).open(QIODevice::WriteOnly);
        const QString looseLink = m_folder + QStringLiteral("/~tv0123ABCE.tmp");
        QVERIFY(QFile::link(victim, looseLink));
        const QString unrelated = m_folder + QStringLiteral("/~tvnotastore.tmp");
        QFile(unrelated).open(QIODevice::WriteOnly);
        const QString oldSetup = m_folder + QStringLiteral("/.~tvws-new-abcdef");
        const QString youngSetup = m_folder + QStringLiteral("/.~tvws-new-ghijkl");
        for (const QString &setup : {oldSetup, youngSetup}) {
            QDir().mkpath(setup);
            QFile::setPermissions(setup, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        const struct utimbuf longAgo{100000, 100000};
        QCOMPARE(::utime(QFile::encodeName(oldSetup).constData(), &longAgo), 0);

        TRecoveryScan scan(m_folder);
        QVERIFY(scan.Offers().empty());
        QVERIFY(!QFile::exists(partial));
        QVERIFY(QFileInfo(linkedPartial).isSymLink());
        QVERIFY(!QFile::exists(loose));
        QVERIFY(QFileInfo(looseLink).isSymLink());
        QCOMPARE(QFile(victim).size(), 4);
        QVERIFY(QFile::exists(unrelated));
        QVERIFY(!QFileInfo::exists(oldSetup));
        QVERIFY(QFileInfo::exists(youngSetup));  // may be another process setting up
    }

    // A save that died while copying into its target left the whole new file, listed as
    // complete: the scan keeps it and reports it with its target.
    void completeSaveFileKept()
    {
        const QString outside = m_dir.filePath(QStringLiteral("keptOutside"));
        QDir().mkpath(outside);
        const QString target = outside + QStringLiteral("/song.wav");
        const QString partial = outside + QStringLiteral("/.song.wav.0000beef.part");
        QFile file(partial);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the whole new file");
        file.close();
        TWorkspaceRecord stale = record(QString(), false);
        stale.Partials = {{partial, target, true}};
        staleWorkspace(stale, {});

        TRecoveryScan scan(m_folder);
        QCOMPARE(QFile(partial).size(), 18);
        QCOMPARE(scan.KeptSaves().size(), size_t(1));
        QCOMPARE(scan.KeptSaves().front().Path, partial);
        QCOMPARE(scan.KeptSaves().front().Target, target);
    }

    void recoverAndDiscard()
    {
        const QString a = QStringLiteral("~tv0000000A.tmp");
        const QString b = QStringLiteral("~tv0000000B.tmp");
        TWorkspaceRecord older = record(a, true);
        older.Time = older.Time.addSecs(-60);
        older.SourceName = QStringLiteral("/music/older.wav");
        const QString olderFolder = staleWorkspace(older, {{a, Kind::Complete}});
        const QString newerFolder = staleWorkspace(record(b, true), {{b, Kind::Complete}}, 500);
        const std::vector<int16_t> expected = TestSignal::readWav16(newerFolder + '/' + b);

        TRecoveryScan scan(m_folder);
        QCOMPARE(scan.Offers().size(), size_t(2));
        QCOMPARE(scan.Offers()[0].Workspace, newerFolder);  // newest first
        QCOMPARE(scan.Offers()[1].Workspace, olderFolder);

        Twavefile doc;
        doc.TempFolder = m_folder;
        QSignalSpy loaded(&doc, &Twavefile::OnLoaded);
        doc.Recover(scan.Offers()[0].StoreName, scan.Offers()[0].SourceName);
        scan.Remove(0);
        QVERIFY(loaded.wait(10000));
        QVERIFY(doc.Ready);
        QVERIFY(doc.Modified);
        QCOMPARE(doc.SourceName, QStringLiteral("/music/song.wav"));
        QCOMPARE(doc.Samples, 500u);
        QVERIFY(!doc.Index.empty());
        QVERIFY(doc.StoreName.startsWith(doc.WorkspaceFolder()));
        QCOMPARE(TestSignal::readWav16(doc.StoreName), expected);
        QVERIFY(!QFileInfo::exists(newerFolder));

        scan.Remove(1);  // discard
        QVERIFY(!QFileInfo::exists(olderFolder));
        QCOMPARE(entries(), QStringList({QFileInfo(doc.WorkspaceFolder().chopped(1)).fileName()}));

        // The recovered document is recorded as unsaved in its new workspace.
        const TWorkspaceRecord recorded = StaleWorkspace::record(doc.WorkspaceFolder());
        QVERIFY(recorded.Modified);
        QCOMPARE(recorded.StoreName, QFileInfo(doc.StoreName).fileName());
        QCOMPARE(recorded.SourceName, QStringLiteral("/music/song.wav"));
    }

    void othersFilesUntouched()
    {
        // Planted by someone else, or naming what is not a save file of ours beside its target:
        // none of it is deleted, whatever the records say.
        const QString b = QStringLiteral("~tv0000000B.tmp");
        const QString outside = m_dir.filePath(QStringLiteral("othersOutside"));
        QVERIFY(QDir().mkpath(outside + QStringLiteral("/elsewhere")));
        const QString victim = outside + QStringLiteral("/victim.wav");
        const QString wrongPattern = outside + QStringLiteral("/.victim.wav.part");
        const QString notBeside = outside + QStringLiteral("/.song.wav.0000abcd.part");
        const QString complete = outside + QStringLiteral("/.kept.wav.0000abce.part");
        for (const QString &name : {victim, wrongPattern, notBeside, complete}) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("data");
        }
        TWorkspaceRecord stale = record(QString(), false);
        stale.Partials = {{victim, QString(), false},
                          {wrongPattern, QString(), false},
                          {notBeside, outside + QStringLiteral("/elsewhere/song.wav"), false},
                          {complete, QString(), true}};
        staleWorkspace(stale, {});
        // A workspace of ours others may enter: not one we made, left alone.
        const QString open = staleWorkspace(record(b, false), {{b, Kind::Complete}});
        QFile::setPermissions(open, QFile::permissions(open) | QFile::ReadOther | QFile::ExeOther);

        const bool foreignPlanted = [&] {
            const QString foreign = staleWorkspace(record(b, true), {{b, Kind::Complete}});
            return giveAway(foreign + QLatin1Char('/') + b) && giveAway(foreign);
        }();

        TRecoveryScan scan(m_folder);
        QVERIFY(scan.Offers().empty());
        for (const QString &name : {victim, wrongPattern, notBeside, complete})
            QCOMPARE(QFile(name).size(), 4);
        QCOMPARE(scan.KeptSaves().size(), size_t(1));
        QCOMPARE(scan.KeptSaves().front().Path, complete);
        QCOMPARE(scan.KeptSaves().front().Target, outside + QStringLiteral("/kept.wav"));
        QVERIFY(QFile::exists(open + QLatin1Char('/') + b));
        QCOMPARE(entries().size(), foreignPlanted ? 2 : 1);
        if (!foreignPlanted)
            QSKIP("files cannot be given to another user here");
    }

    void unsafeTemporaryFolders_data()
    {
        QTest::addColumn<int>("mode");        // of the temporary folder
        QTest::addColumn<int>("aboveMode");   // of the folder above it
        QTest::addColumn<bool>("foreign");    // the temporary folder belongs to another user
        QTest::addColumn<bool>("accepted");
        QTest::newRow("own, private") << 0700 << 0700 << false << true;
        QTest::newRow("shared with the sticky bit") << 01777 << 0755 << false << true;
        QTest::newRow("others may write") << 0777 << 0755 << false << false;
        QTest::newRow("group may write") << 0770 << 0755 << false << false;
        QTest::newRow("the folder above: others may write") << 0700 << 0777 << false << false;
        QTest::newRow("another user's") << 0755 << 0755 << true << false;
    }

    void unsafeTemporaryFolders()
    {
        QFETCH(int, mode);
        QFETCH(int, aboveMode);
        QFETCH(bool, foreign);
        QFETCH(bool, accepted);
        const QString folder = m_folder + QStringLiteral("/tmp");
        QVERIFY(QDir().mkpath(folder));
        const QString b = QStringLiteral("~tv0000000B.tmp");
        const QString stale =
            StaleWorkspace::make(folder, QStringLiteral("x00001"), record(b, false));
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(mode)), 0);
        QCOMPARE(::chmod(QFile::encodeName(m_folder).constData(), mode_t(aboveMode)), 0);
        if (foreign && !giveAway(folder))
            QSKIP("files cannot be given to another user here");

        const QString problem = TWorkspace::FolderProblem(folder);
        TRecoveryScan scan(folder);
        QCOMPARE(scan.Problem(), problem);
        QCOMPARE(problem.isEmpty(), accepted);
        QCOMPARE(QFileInfo::exists(stale), !accepted);  // the stale one cleaned only when safe
        Twavefile doc;
        doc.TempFolder = folder;
        QCOMPARE(doc.TempFileName().isEmpty(), !accepted);
        if (!accepted) {
            QVERIFY(problem.contains(folder));
            QCOMPARE(doc.WorkspaceProblem(), problem);
            QVERIFY_THROWS_EXCEPTION(EngineError, doc.NewOutput(100));
        }
        ::chmod(QFile::encodeName(m_folder).constData(), 0700);
    }

    void recoveryKeepsHistoryAndTags()
    {
        // Three states with the current one between them, and a tag change made on it: undo
        // and redo reach them all, the tags (cover included) come back, and a tag change made
        // afterwards is recorded at once.
        const QString a = QStringLiteral("~tv0000000A.tmp");
        const QString b = QStringLiteral("~tv0000000B.tmp");
        const QString c = QStringLiteral("~tv0000000C.tmp");
        const QByteArray cover("\x89PNG not really", 15);
        TWorkspaceRecord stale = record(b, true, {a});
        stale.Redo = {c};
        stale.Tags.Fields = {{QStringLiteral("title"), QStringLiteral("Now")}};
        stale.Tags.CoverFile = QStringLiteral("cover-1");
        stale.Tags.CoverMimeType = QStringLiteral("image/png");
        TWorkspaceRecord::TTagState before;
        before.Depth = 1;
        before.Fields = {{QStringLiteral("title"), QStringLiteral("Before")}};
        stale.TagUndo = {before};
        const QString folder = staleWorkspace(
            stale, {{a, Kind::Complete}, {b, Kind::Complete}, {c, Kind::Complete}});
        QFile coverFile(folder + QStringLiteral("/cover-1"));
        QVERIFY(coverFile.open(QIODevice::WriteOnly));
        coverFile.write(cover);
        coverFile.close();
        std::map<QString, std::vector<int16_t>> states;
        for (const QString &name : {a, b, c})
            states[name] = TestSignal::readWav16(folder + QLatin1Char('/') + name);

        TRecoveryScan scan(m_folder);
        QCOMPARE(scan.Offers().size(), size_t(1));
        Twavefile doc;
        doc.TempFolder = m_folder;
        QSignalSpy loaded(&doc, &Twavefile::OnLoaded);
        QSignalSpy ready(&doc, &Twavefile::OnReady);
        doc.Recover(scan.Offers()[0]);
        scan.Remove(0);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(current(doc), states[b]);
        QCOMPARE(doc.Tags.Fields.value(QStringLiteral("title")), QStringLiteral("Now"));
        QCOMPARE(doc.Tags.Cover, cover);
        QCOMPARE(doc.Tags.CoverMimeType, QStringLiteral("image/png"));

        struct Step {
            bool undo;
            QString store;
            QString title;
        };
        const Step steps[] = {{true, b, QStringLiteral("Before")},
                              {true, a, QStringLiteral("Before")},
                              {false, b, QStringLiteral("Before")},
                              {false, b, QStringLiteral("Now")},
                              {false, c, QStringLiteral("Now")}};
        for (const Step &step : steps) {
            const QString storeBefore = doc.StoreName;
            ready.clear();
            step.undo ? doc.Undo() : doc.Redo();
            if (doc.StoreName != storeBefore)
                QVERIFY(ready.wait(10000));
            QCOMPARE(current(doc), states[step.store]);
            QCOMPARE(doc.Tags.Fields.value(QStringLiteral("title")), step.title);
        }
        QVERIFY(!doc.CanRedo());
        QVERIFY(doc.Modified);

        TAudioTags later = doc.Tags;
        later.set(QStringLiteral("title"), QStringLiteral("Later"));
        QVERIFY(doc.SetTags(later));
        const TWorkspaceRecord recorded = StaleWorkspace::record(doc.WorkspaceFolder());
        QCOMPARE(recorded.Tags.Fields.value(QStringLiteral("title")), QStringLiteral("Later"));
        QCOMPARE(recorded.TagUndo.size(), size_t(2));
        QFile kept(doc.WorkspaceFolder() + recorded.Tags.CoverFile);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), cover);
    }

    void recoveryKeepsMarkers()
    {
        // The markers of the current state, of each undo and redo entry and of a marker step
        // come back with their states, in their places.
        const QString a = QStringLiteral("~tv0000000A.tmp");
        const QString b = QStringLiteral("~tv0000000B.tmp");
        const QString c = QStringLiteral("~tv0000000C.tmp");
        const auto markers = [](const QString &name, int64_t start, int64_t end) {
            TMarkerList list;
            list.Add({start, end, name});
            return list;
        };
        TWorkspaceRecord stale = record(b, true, {a});
        stale.Redo = {c};
        stale.Markers = markers(QStringLiteral("now"), 10, 20);
        stale.HistoryMarkers = {markers(QStringLiteral("older"), 5, 5)};
        stale.RedoMarkers = {markers(QStringLiteral("undone"), 30, 30)};
        TWorkspaceRecord::TTagState step;
        step.Depth = 1;
        step.Markers = markers(QStringLiteral("before the step"), 12, 12);
        stale.TagUndo = {step};
        staleWorkspace(stale, {{a, Kind::Complete}, {b, Kind::Complete}, {c, Kind::Complete}});

        TRecoveryScan scan(m_folder);
        QCOMPARE(scan.Offers().size(), size_t(1));
        Twavefile doc;
        doc.TempFolder = m_folder;
        QSignalSpy loaded(&doc, &Twavefile::OnLoaded);
        QSignalSpy ready(&doc, &Twavefile::OnReady);
        doc.Recover(scan.Offers()[0]);
        scan.Remove(0);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(doc.Markers, stale.Markers);
        const struct {
            bool undo;
            TMarkerList markers;
        } steps[] = {{true, step.Markers},  {true, stale.HistoryMarkers[0]},
                     {false, step.Markers}, {false, stale.Markers},
                     {false, stale.RedoMarkers[0]}};
        for (const auto &s : steps) {
            const QString storeBefore = doc.StoreName;
            ready.clear();
            s.undo ? doc.Undo() : doc.Redo();
            if (doc.StoreName != storeBefore)
                QVERIFY(ready.wait(10000));
            QCOMPARE(doc.Markers, s.markers);
        }
    }

    void crashRightAfterRecover()
    {
        // What a process killed straight after Recover leaves (its workspace as it is on disk,
        // its lock gone) is offered again, history and all: nothing waits for a later record.
        const QString a = QStringLiteral("~tv0000000A.tmp");
        const QString b = QStringLiteral("~tv0000000B.tmp");
        const QString folder
            = staleWorkspace(record(b, true, {a}), {{a, Kind::Complete}, {b, Kind::Complete}});
        const std::vector<int16_t> expected = TestSignal::readWav16(folder + QLatin1Char('/') + b);

        const QString left = m_dir.filePath(QStringLiteral("leftByCrash"));
        QVERIFY(QDir().mkpath(left));
        {
            TRecoveryScan scan(m_folder);
            QCOMPARE(scan.Offers().size(), size_t(1));
            Twavefile doc;
            doc.TempFolder = m_folder;
            doc.Recover(scan.Offers()[0]);
            scan.Remove(0);
            // No event has run: the index build has not ended, nothing else was recorded.
            const QString workspace = doc.WorkspaceFolder();
            const QString copy = StaleWorkspace::make(left, QStringLiteral("copy01"), {});
            for (const QString &name : StaleWorkspace::entries(workspace)) {
                QFile::remove(copy + QLatin1Char('/') + name);
                QVERIFY(QFile::copy(workspace + name, copy + QLatin1Char('/') + name));
            }
        }
        TRecoveryScan again(left);
        QCOMPARE(again.Offers().size(), size_t(1));
        QCOMPARE(TestSignal::readWav16(again.Offers()[0].StoreName), expected);
        QCOMPARE(again.Offers()[0].History.size(), 1);
        QCOMPARE(again.Offers()[0].SourceName, QStringLiteral("/music/song.wav"));
    }

    // The same edit of a deep source, once saved by the process that made it and once by a
    // process that recovered it after a crash: the files are the same, byte for byte (the
    // recovered document knows the source's depth and the depth its saves write).
    void recoveredDeepDocumentSavesAsTheLostOneWould_data()
    {
        QTest::addColumn<int>("bits");
        QTest::addColumn<QString>("extension");
        QTest::newRow("24-bit WAV saved as WAV") << 24 << "wav";
        QTest::newRow("24-bit WAV saved as FLAC") << 24 << "flac";
        QTest::newRow("32-bit WAV saved as WAV") << 32 << "wav";
    }
    void recoveredDeepDocumentSavesAsTheLostOneWould()
    {
        QFETCH(int, bits);
        QFETCH(QString, extension);
        const QString source = m_dir.filePath(QStringLiteral("44100-2-%1.wav").arg(bits));
        QVERIFY(writeDeepWav(source, bits, 20000));
        const auto run = [](Twavefile &doc, const std::function<void()> &start) {
            QSignalSpy ready(&doc, &Twavefile::OnReady);
            QSignalSpy failed(&doc, &Twavefile::OnMessage);
            start();
            QVERIFY(ready.wait(60000));
            QVERIFY2(failed.isEmpty(), qPrintable(doc.ErrorText));
        };
        const QString lostFile = m_folder + QStringLiteral("/lost.") + extension;
        const QString recoveredFile = m_folder + QStringLiteral("/recovered.") + extension;
        const QString left = m_folder + QStringLiteral("/leftByCrash");
        QVERIFY(QDir().mkpath(left));
        {
            Twavefile lost;
            lost.TempFolder = m_folder;
            run(lost, [&] { lost.Open(source); });
            run(lost, [&] { lost.Amplify(80, 0, lost.Samples); });
            // What a crash now would leave: the workspace as it is on disk, its lock gone.
            const QString copy = StaleWorkspace::make(left, QStringLiteral("copy01"), {});
            for (const QString &name : StaleWorkspace::entries(lost.WorkspaceFolder())) {
                QFile::remove(copy + QLatin1Char('/') + name);
                QVERIFY(QFile::copy(lost.WorkspaceFolder() + name, copy + QLatin1Char('/') + name));
            }
            run(lost, [&] { QVERIFY(lost.SaveRange(lostFile, 0, lost.Samples)); });
        }
        TRecoveryScan scan(left);
        QCOMPARE(scan.Offers().size(), size_t(1));
        Twavefile found;
        found.TempFolder = m_folder;
        QSignalSpy loaded(&found, &Twavefile::OnLoaded);
        found.Recover(scan.Offers()[0]);
        scan.Remove(0);
        QVERIFY(loaded.wait(60000));
        run(found, [&] { QVERIFY(found.SaveRange(recoveredFile, 0, found.Samples)); });
        const QByteArray expected = bytesOf(lostFile);
        QVERIFY(expected.size() > 10000);
        QVERIFY(bytesOf(recoveredFile) == expected);
    }

    // A float store's offer counts its frames by 4-byte samples.
    void offerCountsFramesOfFloatStores()
    {
        const QString b = QStringLiteral("~tv0000000B.tmp");
        const QString folder = staleWorkspace(record(b, true), {});
        const int frames = 1000;
        const TWaveHeader header = MakeWaveHeader(44100, 2, frames * 2 * 4, TStoreKind::Float32);
        QFile store(folder + QLatin1Char('/') + b);
        QVERIFY(store.open(QIODevice::WriteOnly));
        store.write(reinterpret_cast<const char *>(&header), sizeof header);
        store.write(QByteArray(frames * 2 * 4, '\0'));
        store.close();
        TRecoveryScan scan(m_folder);
        QCOMPARE(scan.Offers().size(), size_t(1));
        QCOMPARE(scan.Offers()[0].Frames, int64_t(frames));
    }

    // A take being recorded when its process died: cut back to the frames its header counts
    // (the last durable ones) and offered as the current state, above the document's own state
    // when it was recorded into one; a take with nothing durable is no offer.
    void takeCutBackToItsDurableFrames_data()
    {
        QTest::addColumn<bool>("intoDocument");
        QTest::addColumn<int>("durable");
        QTest::newRow("new document") << false << 200;
        QTest::newRow("into a document") << true << 200;
        QTest::newRow("nothing durable") << false << 0;
    }
    void takeCutBackToItsDurableFrames()
    {
        QFETCH(bool, intoDocument);
        QFETCH(int, durable);
        const QString a = QStringLiteral("~tv0000000A.tmp");
        const QString take = QStringLiteral("~tv0000000C.tmp");
        TWorkspaceRecord r = record(intoDocument ? a : QString(), false);
        r.Take = take;
        const QString folder = staleWorkspace(r, intoDocument ? Files{{a, Kind::Complete}} : Files{});
        const QString takeFile = folder + QLatin1Char('/') + take;
        writeStore(takeFile, Kind::Complete, 300, 3);
        const std::vector<int16_t> written = TestSignal::readWav16(takeFile);
        // The header as the recorder last made it durable: fewer frames than the file holds.
        const TWaveHeader header = MakeWaveHeader(44100, 1, durable * 2);
        QFile file(takeFile);
        QVERIFY(file.open(QIODevice::ReadWrite));
        file.write(reinterpret_cast<const char *>(&header), sizeof header);
        file.close();

        TRecoveryScan scan(m_folder);
        if (durable == 0) {
            QCOMPARE(scan.Offers().size(), size_t(0));
            return;
        }
        QCOMPARE(scan.Offers().size(), size_t(1));
        const TRecoveryOffer &offer = scan.Offers()[0];
        QCOMPARE(offer.StoreName, takeFile);
        QCOMPARE(offer.Frames, int64_t(durable));
        QCOMPARE(QFileInfo(takeFile).size(), qint64(44 + durable * 2));
        const std::vector<int16_t> kept = TestSignal::readWav16(takeFile);
        QVERIFY(std::equal(kept.begin(), kept.end(), written.begin()));
        QCOMPARE(offer.History, intoDocument ? QStringList{folder + QLatin1Char('/') + a} : QStringList{});
    }

    // Names planted in a shared temporary folder by the thousand: those that cannot be ours
    // cost no system call at all, and those that could be are looked at up to a bound.
    void plantedNamesCostLittle()
    {
        for (int i = 0; i < 1500; ++i) {
            const QString n = QString::number(i);
            // Too long, too short, a wrong letter, or the shape of no file of ours.
            for (const QString &name :
                 {QStringLiteral("~tvws-%1abcdefg").arg(n), QStringLiteral("~tvws-%1").arg(n),
                  QStringLiteral("~tvws-cli-%1-x").arg(n),
                  QStringLiteral("~tv%1.tmp").arg(i, 8, 16, QLatin1Char('g'))}) {
                const QByteArray file = QFile::encodeName(m_folder + QLatin1Char('/') + name);
                const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0600);
                QVERIFY(fd >= 0);
                ::close(fd);
            }
        }
        {
            TRecoveryScan scan(m_folder);
            QCOMPARE(scan.Looked(), 0);
        }
        if (::geteuid() != 0)
            QSKIP("planting another user's folders needs root");
        for (int i = 0; i < 1200; ++i) {
            const QString name =
                m_folder + QStringLiteral("/~tvws-P%1").arg(i, 5, 10, QLatin1Char('0'));
            QVERIFY(QDir().mkdir(name));
            QVERIFY(giveAway(name));
        }
        TRecoveryScan scan(m_folder);
        QCOMPARE(scan.Looked(), 1000);
        QVERIFY(scan.Offers().empty());
    }

    // A process told to end keeps unsaved changes for the next start (record, store and
    // history), and leaves nothing when there are none.
    void endingKeepsOnlyUnsavedChanges_data()
    {
        QTest::addColumn<bool>("modified");
        QTest::newRow("unsaved changes") << true;
        QTest::newRow("nothing unsaved") << false;
    }
    void endingKeepsOnlyUnsavedChanges()
    {
        QFETCH(bool, modified);
        const QString source = m_dir.filePath(QStringLiteral("44100-1-16.wav"));
        const std::vector<int16_t> samples = TestSignal::samples(1, 5000);
        QVERIFY(TestSignal::writeWav16(source, 44100, 1, samples));
        const QString temp = m_folder + QStringLiteral("/temp");
        QVERIFY(QDir().mkpath(temp));
        std::vector<int16_t> expected;
        {
            Twavefile doc;
            doc.TempFolder = temp;
            QSignalSpy ready(&doc, &Twavefile::OnReady);
            doc.Open(source);
            QVERIFY(ready.wait(60000));
            if (modified) {
                ready.clear();
                doc.Invert();
                QVERIFY(ready.wait(60000));
                expected = TestSignal::readWav16(doc.StoreName);
            }
            doc.KeepUnsavedForRecovery();
        }
        TRecoveryScan scan(temp);
        if (!modified) {
            QVERIFY(scan.Offers().empty());
            QCOMPARE(StaleWorkspace::entries(temp), QStringList());
            return;
        }
        QCOMPARE(scan.Offers().size(), size_t(1));
        QCOMPARE(scan.Offers()[0].SourceName, source);
        QCOMPARE(scan.Offers()[0].History.size(), 1);
        QVERIFY(TestSignal::readWav16(scan.Offers()[0].StoreName) == expected);
    }

    void recoverThatCannotOpenKeepsTheFiles()
    {
        const QString b = QStringLiteral("~tv0000000B.tmp");
        const QString folder = staleWorkspace(record(b, true), {{b, Kind::Complete}});
        TRecoveryScan scan(m_folder);
        QCOMPARE(scan.Offers().size(), size_t(1));
        // Damaged after the scan looked at it: the header now promises more than is there.
        QVERIFY(QFile::resize(scan.Offers()[0].StoreName, 100));
        Twavefile doc;
        doc.TempFolder = m_folder;
        try {
            doc.Recover(scan.Offers()[0]);
            QFAIL("a store that cannot be opened was recovered");
        } catch (const EngineError &error) {
            QVERIFY2(error.message().contains(folder), qPrintable(error.message()));
        }
        QVERIFY(QFile::exists(folder + QLatin1Char('/') + b));
        QVERIFY(StaleWorkspace::record(folder).Modified);
        QVERIFY(doc.StoreName.isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_RecoveryScan)
#include "tst_RecoveryScan.moc"
