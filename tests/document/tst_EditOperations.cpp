/*
 * Exercises the document's edits (Delete, InsertSilence, Copy, Cut, Paste, Undo, Redo) on
 * EditFixture documents built from ramp samples. Each edit runs through f.run, and the result is
 * compared with slices of the original joined in the expected order. verifyConsistent then checks
 * that the header sizes agree with the store. Clipboard tests put WAVE bytes under the CF_WAVE
 * format. DiskSpace::setOverride fakes the free space, and cleanup resets it after every test. The
 * failure tests force cancellation, a full disk or an unusable temporary folder, then check that
 * the previous store, index and history survive.
 */
#include "core/DiskSpace.h"
#include "EditFixture.h"
#include "document/EditOperations.h"
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "SampleFrames.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>
#include <QMimeData>
#include <QTest>
#include <cstring>

using namespace SampleFrames;

namespace {

// A clip as another program (or another document) would put it on the clipboard.
QByteArray makeClip(uint16_t channels, uint32_t claimedBytes, const Samples &data)
{
    // The header states claimedBytes whatever the data holds, so a clip can claim more than it
    // carries.
    TWaveHeader header = MakeWaveHeader(8000, channels, claimedBytes);
    QByteArray clip(reinterpret_cast<const char *>(&header), sizeof header);
    // Two bytes per sample, as in a 16-bit store.
    clip.append(reinterpret_cast<const char *>(data.data()), qsizetype(data.size() * 2));
    return clip;
}

void putOnClipboard(const QByteArray &clip)
{
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("CF_WAVE"), clip);
    QGuiApplication::clipboard()->setMimeData(mime);
}

QByteArray clipboardBytes(const QString &format)
{
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // Empty when the clipboard holds no MIME data or lacks the format.
    return mime ? mime->data(format) : QByteArray();
}

// The document's sizes agree with its store after a rewrite.
void verifyConsistent(EditFixture &f, int frames)
{
    Twavefile &doc = f.Doc;
    QCOMPARE(doc.Samples, uint32_t(frames));
    // Two bytes per sample per channel; for example, 700 stereo frames give 2800 bytes.
    QCOMPARE(doc.DataSize, uint32_t(frames * doc.Channels * 2));
    QCOMPARE(doc.Header.DataSize, doc.DataSize);
    // The RIFF size counts the data plus the 36 header bytes after the RIFF size field of the
    // 44-byte header.
    QCOMPARE(doc.Header.RiffSize, doc.DataSize + 36);
    // Count is in samples, not frames.
    QCOMPARE(doc.Store->Count(), int64_t(frames) * doc.Channels);
    QCOMPARE(doc.Store->FileName(), doc.StoreName);
    // No output left open, the document ready and the progress back to 0 show that the rewrite has
    // finished.
    QVERIFY(!doc.Output);
    QVERIFY(doc.Ready);
    QCOMPARE(doc.Progress.load(), 0);
}

} // namespace

