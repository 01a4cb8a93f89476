// The level meter's bars, peak markers and their falling rules, probed on its picture.
#include "view/VUMeter.h"

#include <QtTest>

namespace {

const QColor Green(0, 255, 0);
const QColor Black(0, 0, 0);

} // namespace

class tst_VUMeter : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void defaults();
    void fullLevelBarAndMarker();
    void channelRows();
    void barFallsThreePixels();
    void peakHeldThenFalls();
    void peakRaisedAgainAfterFalling();
    void nothingWhileHidden();
    void emptyBlockChangesNothing();
    void measuresBlocks_data();
    void measuresBlocks();
    void resetAndResize();

private:
    // Every one of the eight entries gets the same level, so each of up to eight channels reads
    // it; SetLevels takes only the first `channels` entries.
    void setLevel(int level, int channels = 1)
    {
        std::array<int16_t, 8> levels{};
        levels.fill(int16_t(level));
        m_meter->SetLevels(levels.data(), channels);
    }
    // Probes the meter's own bitmap rather than the screen, so colours are exact and need no
    // window grab.
    QColor pixel(int x, int y) const { return m_meter->MeterBitmap().pixelColor(x, y); }

    std::unique_ptr<TVUMeter> m_meter;
};

// A fresh meter for each test, 446 wide so that level 128 maps to 446 columns before the 444
// limit; it must be shown, since a hidden meter ignores levels.
void tst_VUMeter::init()
{
    m_meter = std::make_unique<TVUMeter>();
    m_meter->resize(446, 25);
    m_meter->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_meter.get()));
}

void tst_VUMeter::cleanup()
{
    m_meter.reset();
}

void tst_VUMeter::defaults()
{
    TVUMeter meter;
    QCOMPARE(meter.size(), QSize(127, 38));
    QCOMPARE(meter.BackColor(), Black);
    QCOMPARE(meter.ForeColor(), Green);
    QVERIFY(!meter.ShowLabels());
    QCOMPARE(meter.ChannelCount(), 1);
    QCOMPARE(meter.MeterBitmap().pixelColor(10, 10), Black);
}

void tst_VUMeter::fullLevelBarAndMarker()
{
    // 128 * 446 / 128 = 446, limited to 444: the bar spans columns 1 to 443.
    m_meter->setShowLabels(true);   // draws nothing more
    setLevel(128);
    QCOMPARE(m_meter->Level(0), 128);
    QCOMPARE(m_meter->Bar(0), 444);
    QCOMPARE(m_meter->PeakMark(0), 444);
    QCOMPARE(pixel(0, 5), Black);
    QCOMPARE(pixel(1, 5), Green);
    QCOMPARE(pixel(443, 5), Green);
    QCOMPARE(pixel(444, 5), Black);
    QCOMPARE(pixel(100, 0), Black);
    QCOMPARE(pixel(100, 23), Green);
    QCOMPARE(pixel(100, 24), Black);
}

void tst_VUMeter::channelRows()
{
    // Two channels 25 high: h = 12; channel 0 rows 1-11, channel 1 rows 13-23.
    std::array<int16_t, 8> levels{64, 32};
    m_meter->SetLevels(levels.data(), 2);
    QCOMPARE(m_meter->ChannelCount(), 2);
    // Bars scale as level * 446 / 128, truncated: 64 gives 223 and 32 gives 111.5, so 111.
    QCOMPARE(m_meter->Bar(0), 223);
    QCOMPARE(m_meter->Bar(1), 111);
    for (int y : {1, 11})
        QCOMPARE(pixel(150, y), Green);
    for (int y : {0, 12, 24})
        QCOMPARE(pixel(50, y), Black);
    for (int y : {13, 23})
        QCOMPARE(pixel(50, y), Green);
    QCOMPARE(pixel(150, 13), Black);
    // The markers are 2 pixels wide, at the right end of each bar.
    QCOMPARE(pixel(110, 13), Green);
    // Bar 111 covers columns 1 to 110; the marker covers 109 and 110, and column 111 is
    // background.
    QCOMPARE(pixel(109, 13), Green);
    QCOMPARE(pixel(111, 13), Black);
}

void tst_VUMeter::barFallsThreePixels()
{
    setLevel(128);
    setLevel(0);
    // Each update without a higher level takes 3 pixels off the bar: 444 - 3 = 441.
    QCOMPARE(m_meter->Bar(0), 441);
    // With the update above, 147 updates remove 3 * 147 = 441 pixels, leaving 3.
    for (int i = 1; i < 147; ++i)
        setLevel(0);
    QCOMPARE(m_meter->Bar(0), 3);
    setLevel(0);   // the 148th update after the drop
    QCOMPARE(m_meter->Bar(0), 0);
    setLevel(64);   // rises at once
    QCOMPARE(m_meter->Bar(0), 223);
}

