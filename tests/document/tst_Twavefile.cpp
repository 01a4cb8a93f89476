// The document: header taking, the index rebuild on the worker, the operation machinery
// (refusal while busy, failures, cancellation, the play gate) and temporary names.
#include "core/DiskSpace.h"
#include "DocumentFixture.h"
#include "core/EngineError.h"
#include "document/HistoryDeleter.h"
#include "core/LargeFile.h"
#include "core/PlayGate.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "document/Workspace.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// One entry per channel for every started block of 512 frames, computed the plain way.
TIndexData referenceIndex(const std::vector<int16_t> &samples, int channels)
{
    const int frames = int(samples.size()) / channels;
    TIndexData index;
    // IndexBlockFrames is 512, as the size check in buildIndex confirms. A last, shorter block
    // still gets its own entries.
    for (int first = 0; first < frames; first += IndexBlockFrames) {
        const int last = std::min(frames, first + IndexBlockFrames);
        for (int c = 0; c < channels; ++c) {
            // Each entry starts at the opposite extremes, so the first sample replaces both
            // values. Entries are added block by block, and channel by channel within each block.
            TIndexType entry{32767, -32768};
            for (int f = first; f < last; ++f) {
                entry.Min = std::min(entry.Min, samples[size_t(f) * channels + c]);
                entry.Max = std::max(entry.Max, samples[size_t(f) * channels + c]);
            }
            index.push_back(entry);
        }
    }
    return index;
}

bool sameIndex(const TIndexData &a, const TIndexData &b)
{
    // Two indexes count as equal only with the same length and with matching Min and Max at every
    // position.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](TIndexType x, TIndexType y) {
        return x.Min == y.Min && x.Max == y.Max;
    });
}

} // namespace