class tst_EditOperations : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function, so a test that fails while the override is set does not
    // leave fake free space for the next one.
    void cleanup() { DiskSpace::setOverride(-1); }

    void deleteRange_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        // Even the empty range 300..300 must produce a new store and one undo step, as the checks
        // below require.
        QTest::newRow("mono, empty range") << 1 << 300 << 300;
        QTest::newRow("stereo, whole document") << 2 << 0 << 700;
        QTest::newRow("6 channels, middle") << 6 << 100 << 650;
        QTest::newRow("stereo, head") << 2 << 0 << 200;
    }
    void deleteRange()
    {
        QFETCH(int, channels);
        QFETCH(int, start);
        QFETCH(int, stop);
        const Samples before = ramp(channels, 700);
        EditFixture f(channels, before);
        const QString oldStore = f.Doc.StoreName;

        QVERIFY(f.run([&](Twavefile &d) { d.Delete(start, stop); }));
        QCOMPARE(f.samples(),
                 join({slice(before, channels, 0, start), slice(before, channels, stop, 700)}));
        verifyConsistent(f, 700 - (stop - start));
        QVERIFY(f.Doc.StoreName != oldStore);
        // The undo step is the old store's file, which must still exist on disk.
        QCOMPARE(f.Doc.UndoStack.Names(), QStringList{oldStore});
        QVERIFY(QFile::exists(oldStore));
        QVERIFY(f.Doc.Modified);
    }

    void insertSilence_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("length");
        QTest::newRow("mono, at 0") << 1 << 0 << 250;
        QTest::newRow("stereo, middle") << 2 << 333 << 20000;
        QTest::newRow("6 channels, at the end") << 6 << 600 << 7;
        // A length of 0 still counts as an edit: one undo step is expected.
        QTest::newRow("stereo, 0 frames") << 2 << 100 << 0;
    }
    void insertSilence()
    {
        QFETCH(int, channels);
        QFETCH(int, position);
        QFETCH(int, length);
        const Samples before = ramp(channels, 600);
        EditFixture f(channels, before);

        QVERIFY(f.run([&](Twavefile &d) { d.InsertSilence(position, length); }));
        QCOMPARE(f.samples(), join({slice(before, channels, 0, position),
                                    Samples(size_t(length) * channels, 0),
                                    slice(before, channels, position, 600)}));
        verifyConsistent(f, 600 + length);
        QCOMPARE(f.Doc.UndoStack.Names().size(), 1);
    }

    // Delete and insert silence build the new index from the old one and the old samples:
    // it equals a rebuild whether or not the shift keeps the index blocks aligned.
    void indexFollowsTheEdit_data()
    {
        QTest::addColumn<bool>("silence");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("at");  // delete: start; silence: position
        QTest::addColumn<int>("frames");  // delete: frames deleted; silence: its length
        QTest::newRow("delete, aligned") << false << 2 << 1024 << 2048;
        QTest::newRow("delete, unaligned") << false << 3 << 100 << 1237;
        // 5000 + 35001 is the 40001-frame length, so this deletes up to the last frame.
        QTest::newRow("delete, to the end") << false << 1 << 5000 << 35001;
        QTest::newRow("delete, at 0, aligned") << false << 2 << 0 << 512;
        QTest::newRow("silence, aligned") << true << 2 << 512 << 1024;
        QTest::newRow("silence, unaligned") << true << 6 << 333 << 777;
        // Position 40001 is just past the last frame, so the silence is appended.
        QTest::newRow("silence, at the end") << true << 1 << 40001 << 100;
        // The silence is far longer than the 40001-frame document.
        QTest::newRow("silence, long") << true << 2 << 20000 << 150000;
    }
    void indexFollowsTheEdit()
    {
        QFETCH(bool, silence);
        QFETCH(int, channels);
        QFETCH(int, at);
        QFETCH(int, frames);
        const int length = 40001;
        const Samples before = ramp(channels, length);
        EditFixture f(channels, before);
        QVERIFY(f.run([&](Twavefile &d) {
            silence ? d.InsertSilence(at, frames) : d.Delete(at, at + frames);
        }));
        if (silence)
            QCOMPARE(f.samples(), join({slice(before, channels, 0, at),
                                        Samples(size_t(frames) * channels, 0),
                                        slice(before, channels, at, length)}));
        else
            QCOMPARE(f.samples(), join({slice(before, channels, 0, at),
                                        slice(before, channels, at + frames, length)}));
        QVERIFY(f.indexMatchesRebuild());
    }

    void negativeSilenceStartsNothing()
    {
        EditFixture f(2, ramp(2, 600));
        // Called directly, not through run: a negative length must start nothing, so the document
        // is not busy, has no undo step and keeps 600 frames.
        f.Doc.InsertSilence(10, -5);
        QVERIFY(!f.Doc.Busy);
        QVERIFY(f.Doc.UndoStack.IsEmpty());
        QCOMPARE(f.Doc.Samples, 600u);
    }

    void copyThenPaste()
    {
        const Samples before = ramp(2, 3000);
        EditFixture f(2, before);
        QVERIFY(f.run([](Twavefile &d) { d.Copy(500, 1500); }));
        QVERIFY(f.Doc.UndoStack.IsEmpty());  // copying changes nothing

        const QByteArray clip = clipboardBytes(QStringLiteral("CF_WAVE"));
        // 1000 copied frames × 2 channels × 2 bytes give 4000 data bytes after the 44-byte header.
        QCOMPARE(clip.size(), 44 + 4000);
        // The same bytes are also offered as audio/wav.
        QCOMPARE(clipboardBytes(QStringLiteral("audio/wav")), clip);
        TWaveHeader header;
        std::memcpy(&header, clip.constData(), 44);
        QCOMPARE(header.DataSize, 4000u);
        QCOMPARE(header.RiffSize, 4036u);
        QCOMPARE(header.nChannels, uint16_t(2));
        QCOMPARE(header.nSamplesPerSec, 8000u);

        QVERIFY(f.run([](Twavefile &d) { d.Paste(0); }));
        // Pasting at 0 puts the clip before the whole document.
        QCOMPARE(f.samples(), join({slice(before, 2, 500, 1500), before}));
        verifyConsistent(f, 4000);
    }

    void pasteIntoMiddle()
    {
        const Samples before = ramp(6, 800);
        const Samples clipFrames = ramp(6, 30);
        EditFixture f(6, before);
        // 30 frames × 6 channels × 2 bytes, so the claim matches the data.
        putOnClipboard(makeClip(6, 30 * 6 * 2, clipFrames));
        // Position 799 inserts before the last of the 800 frames.
        QVERIFY(f.run([](Twavefile &d) { d.Paste(799); }));
        QCOMPARE(f.samples(), join({slice(before, 6, 0, 799), clipFrames, slice(before, 6, 799, 800)}));
        verifyConsistent(f, 830);
    }

    void pasteOfClipClaimingMoreThanItHolds()
    {
        const Samples before = ramp(2, 600);
        EditFixture f(2, before);
        // The header claims 400 bytes, or 100 stereo frames, but only 10 frames follow. The test
        // expects 100 frames of zeros in their place and a 700-frame document.
        putOnClipboard(makeClip(2, 100 * 4, ramp(2, 10)));
        QVERIFY(f.run([](Twavefile &d) { d.Paste(50); }));
        QCOMPARE(f.samples(), join({slice(before, 2, 0, 50), Samples(200, 0),
                                    slice(before, 2, 50, 600)}));
        verifyConsistent(f, 700);
    }

    // A refused paste leaves the document, its history and Modified as they were.
    void pasteRefused_data()
    {
        QTest::addColumn<QByteArray>("clip");  // empty: the clipboard holds only text
        QTest::addColumn<QString>("message");
        QTest::newRow("no wave data") << QByteArray() << "Clipboard does not contain WAV data.";
        // Ten samples, all of value 7.
        QTest::newRow("mono clip") << makeClip(1, 20, Samples(10, 7)) << "Channel count mismatch";
        QTest::newRow("0 channels") << makeClip(0, 20, Samples(10, 7)) << "Channel count mismatch";
        // left(30) cuts the 44-byte header short.
        QTest::newRow("shorter than a header")
            << makeClip(2, 20, {}).left(30) << "Clipboard does not contain WAV data.";
        // Only the free space limits a document (here 1 MiB): the message names both sizes.
        const QLocale locale;
        // The clip claims 0xFFFFFFF0 bytes. The needed size is (600 existing frames + claimed
        // bytes / 4 frames) × 4 bytes + 44, against the 1 MiB override.
        QTest::newRow("claims 4 GB")
            << makeClip(2, 0xFFFFFFF0u, Samples(8, 1))
            << QStringLiteral("Not enough disk space. The temporary folder {folder} has %1 free; "
                              "%2 are needed.")
                   .arg(locale.formattedDataSize(1 << 20),
                        locale.formattedDataSize((600 + 0xFFFFFFF0LL / 4) * 4 + 44));
    }
    void pasteRefused()
    {
        QFETCH(QByteArray, clip);
        QFETCH(QString, message);
        const Samples before = ramp(2, 600);
        EditFixture f(2, before);
        const QString store = f.Doc.StoreName;
        const TIndexData index = f.Doc.Index;
        if (clip.isEmpty())
            QGuiApplication::clipboard()->setText(QStringLiteral("not audio"));
        else
            putOnClipboard(clip);

        // The 1 MiB override covers only this paste.
        DiskSpace::setOverride(1 << 20);
        const bool pasted = f.run([](Twavefile &d) { d.Paste(10); });
        DiskSpace::setOverride(-1);
        QVERIFY(!pasted);
        // The message names the workspace folder without its last character.
        message.replace(QLatin1String("{folder}"), f.Doc.WorkspaceFolder().chopped(1));
        QCOMPARE(f.Doc.ErrorText, QStringLiteral("Paste error: ") + message);
        QCOMPARE(f.Doc.StoreName, store);
        QCOMPARE(f.samples(), before);
        verifyConsistent(f, 600);
        QCOMPARE(f.Doc.Index.size(), index.size());
        QVERIFY(f.Doc.UndoStack.IsEmpty());
        QVERIFY(!f.Doc.Modified);
        QCOMPARE(f.files().size(), 1);  // no new store left behind
    }

    void cutThenUndoAndRedo()
    {
        const Samples before = ramp(2, 1000);
        EditFixture f(2, before);
        QVERIFY(f.run([](Twavefile &d) { d.Cut(100, 300); }));
        const Samples afterCut = join({slice(before, 2, 0, 100), slice(before, 2, 300, 1000)});
        QCOMPARE(f.samples(), afterCut);
        verifyConsistent(f, 800);
        const QByteArray clip = clipboardBytes(QStringLiteral("CF_WAVE"));
        // Only the data after the 44-byte headers is compared: the clip holds the 200 cut frames,
        // which are 800 bytes.
        QCOMPARE(clip.mid(44), makeClip(2, 800, slice(before, 2, 100, 300)).mid(44));

        QVERIFY(f.run([](Twavefile &d) { d.Undo(); }));
        QCOMPARE(f.samples(), before);
        QCOMPARE(f.Doc.Samples, 1000u);
        // Undo leaves the clipboard as the cut made it.
        QCOMPARE(clipboardBytes(QStringLiteral("CF_WAVE")), clip);

        QVERIFY(f.run([](Twavefile &d) { d.Redo(); }));
        QCOMPARE(f.samples(), afterCut);
        QCOMPARE(f.Doc.Samples, 800u);
    }

    // A failure after the new store exists: the previous store stays current and the new file
    // goes, also when it fails after the new store has already been reopened. The history and
    // Modified are as before: no undo step that undoes nothing, the redo steps kept.
    void failureRestoresPreviousStore_data()
    {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled while writing silence") << 0 << "Operation cancelled by user";
        QTest::newRow("cancelled while indexing") << 1 << "Operation cancelled by user";
        const QLocale locale;
        QTest::newRow("disk full")
            << 2
            << QStringLiteral("Not enough disk space. The temporary folder {folder} has %1 free; "
                              "%2 are needed.")
                   .arg(locale.formattedDataSize(1000),
                        locale.formattedDataSize((2000 - 1490) * 4 + 44));
        QTest::newRow("no temporary name") << 3 << "Cannot create temporary file.";
    }
    void failureRestoresPreviousStore()
    {
        QFETCH(int, which);
        QFETCH(QString, message);
        const Samples before = ramp(2, 2000);
        EditFixture f(2, before);
        Twavefile &doc = f.Doc;
        const QString store = doc.StoreName;
        const TWaveHeader header = doc.Header;
        const TIndexData index = doc.Index;
        // The routines called below take no range; the disk-full message expects a 1490-frame
        // delete (10 to 1500) leaving 510 frames.
        doc.SilenceLength = 100;
        doc.RangeStart = 10;
        doc.RangeStop = 1500;
        // A state that was undone: redo can bring it back.
        const QString undone = f.Dir.filePath(QStringLiteral("~tvREDO0001.tmp"));
        QVERIFY(QFile::copy(store, undone));
        doc.RedoStack.Push(undone);
        // One redo metadata entry goes with the one redo file; both must survive the failure.
        doc.Metadata.RedoSteps.push_back({TMetadata{}, 0});
        QVERIFY(!doc.Modified);
        if (which == 2) {
            // 1000 bytes free is less than the 510 × 4 + 44 = 2084 bytes the shortened document
            // needs.
            DiskSpace::setOverride(1000);
        } else if (which == 3) {
            // A plain file named plain; a temporary folder below it cannot be a directory, so no
            // temporary file can be made.
            QFile plain(f.Dir.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            doc.TempFolder = plain.fileName() + QStringLiteral("/below");
        } else {
            // Cancellation is requested before the call; rows 0 and 1 differ only in which routine
            // runs.
            doc.CancelRequested = true;
        }

        // The routines are called directly, so the failure arrives as an EngineError instead of a
        // false from run.
        try {
            if (which == 0)
                EditOperations::InsertSilence(doc);
            else
                EditOperations::Delete(doc);
            QFAIL("the routine did not fail");
        } catch (const EngineError &e) {
            if (message.contains(QLatin1String("{folder}")))
                message.replace(QLatin1String("{folder}"), doc.WorkspaceFolder().chopped(1));
            QCOMPARE(e.message(), message);
        }
        QCOMPARE(doc.StoreName, store);
        QVERIFY(QFile::exists(store));
        // The header must match byte for byte.
        QCOMPARE(std::memcmp(&doc.Header, &header, sizeof header), 0);
        QCOMPARE(doc.Index.size(), index.size());
        // Index entries are compared by Min and Max only.
        QVERIFY(std::equal(index.begin(), index.end(), doc.Index.begin(),
                           [](TIndexType a, TIndexType b) { return a.Min == b.Min && a.Max == b.Max; }));
        QCOMPARE(f.samples(), before);
        verifyConsistent(f, 2000);
        // No undo step was added, and the redo step is kept.
        QCOMPARE(doc.UndoStack.Names(), QStringList());
        QCOMPARE(doc.RedoStack.Names(), QStringList{undone});
        QCOMPARE(doc.Metadata.RedoSteps.size(), size_t(1));
        QVERIFY(!doc.Modified);
        // Only the store, the redo copy and the plain file may remain, so the new store must be
        // gone.
        QStringList files = f.files();
        files.removeAll(QStringLiteral("plain"));
        files.sort();
        QStringList expected{QFileInfo(store).fileName(), QFileInfo(undone).fileName()};
        expected.sort();
        QCOMPARE(files, expected);
    }
};

QTEST_MAIN(tst_EditOperations)
#include "tst_EditOperations.moc"
