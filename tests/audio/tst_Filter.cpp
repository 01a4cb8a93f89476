// The level analyser: index layout, block edges, peaks and dB.
#include "core/EngineError.h"
#include "audio/Filter.h"
#include "TestSignal.h"

#include <QtTest>

// Each _data slot supplies the rows of the slot of the same name.
class tst_Filter : public QObject {
    Q_OBJECT
private slots:
    void rejectsChannelCounts_data();
    void rejectsChannelCounts();
    void indexMatchesBlockScan_data();
    void indexMatchesBlockScan();
    void levels_data();
    void levels();
    void ignoresMissingAndOddBytes();
    void joinedPartsMatchOneFilter_data();
    void joinedPartsMatchOneFilter();
};

void tst_Filter::rejectsChannelCounts_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("0") << 0;
    QTest::newRow("9") << 9;
    QTest::newRow("-1") << -1;
}

// Valid counts are 1..8; the rows lie just outside, and the message names the count given.
void tst_Filter::rejectsChannelCounts()
{
    QFETCH(int, channels);
    try {
        TFilter filter(channels);
        QFAIL("accepted");
    } catch (const EngineError &error) {
        QCOMPARE(error.message(),
                 QStringLiteral("TFilter.Create: Invalid channel count %1. Must be 1..8")
                     .arg(channels));
    }
}

// Reference: a plain scan of every block of 512 frames.
static TIndexData referenceIndex(const std::vector<int16_t> &samples, int channels)
{
    TIndexData index;
    const int frames = int(samples.size()) / channels;
    // Entries go block by block and, within a block, channel by channel, so entry block * channels
    // + c.
    for (int first = 0; first < frames; first += 512) {
        for (int c = 0; c < channels; ++c) {
            // Min starts at the highest and Max at the lowest value, so the first sample replaces
            // both.
            TIndexType entry{32767, -32768};
            // The last block may be short: 1000 frames give blocks 0..511 and 512..999.
            for (int f = first; f < std::min(frames, first + 512); ++f) {
                const int16_t s = samples[size_t(f) * channels + c];
                entry.Min = std::min(entry.Min, s);
                entry.Max = std::max(entry.Max, s);
            }
            index.push_back(entry);
        }
    }
    return index;
}

void tst_Filter::indexMatchesBlockScan_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("chunkBytes");  // bytes per Add call
    QTest::addColumn<int>("entries");
    // Entries are blocks of 512 frames, rounded up, times channels: 1000 frames give 2 blocks,
    // 1537 give 4 (three full and one frame), so 12 entries at 3 channels.
    QTest::newRow("1000 mono frames") << 1 << 1000 << 4000 << 2;
    QTest::newRow("1024 stereo frames") << 2 << 1024 << 4096 << 4;
    QTest::newRow("no samples") << 2 << 0 << 100 << 0;
    // 334 bytes are 167 samples, not a whole number of 3-channel frames, so calls split frames.
    QTest::newRow("3 channels, odd chunks") << 3 << 1537 << 334 << 12;
    // chunkBytes 1 means one Add call with all the bytes; 513 frames still make 2 blocks.
    QTest::newRow("4 channels, one call") << 4 << 513 << 1 << 8;
    QTest::newRow("6 channels") << 6 << 2000 << 40002 << 24;
    // 6 bytes are 3 samples, less than one 8-channel frame.
    QTest::newRow("8 channels, tiny chunks") << 8 << 700 << 6 << 16;
}

void tst_Filter::indexMatchesBlockScan()
{
    QFETCH(int, channels);
    QFETCH(int, frames);
    QFETCH(int, chunkBytes);
    QFETCH(int, entries);
    std::vector<int16_t> samples = TestSignal::samples(channels, frames);
    // A positive-only stretch in the last channel: Min is the block's extreme, not zero.
    for (int f = 0; f < frames; ++f)
        samples[size_t(f) * channels + channels - 1] += 20000;
    TFilter filter(channels);
    // Byte count: two per int16_t sample.
    const int64_t total = int64_t(samples.size()) * 2;
    const auto *bytes = reinterpret_cast<const char *>(samples.data());
    const int64_t step = chunkBytes == 1 ? total : chunkBytes;
    for (int64_t at = 0; at < total; at += step)
        filter.Add(bytes + at, std::min(step, total - at));

    TIndexData index;
    // The short last block is part of the index, as the entry counts show.
    filter.GetIndex(index);
    QCOMPARE(int(index.size()), entries);
    QCOMPARE(filter.IndexCount(), int64_t(entries));
    const TIndexData want = referenceIndex(samples, channels);
    for (size_t i = 0; i < want.size(); ++i) {
        QCOMPARE(index[i].Min, want[i].Min);
        QCOMPARE(index[i].Max, want[i].Max);
    }
    TIndexData again;
    filter.GetIndex(again);
    QCOMPARE(again.size(), index.size());  // nothing left to complete
}

void tst_Filter::levels_data()
{
    QTest::addColumn<int>("low");
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("maxPeak");
    QTest::addColumn<int>("maxLevel");
    // The expected levels match 20 * log10(peak / 32768) rounded to whole dB: 16384 gives -6.02,
    // so -6, and 3000 gives -20.77, so -21; silence gives -90, as does a peak of 1 (-90.3).
    QTest::newRow("silence") << 0 << 0 << 0 << -90;
    QTest::newRow("full scale") << -32767 << 32767 << 32767 << 0;
    // -32768 counts as a peak of 32768, not 32767.
    QTest::newRow("-32768 kept") << -32768 << 100 << 32768 << 0;
    QTest::newRow("half scale") << -100 << 16384 << 16384 << -6;
    QTest::newRow("one") << 0 << 1 << 1 << -90;
    QTest::newRow("all positive") << 300 << 3000 << 3000 << -21;
}

