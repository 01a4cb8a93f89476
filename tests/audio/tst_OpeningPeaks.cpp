// The peaks published while a document opens: what a reader gets of published and unpublished
// blocks, the length shown, a restart, and blocks in storage chunks of their own.
#include "audio/OpeningPeaks.h"

#include <QtTest>

class tst_OpeningPeaks : public QObject {
    Q_OBJECT
private slots:
    void readerGetsPublishedBlocksOnly();
    void lengthIsTheEstimateUntilPassed_data();
    void lengthIsTheEstimateUntilPassed();
    void restartForgetsEverything();
};

namespace {
// Builds a distinct entry for each block and channel from Block modulo 1000. For example, block
// 1003 on channel 1 gives Min -4 and Max 4, and block 0 on channel 0 gives {0, 0}.
TIndexType entry(int64_t Block, int Channel)
{
    return TIndexType{int16_t(-int(Block % 1000) - Channel), int16_t(int(Block % 1000) + Channel)};
}

// Publishes blocks From through To-1 under Part, one entry for each of the two channels that the
// tests pass to Start.
void publish(TOpeningPeaks &Peaks, int Part, int64_t From, int64_t To)
{
    for (int64_t b = From; b < To; ++b) {
        const TIndexType entries[2] = {entry(b, 0), entry(b, 1)};
        Peaks.Publish(Part, b, entries);
    }
}
} // namespace

void tst_OpeningPeaks::readerGetsPublishedBlocksOnly()
{
    TOpeningPeaks peaks;
    QVERIFY(!peaks.Started());
    QCOMPARE(peaks.Frames(), int64_t(0));
    peaks.Start(2, 44100, TStoreKind::Int16, QStringLiteral("store"), 0);
    // Two parts, the second across a storage chunk's end; a gap between them.
    const int64_t chunk = TOpeningPeaks::ChunkBlocks;
    publish(peaks, 0, 0, 10);
    // Part 1 runs from three blocks before a chunk's end to four blocks past it, so its blocks
    // land in two storage chunks.
    publish(peaks, 1, chunk - 3, chunk + 4);
    const auto stretches = peaks.Stretches();
    QCOMPARE(stretches, (std::vector<std::pair<int64_t, int64_t>>{{0, 10}, {chunk - 3, chunk + 4}}));
    // The buffer holds two entries (one per channel) for every block from 0 to chunk+9, including
    // the gap between the stretches.
    std::vector<TIndexType> out(size_t(chunk + 10) * 2);
    peaks.Read(stretches, 0, chunk + 10, out.data());
    for (int64_t b = 0; b < chunk + 10; ++b) {
        const bool published = b < 10 || (b >= chunk - 3 && b < chunk + 4);
        for (int c = 0; c < 2; ++c) {
            const TIndexType got = out[size_t(b * 2 + c)];
            // An unpublished block reads as Min 32767 and Max -32768, an empty peak that no real
            // sample could produce.
            const TIndexType want = published ? entry(b, c) : TIndexType{32767, -32768};
            QVERIFY2(got.Min == want.Min && got.Max == want.Max, qPrintable(QString::number(b)));
        }
    }
    // A reader holding older stretches does not take what was published after them.
    publish(peaks, 0, 10, 11);
    TIndexType late[2];
    // Block 10 now exists, but the stretches passed in end at 10, so the read still yields the
    // empty entry.
    peaks.Read(stretches, 10, 1, late);
    QCOMPARE(late[0].Min, int16_t(32767));
}

void tst_OpeningPeaks::lengthIsTheEstimateUntilPassed_data()
{
    QTest::addColumn<qint64>("estimate");
    QTest::addColumn<qint64>("published");  // blocks
    QTest::addColumn<qint64>("frames");
    // With an estimate of 0 the length is 512 frames per published block (3 blocks give 1536). An
    // estimate of 100000 is ahead of 1536, so it is shown. An estimate of 1000 is passed by 4
    // blocks (2048 frames), so 2048 is shown.
    QTest::newRow("unknown, growing") << qint64(0) << qint64(3) << qint64(3 * 512);
    QTest::newRow("estimate ahead") << qint64(100000) << qint64(3) << qint64(100000);
    QTest::newRow("decoded past the estimate") << qint64(1000) << qint64(4) << qint64(4 * 512);
}

void tst_OpeningPeaks::lengthIsTheEstimateUntilPassed()
{
    QFETCH(qint64, estimate);
    QFETCH(qint64, published);
    QFETCH(qint64, frames);
    TOpeningPeaks peaks;
    peaks.Start(2, 8000, TStoreKind::Int16, QString(), estimate);
    publish(peaks, 0, 0, published);
    QCOMPARE(peaks.Frames(), int64_t(frames));
}

void tst_OpeningPeaks::restartForgetsEverything()
{
    TOpeningPeaks peaks;
    peaks.Start(2, 8000, TStoreKind::Int16, QString(), 0);
    publish(peaks, 0, 0, 5);
    publish(peaks, 1, 7, 9);
    const uint64_t before = peaks.Version();
    peaks.Restart();
    // Restart must raise Version so that anything keyed to the old one can tell its stretches are
    // stale.
    QVERIFY(peaks.Version() > before);
    QVERIFY(peaks.Stretches().empty());
    publish(peaks, 0, 0, 2);
    QCOMPARE(peaks.Stretches(), (std::vector<std::pair<int64_t, int64_t>>{{0, 2}}));
}

QTEST_GUILESS_MAIN(tst_OpeningPeaks)
#include "tst_OpeningPeaks.moc"
