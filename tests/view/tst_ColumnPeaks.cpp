// The two values a waveform column passes through, from the peak index or the samples.
#include "view/ColumnPeaks.h"

#include <QtTest>

namespace {

// Interleaved samples held in memory.
class TVectorSource : public TSampleSource {
public:
    explicit TVectorSource(std::vector<int16_t> samples) : m_samples(std::move(samples)) {}
    void ReadSamples(int64_t First, int Count, int16_t *Out) override
    {
        QVERIFY(First >= 0 && First + Count <= int64_t(m_samples.size()));
        std::copy_n(m_samples.begin() + First, Count, Out);
        reads += Count;
    }
    int64_t reads = 0;

private:
    std::vector<int16_t> m_samples;
};

using Values = std::array<int, DrawnChannels>;

} // namespace

class tst_ColumnPeaks : public QObject {
    Q_OBJECT
private slots:
    void indexVisitsExtremesInTimeOrder_data();
    void indexVisitsExtremesInTimeOrder();
    void missingIndexBlocksGiveFullStroke();
    void pathChosenAt512();
    void samplesNearTheEnd();
    void sampleOutsideIsSilence();
};

void tst_ColumnPeaks::indexVisitsExtremesInTimeOrder_data()
{
    QTest::addColumn<int>("maxBlock");
    QTest::addColumn<int>("minBlock");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("max later: min first") << 1 << 0 << -900 << 800;
    QTest::newRow("max earlier: max first") << 0 << 1 << 800 << -900;
    QTest::newRow("same block: max first") << 1 << 1 << 800 << -900;
}

void tst_ColumnPeaks::indexVisitsExtremesInTimeOrder()
{
    QFETCH(int, maxBlock);
    QFETCH(int, minBlock);
    QFETCH(int, first);
    QFETCH(int, second);
    // One channel, 2 blocks per column (s = 1024: n = 2, so blocks b0..b0+2 are read).
    TIndexData index(8, TIndexType{-10, 10});
    index[maxBlock].Max = 800;
    index[minBlock].Min = -900;
    const TWaveData data{&index, nullptr, 8 * 512, 1};
    TColumnPeaks peaks(data, 0, 1024.0);
    Values a{}, b{};
    peaks.Column(0, a, b);
    QCOMPARE(a[0], first);
    QCOMPARE(b[0], second);
}

void tst_ColumnPeaks::missingIndexBlocksGiveFullStroke()
{
    // Two channels; the index holds block 0 only, and half of block 1.
    TIndexData index{{-5, 5}, {-6, 6}, {-7, 7}};
    const TWaveData data{&index, nullptr, 10 * 512, 2};
    TColumnPeaks peaks(data, 0, 512.0);
    Values a{}, b{};
    peaks.Column(0, a, b);   // blocks 0 and 1: only block 0 counts
    QCOMPARE(a[0], 5);
    QCOMPARE(b[1], -6);
    peaks.Column(3, a, b);   // blocks 3 and 4: none
    QCOMPARE(a[0], -32768);
    QCOMPARE(b[0], 32767);
}

void tst_ColumnPeaks::pathChosenAt512()
{
    // At exactly 512 frames per column the index is read; just below, the samples.
    std::vector<int16_t> samples(4096, 100);
    TVectorSource source(samples);
    TIndexData index(8, TIndexType{-3000, 3000});
    const TWaveData data{&index, &source, 4096, 1};
    Values a{}, b{};
    TColumnPeaks(data, 0, 512.0).Column(0, a, b);
    QCOMPARE(a[0], 3000);
    QCOMPARE(source.reads, 0);
    TColumnPeaks(data, 0, 511.9).Column(0, a, b);
    QCOMPARE(a[0], 100);
    QCOMPARE(source.reads, 512);   // n + 1 frames with n = 511
}

void tst_ColumnPeaks::samplesNearTheEnd()
{
    // 10 frames of 2 channels; one column of 4 frames (n = 4: 5 frames read).
    std::vector<int16_t> samples;
    for (int f = 0; f < 10; ++f)
        samples.insert(samples.end(), {int16_t(f * 10), int16_t(-f)});
    TVectorSource source(samples);
    const TWaveData data{nullptr, &source, 10, 2};
    TColumnPeaks peaks(data, 0, 4.0);
    Values a{}, b{};
    peaks.Column(0, a, b);   // frames 0..4
    QCOMPARE(a[0], 40);
    QCOMPARE(b[0], 0);
    QCOMPARE(b[1], -4);
    peaks.Column(2, a, b);   // frames 8..12 would pass the end: moved back to 6..9
    QCOMPARE(a[0], 90);
    QCOMPARE(b[0], 60);
    QCOMPARE(b[1], -9);
    // At exactly one frame per column two frames are read.
    TColumnPeaks single(data, 0, 1.0);
    single.Column(3, a, b);
    QCOMPARE(a[0], 40);
    QCOMPARE(b[0], 30);
}

void tst_ColumnPeaks::sampleOutsideIsSilence()
{
    TVectorSource source({7, 8, 9});
    const TWaveData data{nullptr, &source, 3, 1};
    TColumnPeaks peaks(data, 0, 0.5);
    QCOMPARE(peaks.Sample(2), 9);
    QCOMPARE(peaks.Sample(3), 0);
    QCOMPARE(peaks.Sample(-1), 0);
}

QTEST_APPLESS_MAIN(tst_ColumnPeaks)
#include "tst_ColumnPeaks.moc"