void tst_VUMeter::peakHeldThenFalls()
{
    setLevel(100);   // 100 * 446 / 128 = 348
    QCOMPARE(m_meter->PeakMark(0), 348);
    // The peak holds for ten updates after the one that set it, whatever the bar does.
    for (int i = 0; i < 10; ++i) {
        setLevel(50);
        QCOMPARE(m_meter->PeakMark(0), 348);
    }
    // After the hold, the peak falls one pixel per update.
    setLevel(50);
    QCOMPARE(m_meter->PeakMark(0), 347);
    setLevel(50);
    QCOMPARE(m_meter->PeakMark(0), 346);
    // The marker now ends at column 345; the bar, at 50 * 446 / 128 = 174, lies far to its left.
    QCOMPARE(pixel(345, 5), Green);
    QCOMPARE(pixel(346, 5), Black);
}

void tst_VUMeter::peakRaisedAgainAfterFalling()
{
    setLevel(1);   // v = 3
    // Ten held updates, then the eleventh drops the peak from 3 to 2.
    for (int i = 0; i < 11; ++i)
        setLevel(0);
    QCOMPARE(m_meter->PeakMark(0), 2);
    setLevel(0);
    setLevel(0);
    QCOMPARE(m_meter->PeakMark(0), 0);
    setLevel(0);   // below 0: not drawn, raised again by the next level
    QCOMPARE(m_meter->PeakMark(0), 0);
    setLevel(2);
    // 2 * 446 / 128 = 6.97, truncated to 6.
    QCOMPARE(m_meter->PeakMark(0), 6);
}

void tst_VUMeter::nothingWhileHidden()
{
    setLevel(128);
    m_meter->hide();
    setLevel(0);
    QCOMPARE(m_meter->Bar(0), 444);   // not even the decay
    QCOMPARE(pixel(300, 5), Green);
}

void tst_VUMeter::emptyBlockChangesNothing()
{
    setLevel(128);
    // Zero channels and a null block leave the bar where it was.
    m_meter->SetLevels(nullptr, 0);
    QCOMPARE(m_meter->Bar(0), 444);
    m_meter->ProcessBuffer(nullptr, 100, 1, 16);
    QCOMPARE(m_meter->Bar(0), 444);
}

void tst_VUMeter::measuresBlocks_data()
{
    QTest::addColumn<QList<int>>("samples");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QList<int>>("levels");
    // Samples interleave by channel, and each level is the channel's largest magnitude / 256,
    // truncated: channel 0 reads 256 and 1000, so 1000 / 256 gives 3; channel 1 reads -511 and
    // 300, so 511 / 256 gives 1.
    QTest::newRow("largest magnitude, truncated toward zero")
        << QList<int>{256, -511, 1000, 300} << 2 << 16 << QList<int>{3, 1};
    QTest::newRow("-32768 measures 128") << QList<int>{-32768} << 1 << 16 << QList<int>{128};
    QTest::newRow("8 bits: read as 16 within the block")
        << QList<int>{5120, 2560} << 1 << 8 << QList<int>{20};
    QTest::newRow("bits below 8: nothing measured") << QList<int>{5120} << 1 << 4 << QList<int>{0};
}

void tst_VUMeter::measuresBlocks()
{
    QFETCH(QList<int>, samples);
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(QList<int>, levels);
    std::vector<int16_t> block(samples.begin(), samples.end());
    // The size is in bytes: two per 16-bit sample.
    m_meter->ProcessBuffer(block.data(), int(block.size() * 2), channels, bits);
    for (int c = 0; c < levels.size(); ++c)
        QCOMPARE(m_meter->Level(c), levels[c]);
}

void tst_VUMeter::resetAndResize()
{
    setLevel(128);
    // Reset zeroes the bar, the peak and the level, and repaints the background.
    m_meter->Reset();
    QCOMPARE(m_meter->Bar(0), 0);
    QCOMPARE(m_meter->PeakMark(0), 0);
    QCOMPARE(m_meter->Level(0), 0);
    QCOMPARE(pixel(300, 5), Black);
    setLevel(128);
    m_meter->setBackColor(Qt::blue);
    // Resizing rebuilds the bitmap at the new size in the new background colour, and the bar
    // starts again at 0.
    m_meter->resize(200, 30);
    QCOMPARE(m_meter->MeterBitmap().size(), QSize(200, 30));
    QCOMPARE(m_meter->Bar(0), 0);
    QCOMPARE(m_meter->MeterBitmap().pixelColor(100, 10), QColor(Qt::blue));
}

QTEST_MAIN(tst_VUMeter)
#include "tst_VUMeter.moc"