void tst_Filter::levels()
{
    QFETCH(int, low);
    QFETCH(int, high);
    QFETCH(int, maxPeak);
    QFETCH(int, maxLevel);
    // Channel 0 carries the values, channel 1 stays silent.
    std::vector<int16_t> samples(2 * 600, 0);
    // 600 frames are two blocks: frame 10 falls in block 0, frame 550 in block 1.
    samples[2 * 10] = int16_t(low);
    samples[2 * 550] = int16_t(high);
    // For the all-positive row the rest of channel 0 holds low too, so block 0's Min is 300 rather
    // than 0.
    for (int f = 0; f < 600; ++f)
        if (f != 10 && f != 550 && low > 0)
            samples[size_t(2 * f)] = int16_t(low);
    TFilter filter(2);
    filter.Add(samples.data(), int64_t(samples.size() * 2));
    TIndexData index;
    filter.GetIndex(index);
    // Two blocks times two channels; index[1] is block 0 of the silent channel 1.
    QCOMPARE(int(index.size()), 4);
    if (low > 0)
        QCOMPARE(int(index[0].Min), low);
    QCOMPARE(index[1].Min, int16_t(0));
    QCOMPARE(index[1].Max, int16_t(0));
    int32_t peaks[8];
    // Seeded with values GetPeaks must overwrite.
    int32_t peak = -1, level = 1;
    filter.GetPeaks(peaks, peak, level);
    QCOMPARE(int(peak), maxPeak);
    QCOMPARE(int(level), maxLevel);
    // peaks has room for 8 channels; channel 0 holds the peak and every other slot, unused or
    // silent, is 0.
    QCOMPARE(int(peaks[0]), maxPeak);
    for (int c = 1; c < 8; ++c)
        QCOMPARE(int(peaks[c]), 0);
}

void tst_Filter::ignoresMissingAndOddBytes()
{
    TFilter filter(1);
    // A null pointer and zero or negative byte counts add nothing, so the single entry holds only
    // 1234.
    filter.Add(nullptr, 100);
    const int16_t samples[2] = {1234, -4321};
    filter.Add(samples, 0);
    filter.Add(samples, -2);
    filter.Add(samples, 3);  // one whole sample; the odd byte is ignored
    TIndexData index;
    filter.GetIndex(index);
    QCOMPARE(int(index.size()), 1);
    QCOMPARE(int(index[0].Min), 1234);
    QCOMPARE(int(index[0].Max), 1234);
}

void tst_Filter::joinedPartsMatchOneFilter_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("cuts");  // frames where a new part starts
    QTest::newRow("mono, inside a block") << 1 << QList<int>{700};
    QTest::newRow("stereo, on block edges") << 2 << QList<int>{512, 1024};
    QTest::newRow("stereo, one frame apart") << 2 << QList<int>{511, 512, 513};
    QTest::newRow("3 channels, empty part") << 3 << QList<int>{900, 900, 2000};
    QTest::newRow("8 channels, several") << 8 << QList<int>{1, 1500, 1537, 3000};
}

// A stream filtered in parts (each told its first frame) and joined gives the index, peaks and
// level of one filter over the whole stream.
void tst_Filter::joinedPartsMatchOneFilter()
{
    QFETCH(int, channels);
    QFETCH(QList<int>, cuts);
    const int frames = 3333;
    std::vector<int16_t> samples = TestSignal::samples(channels, frames);
    // The peaks report this -32768 as 32768.
    samples[size_t(1400) * channels] = -32768;  // the peak lies in a later part
    TFilter whole(channels);
    whole.Add(samples.data(), int64_t(samples.size()) * 2);

    // The cuts are bracketed by 0 and the frame count: {700} becomes {0, 700, 3333}, the first
    // span added to joined itself and 700..3333 given to a part starting at frame 700.
    cuts.prepend(0);
    cuts.append(frames);
    TFilter joined(channels);
    joined.Add(samples.data(), int64_t(cuts[1]) * channels * 2);
    for (qsizetype k = 1; k + 1 < cuts.size(); ++k) {
        // The second argument is the part's first frame in the whole stream; EndFrame is that plus
        // the frames added, so a zero-length part such as 900..900 ends where it starts.
        TFilter part(channels, cuts[k]);
        part.Add(samples.data() + size_t(cuts[k]) * channels,
                 int64_t(cuts[k + 1] - cuts[k]) * channels * 2);
        QCOMPARE(part.EndFrame(), int64_t(cuts[k + 1]));
        joined.Join(part);
    }
    QCOMPARE(joined.EndFrame(), int64_t(frames));
    TIndexData want, got;
    whole.GetIndex(want);
    joined.GetIndex(got);
    QCOMPARE(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        QCOMPARE(got[i].Min, want[i].Min);
        QCOMPARE(got[i].Max, want[i].Max);
    }
    int32_t wantPeaks[8], gotPeaks[8], wantMax, gotMax, wantLevel, gotLevel;
    whole.GetPeaks(wantPeaks, wantMax, wantLevel);
    joined.GetPeaks(gotPeaks, gotMax, gotLevel);
    QVERIFY(std::equal(gotPeaks, gotPeaks + 8, wantPeaks));
    QCOMPARE(gotMax, 32768);
    QCOMPARE(gotMax, wantMax);
    QCOMPARE(gotLevel, wantLevel);
}

QTEST_GUILESS_MAIN(tst_Filter)
#include "tst_Filter.moc"