class tst_Twavefile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    // Each document gets a tmp folder under the test directory, away from the default folder.
    std::unique_ptr<Twavefile> newDocument()
    {
        auto doc = std::make_unique<Twavefile>();
        doc->TempFolder = m_dir.filePath(QStringLiteral("tmp"));
        return doc;
    }

    // Runs `code` and waits for its OnReady.
    static bool runAndWait(Twavefile &doc, int code)
    {
        // The spy is created before the start, so a fast OnReady is not missed.
        QSignalSpy ready(&doc, &Twavefile::OnReady);
        doc.Operation = TOperation(code);
        doc.RunOperation();
        // Busy must already be true when RunOperation returns. Then exactly one OnReady must
        // arrive within 20 seconds and leave it false.
        return doc.Busy && ready.wait(20000) && ready.count() == 1 && !doc.Busy;
    }

    // What a successful rewrite leaves behind, without the edit routines: the current store
    // becomes the newest undo entry and a new store of `frames` mono frames is current.
    static QString simulateEdit(Twavefile &doc, int frames)
    {
        doc.PushUndo();
        return DocumentFixture::load(doc, 44100, 1, TestSignal::samples(1, frames));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Our own play gate, away from any other program's player.
        QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("run"))));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("run"))));
    }

    // Resetting after every test keeps the disk space override set in newOutput from reaching the
    // later tests.
    void cleanup() { DiskSpace::setOverride(-1); }

    void setHeader_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        QTest::addColumn<uint>("dataSize");
        QTest::addColumn<uint>("samples");
        // Samples is dataSize divided by the size of a 16-bit frame: 16000 / 2 = 8000 for mono and
        // 176400 / 4 = 44100 for stereo.
        QTest::newRow("mono") << 1 << 8000 << 16000u << 8000u;
        QTest::newRow("stereo") << 2 << 44100 << 176400u << 44100u;
        // Six channels make 12-byte frames, so 1210 / 12 gives 100 whole frames with 10 bytes left
        // over.
        QTest::newRow("six, partial frame") << 6 << 48000 << 1210u << 100u;
        QTest::newRow("empty") << 2 << 44100 << 0u << 0u;
    }
    void setHeader()
    {
        QFETCH(int, channels);
        QFETCH(int, rate);
        QFETCH(uint, dataSize);
        QFETCH(uint, samples);
        auto doc = newDocument();
        TWaveHeader header = MakeWaveHeader(rate, channels, dataSize);
        header.DataSize = 12345;  // the data chunk's own size is not consulted
        doc->SetHeader(header);
        QCOMPARE(doc->Channels, uint16_t(channels));
        QCOMPARE(doc->SampleRate, uint32_t(rate));
        QCOMPARE(doc->DataSize, dataSize);
        QCOMPARE(doc->Samples, samples);
        QCOMPARE(doc->Duration, double(samples) / rate);
        // RiffSize stays 36 bytes more than the data, for example 16036 for the mono row.
        QCOMPARE(doc->Header.RiffSize, doc->DataSize + 36);
        QVERIFY(!doc->Unsupported);
    }

    void unsupportedStaysSet()
    {
        auto doc = newDocument();
        TWaveHeader header = MakeWaveHeader(44100, 2, 400);
        header.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
        doc->SetHeader(header);
        // A float format marks the document unsupported, and a later 16-bit PCM header does not
        // clear the flag.
        QVERIFY(doc->Unsupported);
        doc->SetHeader(MakeWaveHeader(44100, 2, 400));
        QVERIFY(doc->Unsupported);
    }

    void buildIndex_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        for (int channels : {1, 2, 3, 6, 8}) {
            // The frame counts 0, 1, 512 and 513 cover an empty store, one short block, one exact
            // block, and one frame spilling into a second block.
            for (int frames : {0, 1, 512, 513, 1000}) {
                QTest::addRow("%d ch, %d frames", channels, frames) << channels << frames;
            }
        }
    }
    void buildIndex()
    {
        QFETCH(int, channels);
        QFETCH(int, frames);
        auto doc = newDocument();
        const std::vector<int16_t> samples = TestSignal::samples(channels, frames);
        QVERIFY(!DocumentFixture::load(*doc, 44100, channels, samples).isEmpty());
        // Stale values of an earlier, longer state: every one of them must be replaced.
        doc->Index.assign(300, TIndexType{-7, 7});
        std::fill(doc->Peaks, doc->Peaks + 8, 4321);
        doc->MaxPeak = 4321;
        doc->MaxLevel = -18;
        doc->Progress = 55;

        QVERIFY(runAndWait(*doc, 1));
        const TIndexData expected = referenceIndex(samples, channels);
        // Blocks are rounded up. For example, 513 frames need 2 blocks, which means 2 × channels
        // entries.
        QCOMPARE(doc->Index.size(), size_t((frames + 511) / 512 * channels));
        QCOMPARE(doc->Index.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            QCOMPARE(doc->Index[i].Min, expected[i].Min);
            QCOMPARE(doc->Index[i].Max, expected[i].Max);
        }
        int maxPeak = 0;
        for (int c = 0; c < 8; ++c) {
            int peak = 0;
            // For slots beyond the channel count the loop does not run, so the Peaks of unused
            // channels must be 0.
            for (size_t i = c; c < channels && i < expected.size(); i += channels)
                peak = std::max({peak, std::abs(int(expected[i].Min)), std::abs(int(expected[i].Max))});
            QCOMPARE(doc->Peaks[c], peak);
            maxPeak = std::max(maxPeak, peak);
        }
        QCOMPARE(doc->MaxPeak, maxPeak);
        // A silent document reads as -90 dB. Otherwise the peak in dB is rounded to the nearest
        // integer.
        QCOMPARE(doc->MaxLevel, maxPeak == 0 ? -90 : int(std::lrint(PeakToDb(maxPeak))));
        // Progress is back to 0 once the operation has ended.
        QCOMPARE(doc->Progress.load(), 0);
        QVERIFY(doc->Ready);
    }

    void peakOfMinusFullScale()
    {
        auto doc = newDocument();
        std::vector<int16_t> samples(2 * 600, 0);
        // Frame 550, channel 1. That frame falls in the second block (frames 512 to 1023), whose
        // channel-1 entry is Index[1·2 + 1] = Index[3].
        samples[2 * 550 + 1] = -32768;
        // Frame 5, channel 0.
        samples[10] = 16384;
        QVERIFY(!DocumentFixture::load(*doc, 44100, 2, samples).isEmpty());
        QVERIFY(runAndWait(*doc, 1));
        QCOMPARE(doc->Peaks[0], 16384);
        // The magnitude of −32768 is 32768, one more than any positive 16-bit sample, and it reads
        // as 0 dB.
        QCOMPARE(doc->Peaks[1], 32768);
        QCOMPARE(doc->MaxPeak, 32768);
        QCOMPARE(doc->MaxLevel, 0);
        QCOMPARE(doc->Index[3].Min, int16_t(-32768));
    }

    void busyRefusesEveryEntryPoint()
    {
        auto doc = newDocument();
        const QString store = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 2000));
        // The worker starts but waits at the closed gate.
        doc->PlayGate->Reset();  // the "player" holds the operation back
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        doc->Operation = TOperation::BuildIndex;
        doc->RunOperation();
        QVERIFY(doc->Busy);
        CThread *worker = doc->Worker;

        // Every edit entry point, a second RunOperation, Save, SaveRange and Close are tried while
        // the index build is waiting. None of them may start anything or change anything.
        doc->Delete(0, 10);
        doc->InsertSilence(0, 10);
        doc->Normalize(50);
        doc->Amplify(200, 0, 10);
        doc->RunOperation();
        QVERIFY(!doc->Save());
        QVERIFY(!doc->SaveRange(m_dir.filePath(QStringLiteral("x.wav")), 0, 10));
        doc->Close();
        // The operation code, the parameters those calls would have set, the store and the worker
        // thread are all as before.
        QCOMPARE(doc->Operation, TOperation::BuildIndex);
        QCOMPARE(doc->NormLevel, 100);
        QCOMPARE(doc->Factor, 100u);
        QCOMPARE(doc->TargetName, QString());
        QCOMPARE(doc->StoreName, store);
        QVERIFY(doc->Store);
        QCOMPARE(doc->Worker, worker);

        QTest::qWait(200);
        // The 200 ms wait shows that the build is held, not merely finished late.
        QCOMPARE(ready.count(), 0);  // still held back by the gate
        doc->PlayGate->Set();
        QVERIFY(ready.wait(20000));
        QCOMPARE(ready.count(), 1);
        QVERIFY(!doc->Busy);
        // 2000 mono frames round up to 4 blocks of 512.
        QCOMPARE(doc->Index.size(), size_t(4));
    }

    void outOfRangeCodeStartsNothing()
    {
        auto doc = newDocument();
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        // The codes 0, 17 and −1 lie outside the operation codes, and each is refused without
        // starting a worker.
        for (int code : {0, 17, -1}) {
            doc->Operation = TOperation(code);
            doc->RunOperation();
            QVERIFY(!doc->Busy);
        }
        // A negative length is refused the same way.
        doc->InsertSilence(0, -5);
        QVERIFY(!doc->Busy);
        // A short wait gives any stray OnReady time to arrive.
        QTest::qWait(50);
        QCOMPARE(ready.count(), 0);
    }

    // A reopened store whose header claims 4 GB over 1,000 samples fails at once with the same
    // message, before an index for the claimed size is made (found by fuzzing the store header).
    void headerClaimingGigabytesFails()
    {
        auto doc = newDocument();
        // 500 stereo frames are 1000 samples, readable at positions 0 to 999.
        DocumentFixture::load(*doc, 44100, 2, TestSignal::samples(2, 500));
        TWaveHeader header = MakeWaveHeader(44100, 2, 0);
        header.RiffSize = 0xFFFFFFFF;
        doc->SetHeader(header);
        doc->Ready = false;
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QVERIFY(runAndWait(*doc, 1));
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.at(0).at(0).toString(),
                 QStringLiteral("Operation failed: Index 1000 out of bounds [0..999]"));
        // No partial index is left behind.
        QVERIFY(doc->Index.empty());
    }

    void failureReportsMessage()
    {
        auto doc = newDocument();
        // A header that promises more frames than the file holds: the rebuild reads past the end.
        const QString name = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 1000));
        // 4000 bytes claim 2000 mono samples over a store that holds 1000, so reading sample 1000
        // fails.
        TWaveHeader header = MakeWaveHeader(44100, 1, 4000);
        doc->SetHeader(header);
        doc->Ready = false;
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QSignalSpy loaded(doc.get(), &Twavefile::OnLoaded);
        QVERIFY(runAndWait(*doc, 1));
        QCOMPARE(message.count(), 1);
        QCOMPARE(message.at(0).at(0).toString(),
                 QStringLiteral("Operation failed: Index 1000 out of bounds [0..999]"));
        QCOMPARE(doc->ErrorText, QStringLiteral("Index 1000 out of bounds [0..999]"));
        QVERIFY(!doc->Succeeded);
        QVERIFY(!doc->Ready);  // a failure does not claim a consistent document
        QCOMPARE(doc->Progress.load(), 0);
        QCOMPARE(loaded.count(), 0);
        // The store file is kept, and OnLoaded was not sent.
        QVERIFY(QFile::exists(name));

        // The next operation runs normally.
        doc->SetHeader(MakeWaveHeader(44100, 1, 2000));
        // Clearing the spy means only messages from the second run are counted.
        message.clear();
        QVERIFY(runAndWait(*doc, 1));
        QCOMPARE(message.count(), 0);
        QVERIFY(doc->Succeeded);
        QVERIFY(doc->Ready);
        // A successful operation clears ErrorText.
        QCOMPARE(doc->ErrorText, QString());
    }

    void cancellation()
    {
        auto doc = newDocument();
        DocumentFixture::load(*doc, 44100, 2, TestSignal::samples(2, 5000));
        doc->PlayGate->Reset();
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        QSignalSpy message(doc.get(), &Twavefile::OnMessage);
        QSignalSpy cancelled(doc.get(), &Twavefile::OnCancelled);
        doc->Operation = TOperation::BuildIndex;
        doc->RunOperation();
        // The cancel is requested while the worker waits at the closed gate. OnReady arrives
        // before the gate is opened, so the request alone ends the wait.
        doc->CancelRequested = true;
        QVERIFY(ready.wait(20000));
        doc->PlayGate->Set();
        // Not an error: no failure message, the cancellation reported on its own.
        QCOMPARE(message.count(), 0);
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(cancelled.at(0).at(0).toString(), QStringLiteral("Operation cancelled by user"));
        QCOMPARE(doc->ErrorText, QStringLiteral("Operation cancelled by user"));
        QVERIFY(!doc->Succeeded);
        QVERIFY(!doc->Busy);
    }

    // Undo and redo move to their state at once and build its index as an operation: when
    // that is cancelled, the move is taken back and the history is as before.
    void cancelledUndoOrRedoTakesTheMoveBack_data()
    {
        QTest::addColumn<bool>("redo");
        QTest::newRow("undo") << false;
        QTest::newRow("redo") << true;
    }
    void cancelledUndoOrRedoTakesTheMoveBack()
    {
        QFETCH(bool, redo);
        auto doc = newDocument();
        const QString s0 = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 1000));
        const QString s1 = simulateEdit(*doc, 600);
        // Redo needs a redo entry, so one undo is completed first.
        if (redo) {
            QSignalSpy undone(doc.get(), &Twavefile::OnReady);
            doc->Undo();
            QVERIFY(undone.wait(20000));
        }
        const QString current = doc->StoreName;
        const QStringList undo = doc->UndoStack.Names();
        const QStringList redoNames = doc->RedoStack.Names();
        // The state before the step is saved here, to compare with the state after the cancel.
        const uint32_t frames = doc->Samples;
        QSignalSpy action(doc.get(), &Twavefile::OnAction);
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        // The closed gate holds the step's index build, so the cancel arrives before the build
        // ends.
        doc->PlayGate->Reset();
        redo ? doc->Redo() : doc->Undo();
        QVERIFY(doc->Busy);
        doc->CancelRequested = true;
        QVERIFY(ready.wait(20000));
        doc->PlayGate->Set();
        QCOMPARE(doc->StoreName, current);
        QCOMPARE(doc->UndoStack.Names(), undo);
        QCOMPARE(doc->RedoStack.Names(), redoNames);
        QCOMPARE(doc->Store->FileName(), current);
        QCOMPARE(doc->Samples, frames);
        QVERIFY(doc->Ready);
        // The last OnAction reports CanUndo and CanRedo as they stand after the move was taken
        // back.
        QCOMPARE(action.last(), QVariantList({doc->CanUndo(), doc->CanRedo()}));
        // Neither store was deleted by the move or by its reversal.
        for (const QString &name : {s0, s1})
            QVERIFY(QFile::exists(name));
    }

    void checkCancel()
    {
        auto doc = newDocument();
        // Without a request, CheckCancel returns false and leaves Succeeded true.
        QVERIFY(!doc->CheckCancel());
        QVERIFY(doc->Succeeded);
        doc->CancelRequested = true;
        QVERIFY(doc->CheckCancel());
        QVERIFY(!doc->Succeeded);
        QCOMPARE(doc->ErrorText, QStringLiteral("Operation cancelled by user"));
        try {
            // While the request stands, ThrowIfCancelled throws an EngineError with the same text.
            doc->ThrowIfCancelled();
            QFAIL("no exception");
        } catch (const EngineError &error) {
            QCOMPARE(error.message(), QStringLiteral("Operation cancelled by user"));
        }
    }

    void gateHeldByAnotherProcess()
    {
        const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
        // The shared lock is taken with the flock command, so the test is skipped where that
        // command is missing.
        if (flock.isEmpty())
            QSKIP("flock(1) is not installed");
        auto doc = newDocument();
        DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 3000));
        QProcess player;  // another instance playing: a shared lock on the gate's file
        // -s takes a shared lock on the gate's file and holds it while cat runs. "locked" is
        // printed only once the lock is held.
        player.start(flock, {QStringLiteral("-s"), TPlayGate::LockFileName(), QStringLiteral("-c"),
                             QStringLiteral("echo locked; exec cat")});
        QVERIFY(player.waitForReadyRead(10000));
        QCOMPARE(player.readAll().trimmed(), QByteArray("locked"));

        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        doc->Operation = TOperation::BuildIndex;
        doc->RunOperation();
        QVERIFY(doc->Busy);
        // 300 ms pass without OnReady, because the build waits for the other process's lock.
        QTest::qWait(300);
        QCOMPARE(ready.count(), 0);
        QVERIFY(doc->Busy);

        // cat reads standard input, so closing that channel ends cat.
        player.closeWriteChannel();  // playback stops: cat ends, the lock goes with it
        QVERIFY(player.waitForFinished(10000));
        QVERIFY(ready.wait(20000));
        QVERIFY(!doc->Busy);
        // 3000 frames round up to 6 blocks of 512.
        QCOMPARE(doc->Index.size(), size_t(6));
    }

    void destroyWhileWaitingOnGate()
    {
        auto doc = newDocument();
        DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 3000));
        // A second, closed gate in this process keeps the document's worker waiting.
        TPlayGate player;
        player.Reset();
        doc->Operation = TOperation::BuildIndex;
        doc->RunOperation();
        QVERIFY(doc->Busy);
        // This gives the worker time to reach the gate before the document is destroyed.
        QTest::qWait(50);
        doc.reset();  // returns: the worker gives up waiting and ends silently
        // The gate opens only after the document is gone, so the destructor must not wait for it.
        player.Set();
    }

    void tempFileName()
    {
        auto doc = newDocument();
        doc->TempFolder = m_dir.filePath(QStringLiteral("deep/er"));  // created on demand
        const QString first = doc->TempFileName();
        // Two calls in a row must give different names.
        const QString second = doc->TempFileName();
        QVERIFY(!first.isEmpty());
        QVERIFY(first != second);
        // The name is ~tv, then eight upper-case hexadecimal digits, then .tmp.
        const QRegularExpression pattern(QStringLiteral("^~tv[0-9A-F]{8}\\.tmp$"));
        for (const QString &name : {first, second}) {
            const QFileInfo info(name);
            // Inside the document's own workspace in the temporary folder.
            QCOMPARE(QFileInfo(info.absolutePath()).absolutePath(),
                     m_dir.filePath(QStringLiteral("deep/er")));
            QCOMPARE(info.absolutePath() + QLatin1Char('/'), doc->WorkspaceFolder());
            QVERIFY2(pattern.match(info.fileName()).hasMatch(), qPrintable(info.fileName()));
            QVERIFY(info.exists());  // reserved
            QCOMPARE(info.size(), 0);
            // Only the owner's read and write bits may be set.
            QCOMPARE(info.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ReadOwner
                                            | QFile::WriteOwner),
                     QFile::Permissions());
        }
        doc->TempFolder = QStringLiteral("/proc/no/such/folder");
        // An unusable folder gives an empty name rather than an exception.
        QCOMPARE(doc->TempFileName(), QString());
    }

    void defaultTempFolder()
    {
        Twavefile doc;
        QCOMPARE(doc.TempFolder, TWorkspace::DefaultFolder());
    }

    void newOutput()
    {
        auto doc = newDocument();
        // 1000 bytes of 16-bit samples make a Count of 500. The file is the 44-byte header plus
        // the data, 1044 bytes in all.
        doc->NewOutput(1000);
        QVERIFY(doc->Output);
        QCOMPARE(doc->Output->Count(), int64_t(500));
        QCOMPARE(doc->Output->FileName(), doc->StoreName);
        QCOMPARE(QFileInfo(doc->StoreName).size(), 1044);
        // Neither the group nor others may read the store.
        QCOMPARE(QFileInfo(doc->StoreName).permissions() & (QFile::ReadOther | QFile::ReadGroup),
                 QFile::Permissions());
        const QString first = doc->StoreName;
        doc->Output.reset();
        // The first output is closed and its file removed before the next attempt.
        QFile::remove(first);

        // 500 free bytes are fewer than the 1044 needed, so NewOutput throws.
        DiskSpace::setOverride(500);
        try {
            doc->NewOutput(1000);
            QFAIL("no exception");
        } catch (const EngineError &error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Not enough disk space. The temporary folder %1 has %2 free; "
                                    "%3 are needed.")
                         .arg(doc->WorkspaceFolder().chopped(1), QLocale().formattedDataSize(500),
                              QLocale().formattedDataSize(1044)));
        }
        QVERIFY(!doc->Output);
        // StoreName still holds the name reserved for the failed output, which is why that name is
        // checked for absence.
        QVERIFY(!QFile::exists(doc->StoreName));  // the reserved name is given back

        doc->TempFolder = QStringLiteral("/proc/no/such/folder");
        try {
            doc->NewOutput(10);
            QFAIL("no exception");
        } catch (const EngineError &error) {
            // A folder that cannot be created fails with a message of its own.
            QCOMPARE(error.message(), QStringLiteral("Cannot create temporary file."));
        }
    }

    void reopenStore()
    {
        auto doc = newDocument();
        DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 100));
        doc->NewOutput(20);
        const TWaveHeader header = MakeWaveHeader(44100, 1, 20);
        // A header for 20 bytes, which is 10 mono samples, and one sample written at position 3.
        doc->Output->WriteHeader(&header);
        doc->Output->WriteSample(3, 77);
        // ReopenStore drops the output and opens the same file read-only as the store.
        doc->ReopenStore();
        QVERIFY(!doc->Output);
        QVERIFY(!doc->Store->Writable());
        QCOMPARE(doc->Store->FileName(), doc->StoreName);
        QCOMPARE(doc->Store->Count(), int64_t(10));
        QCOMPARE(doc->Store->ReadSample(3), int16_t(77));
    }

    void historySequence()
    {
        auto doc = newDocument();
        QSignalSpy action(doc.get(), &Twavefile::OnAction);
        const QString s0 = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 1000));
        // Loading alone is not a change.
        QVERIFY(!doc->Modified);
        const QString s1 = simulateEdit(*doc, 600);
        // Each change sends one OnAction carrying CanUndo and CanRedo.
        QCOMPARE(action.count(), 1);
        QCOMPARE(action.last(), QVariantList({true, false}));
        QVERIFY(doc->Modified);
        const QString s2 = simulateEdit(*doc, 300);
        // Stacks list the top first, so the newest undo entry is s1.
        QCOMPARE(doc->UndoStack.Names(), QStringList({s1, s0}));
        QVERIFY(doc->RedoStack.IsEmpty());
        QCOMPARE(doc->StoreName, s2);

        // true redoes and false undoes. Either must start an operation that ends within 20
        // seconds.
        const auto undo = [&](bool redo) {
            QSignalSpy ready(doc.get(), &Twavefile::OnReady);
            redo ? doc->Redo() : doc->Undo();
            return doc->Busy && ready.wait(20000) && !doc->Busy;
        };
        QVERIFY(undo(false));
        QCOMPARE(doc->RedoStack.Names(), QStringList({s2}));
        QCOMPARE(doc->UndoStack.Names(), QStringList({s0}));
        QCOMPARE(doc->StoreName, s1);
        QCOMPARE(doc->Samples, 600u);
        QCOMPARE(doc->Store->FileName(), s1);
        // 600 mono frames round up to 2 blocks of 512.
        QCOMPARE(doc->Index.size(), size_t(2));  // rebuilt for the restored length
        QCOMPARE(action.last(), QVariantList({true, true}));

        QVERIFY(undo(false));
        QCOMPARE(doc->RedoStack.Names(), QStringList({s1, s2}));
        QVERIFY(doc->UndoStack.IsEmpty());
        QCOMPARE(doc->StoreName, s0);
        QCOMPARE(doc->Samples, 1000u);
        QCOMPARE(action.last(), QVariantList({false, true}));
        QVERIFY(doc->Modified);  // undo does not change it

        const int events = action.count();
        doc->Undo();  // nothing left to undo: no event, nothing started
        QVERIFY(!doc->Busy);
        // Undo with an empty undo stack does nothing, not even an OnAction.
        QCOMPARE(action.count(), events);

        QVERIFY(undo(true));
        QCOMPARE(doc->UndoStack.Names(), QStringList({s0}));
        QCOMPARE(doc->RedoStack.Names(), QStringList({s2}));
        QCOMPARE(doc->StoreName, s1);
        QCOMPARE(doc->Samples, 600u);

        const QString s3 = simulateEdit(*doc, 100);
        // After the redo the undo stack was {s0}, and this edit pushes s1 on top of it.
        QCOMPARE(doc->UndoStack.Names(), QStringList({s1, s0}));
        QVERIFY(doc->RedoStack.IsEmpty());
        THistoryDeleter::Flush();
        QVERIFY(!QFile::exists(s2));  // the redo history is deleted by a new change
        QCOMPARE(action.last(), QVariantList({true, false}));
        doc->Redo();  // nothing to redo
        QVERIFY(!doc->Busy);

        for (const QString &name : {s0, s1, s3})
            QVERIFY(QFile::exists(name));
        doc->Close();
        THistoryDeleter::Flush();
        // Close clears both stacks and the current store, so no store of the history remains.
        for (const QString &name : {s0, s1, s2, s3})
            QVERIFY(!QFile::exists(name));
    }

    // Tag changes are history steps of their own, between the store steps: undone and redone at
    // once in their place, without an operation or a new store; a new change drops the redo side.
    void tagChangesInTheHistory()
    {
        auto doc = newDocument();
        QSignalSpy action(doc.get(), &Twavefile::OnAction);
        const QString s0 = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 1000));
        // Tags with only a title set, so the steps can be told apart.
        const auto tagged = [](const QString &title) {
            TAudioTags tags;
            tags.set(QStringLiteral("title"), title);
            return tags;
        };
        // A tag step finishes inside the call with Busy false. A store step runs an operation and
        // is awaited.
        const auto step = [&](bool redo) {
            QSignalSpy ready(doc.get(), &Twavefile::OnReady);
            redo ? doc->Redo() : doc->Undo();
            return !doc->Busy || (ready.wait(20000) && !doc->Busy);
        };

        // After this, the history is t1; the store edit and then t2 follow.
        QVERIFY(doc->SetTags(tagged("A")));  // t1
        QVERIFY(doc->Modified);
        QCOMPARE(action.last(), QVariantList({true, false}));
        // Equal tags make SetTags return false.
        QVERIFY(!doc->SetTags(tagged("A")));  // equal: no step
        const QString s1 = simulateEdit(*doc, 600);
        QVERIFY(doc->SetTags(tagged("B")));  // t2
        QCOMPARE(doc->StoreName, s1);

        QVERIFY(step(false));  // t2: at once, the store stays
        QVERIFY(!doc->Busy);
        QCOMPARE(doc->Tags, tagged("A"));
        QCOMPARE(doc->StoreName, s1);
        QVERIFY(step(false));  // the store edit; the tags stay
        QCOMPARE(doc->StoreName, s0);
        QCOMPARE(doc->Tags, tagged("A"));
        QVERIFY(step(false));  // t1
        QCOMPARE(doc->Tags, TAudioTags());
        QCOMPARE(action.last(), QVariantList({false, true}));
        QVERIFY(!doc->CanUndo());

        QVERIFY(step(true));  // t1 again, before the store edit it preceded
        QCOMPARE(doc->Tags, tagged("A"));
        QCOMPARE(doc->StoreName, s0);
        QVERIFY(step(true));
        QCOMPARE(doc->StoreName, s1);
        QCOMPARE(doc->Tags, tagged("A"));
        QVERIFY(step(true));  // t2
        QCOMPARE(doc->Tags, tagged("B"));
        QVERIFY(!doc->CanRedo());

        QVERIFY(step(false));
        QVERIFY(step(false));
        QCOMPARE(doc->StoreName, s0);
        // The two undos left the history at t1, with the store edit and t2 on the redo side. The
        // new change clears both.
        QVERIFY(doc->SetTags(tagged("C")));  // a new change: the store edit and t2 are gone
        QVERIFY(!doc->CanRedo());
        THistoryDeleter::Flush();  // discarded files go on the deleter's thread
        // s1 belonged to the store edit that was dropped.
        QVERIFY(!QFile::exists(s1));
        QVERIFY(step(false));
        // Undoing C brings back A, the tags that came before it.
        QCOMPARE(doc->Tags, tagged("A"));

        doc->Close();
        QCOMPARE(doc->Tags, TAudioTags());
        QVERIFY(!doc->CanUndo() && !doc->CanRedo());
        // SetTags is refused once the document is closed.
        QVERIFY(!doc->SetTags(tagged("D")));  // nothing open
    }

    void clearingSkipsCurrentStore()
    {
        // The current file's name on top of the undo history as well (as a history file of the
        // current state named twice would): clearing never deletes the current store.
        auto doc = newDocument();
        const QString s0 = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 100));
        const QString s1 = simulateEdit(*doc, 200);
        // The undo stack now holds s1 above s0, while s1 is also current.
        doc->PushUndo();  // the rewrite that then failed: s1 stays current
        QCOMPARE(doc->UndoStack.Names(), QStringList({s1, s0}));
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        doc->Undo();
        QVERIFY(ready.wait(20000));
        // Undo took s1 from the stack, so s1 is current again and now also sits on the redo stack.
        QCOMPARE(doc->StoreName, s1);
        QCOMPARE(doc->RedoStack.Names(), QStringList({s1}));
        // Clearing the redo stack meets the current store's name and must keep the file. It still
        // reads as the 200-frame signal.
        doc->PushUndo();  // the next change clears the redo history
        QVERIFY(QFile::exists(s1));
        QCOMPARE(doc->Store->ReadSample(5), TestSignal::samples(1, 200)[5]);
    }

    // Undo and redo take the index each state had while it was current instead of reading its
    // whole store again. The stores are zeroed behind the document's back: only a kept index
    // can still show each state's own peaks.
    void undoAndRedoTakeTheKeptIndexOfTheirState()
    {
        auto doc = newDocument();
        std::vector<std::vector<int16_t>> states;
        QStringList names;
        for (int k = 0; k < 3; ++k) {
            // Three states of 2000, 2700 and 3400 stereo frames, scaled down by 1, 2 and 3, so
            // each has peaks of its own.
            std::vector<int16_t> samples = TestSignal::samples(2, 2000 + 700 * k);
            for (int16_t &v : samples)
                v = int16_t(v / (k + 1));
            if (k > 0)
                doc->PushUndo();
            names << DocumentFixture::load(*doc, 44100, 2, samples);
            // Each state's index is built from its store while that state is current.
            QVERIFY(runAndWait(*doc, 1));
            QVERIFY(sameIndex(doc->Index, referenceIndex(samples, 2)));
            states.push_back(samples);
        }
        for (const QString &name : names) {
            QFile file(name);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Everything after the 44-byte header is zeroed, which keeps each store's length and
            // header valid.
            QVERIFY(file.seek(44));
            QVERIFY(file.write(QByteArray(file.size() - 44, '\0')) == file.size() - 44);
        }
        // Undo (false) or redo (true), and the state it must reach.
        const auto step = [&](bool redo, int expected) {
            QSignalSpy ready(doc.get(), &Twavefile::OnReady);
            redo ? doc->Redo() : doc->Undo();
            // IndexedStore names the store the index belongs to, and it must follow each step.
            return doc->Busy && ready.wait(20000) && !doc->Busy && doc->StoreName == names[expected]
                && doc->IndexedStore == names[expected]
                && sameIndex(doc->Index, referenceIndex(states[expected], 2));
        };
        QVERIFY(step(false, 1));
        QVERIFY(step(false, 0));
        QVERIFY(step(true, 1));
        QVERIFY(step(true, 2));
        QVERIFY(step(false, 1));
        // A rebuild from the zeroed store would give a peak of 0.
        QCOMPARE(doc->MaxPeak, 5000);  // the peaks follow the kept index too

        // A new change ends the redo history: the next undo still finds its state's index.
        doc->PushUndo();
        // The new state reuses state 2's samples, and names[3] is its store.
        names << DocumentFixture::load(*doc, 44100, 2, states[2]);
        QVERIFY(runAndWait(*doc, 1));
        // This undo leaves a state that never had a redo history behind it.
        QVERIFY(step(false, 1));
    }

    // The index an open made is the opened store's: an effect keeps it for the undo that
    // comes back to that state (its store zeroed behind the document's back, as above).
    void undoToTheOpenedStateTakesItsIndex()
    {
        auto doc = newDocument();
        const std::vector<int16_t> samples = TestSignal::samples(2, 5000);
        const QString source = m_dir.filePath(QStringLiteral("opened.wav"));
        QVERIFY(TestSignal::writeWav16(source, 44100, 2, samples));
        const auto wait = [&](const std::function<void()> &start) {
            QSignalSpy ready(doc.get(), &Twavefile::OnReady);
            start();
            return doc->Busy && ready.wait(20000) && !doc->Busy && doc->Succeeded;
        };
        // Open runs as an operation and builds the index while it reads.
        QVERIFY(wait([&] { doc->Open(source); }));
        QCOMPARE(doc->IndexedStore, doc->StoreName);
        const QString opened = doc->StoreName;
        // Amplify over the whole length is a change, so it pushes the opened store onto the undo
        // stack.
        QVERIFY(wait([&] { doc->Amplify(50, 0, int(doc->Samples)); }));
        {
            QFile file(opened);
            // The opened store's data after the header is zeroed.
            QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(44));
            QVERIFY(file.write(QByteArray(file.size() - 44, '\0')) == file.size() - 44);
        }
        QVERIFY(wait([&] { doc->Undo(); }));
        QCOMPARE(doc->StoreName, opened);
        QVERIFY(sameIndex(doc->Index, referenceIndex(samples, 2)));
    }

    void undoOfDamagedFileKeepsState_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("message"); // {file} stands for the history file's name
        // s0 holds 100 mono frames: a 44-byte header and 200 data bytes. 10 bytes cannot hold the
        // header.
        QTest::newRow("cut short") << "size 10" << "Invalid WAV file: file too small.";
        // With the file gone, the system error is passed on, including its OS code.
        QTest::newRow("deleted") << "delete"
                                 << "System error, (OS Code 2):\r\nNo such file or directory";
        QTest::newRow("header of 0 channels") << "channels 0"
                                              << "The history file {file} is damaged.";
        // 144 bytes keep the header whole but hold only 100 of the 200 data bytes it claims.
        QTest::newRow("header past the data") << "size 144"
                                              << "The history file {file} is damaged.";
    }
    void undoOfDamagedFileKeepsState()
    {
        QFETCH(QString, damage);
        QFETCH(QString, message);
        auto doc = newDocument();
        const QString s0 = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 100));
        const QString s1 = simulateEdit(*doc, 700);
        // Damaged outside the program.
        if (damage == "delete") {
            QVERIFY(QFile::remove(s0));
        } else if (damage.startsWith("size ")) {
            QVERIFY(QFile::resize(s0, damage.mid(5).toInt()));
        } else {
            QFile file(s0);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // In the canonical WAV header, the 16-bit channel count sits at offset 22.
            QVERIFY(file.seek(22));  // nChannels
            QCOMPARE(file.write(QByteArray(2, '\0')), qint64(2));
        }
        try {
            // Undo checks the history file before moving, so here it throws instead of starting an
            // operation.
            doc->Undo();
            QFAIL("no exception");
        } catch (const EngineError &error) {
            QCOMPARE(error.message(), QString(message).replace("{file}", s0));
        }
        QVERIFY(!doc->Busy);
        QCOMPARE(doc->StoreName, s1);
        QCOMPARE(doc->UndoStack.Names(), QStringList({s0}));
        QVERIFY(doc->RedoStack.IsEmpty());
        QVERIFY(doc->Store);
        // Nothing moved: s1 is current with its 700 frames, s0 is still the only undo entry, and
        // there is no redo entry.
        QCOMPARE(doc->Samples, 700u);
    }

    void closeDeletesFiles()
    {
        auto doc = newDocument();
        const QString s0 = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 100));
        doc->PushUndo();
        const QString s1 = DocumentFixture::load(*doc, 44100, 1, TestSignal::samples(1, 50));
        doc->SourceName = QStringLiteral("/somewhere/a.wav");
        // Both the undo entry s0 and the current store s1 belong to the document, which also has a
        // SourceName set.
        doc->Close();
        THistoryDeleter::Flush();
        QVERIFY(!QFile::exists(s0));
        QVERIFY(!QFile::exists(s1));
        QVERIFY(!doc->Store);
        QVERIFY(!doc->Ready);
        QVERIFY(!doc->Modified);
        QCOMPARE(doc->StoreName, QString());
        QCOMPARE(doc->SourceName, QString());
        QVERIFY(doc->UndoStack.IsEmpty());
        // Nothing of the closed document stays to be divided by or read.
        QCOMPARE(doc->Samples, 0u);
        QCOMPARE(doc->Channels, uint16_t(0));
        QCOMPARE(doc->SampleRate, 0u);
        QCOMPARE(doc->DataSize, 0u);
        QCOMPARE(doc->Duration, 0.0);
        QVERIFY(doc->Index.empty());
        QCOMPARE(doc->MaxPeak, 0);
    }

    // Without a store no operation starts: each would read a file that is not there.
    void noOperationWithoutStore_data()
    {
        QTest::addColumn<int>("code");
        // Each listed code is refused in the same way once the store is closed.
        for (int code : {1, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16})
            QTest::newRow(qPrintable(QString::number(code))) << code;
    }
    void noOperationWithoutStore()
    {
        QFETCH(int, code);
        auto doc = newDocument();
        DocumentFixture::load(*doc, 44100, 2, TestSignal::samples(2, 100));
        doc->Close();
        QSignalSpy ready(doc.get(), &Twavefile::OnReady);
        doc->Operation = TOperation(code);
        // The range is not empty, so an empty range cannot be the reason for a refusal.
        doc->RangeStop = 50;
        doc->RunOperation();
        QVERIFY(!doc->Busy);
        QCOMPARE(ready.count(), 0);
    }
};

QTEST_GUILESS_MAIN(tst_Twavefile)
#include "tst_Twavefile.moc"
