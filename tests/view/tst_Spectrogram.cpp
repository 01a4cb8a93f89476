// The spectrogram's picture source over real store files: blocks computed off the GUI thread
// arrive and fill the picture; the same signal held as 16-bit and as float samples draws the
// same picture; after an edit only the blocks whose samples changed are computed again; the
// cache keeps to its bound.
#include "DocumentFixture.h"
#include "core/LargeFile.h"
#include "view/Spectrogram.h"
#include "view/SpectrumAnalysis.h"
#include "document/WaveFile.h"
#include "view/WaveViewModel.h"
#include "core/SampleConvert.h"

#include <QSignalSpy>
#include <QtTest>
#include <cmath>

namespace {

constexpr int Rate = 8000;
constexpr int Frames = 8000 * 20;
constexpr int Width = 200;

std::vector<int16_t> tone(double Hz, int Count)
{
    std::vector<int16_t> samples(static_cast<size_t>(Count));
    for (int i = 0; i < Count; ++i)
        samples[size_t(i)] = int16_t(std::lround(12000 * std::sin(2 * M_PI * Hz * i / Rate)));
    return samples;
}

} // namespace

class tst_Spectrogram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void blocksArriveAndFillPicture();
    void floatStoreDrawsAsSixteenBit();
    void editRecomputesOnlyChangedBlocks();
    void cacheKeepsItsBound();

private:
    // Waits until nothing is pending; the picture then.
    QImage settle(TSpectrogram &Spectrogram, const TWaveViewModel &Model, const TSpectrumSettings &Settings);
    std::vector<QRect> m_lanes{QRect(0, 20, Width, 100)};
    QTemporaryDir m_dir;
};

QImage tst_Spectrogram::settle(TSpectrogram &Spectrogram, const TWaveViewModel &Model,
                               const TSpectrumSettings &Settings)
{
    QImage picture = Spectrogram.Picture(Model, Width, m_lanes, Settings, 1);
    for (int i = 0; i < 400 && Spectrogram.Pending() > 0; ++i)
        QTest::qWait(25);
    return Spectrogram.Picture(Model, Width, m_lanes, Settings, 1);
}

void tst_Spectrogram::blocksArriveAndFillPicture()
{
    Twavefile doc;
    doc.TempFolder = m_dir.path();
    DocumentFixture::load(doc, Rate, 1, tone(1000, Frames));
    TSpectrogram spectrogram;
    spectrogram.SetStore(doc.Store.get(), 1, Frames, Rate);
    TWaveViewModel model;
    model.ShowWhole(Frames);
    const TSpectrumSettings settings;
    QSignalSpy updated(&spectrogram, &TSpectrogram::Updated);
    const QImage first = spectrogram.Picture(model, Width, m_lanes, settings, 1);
    // Nothing is computed on the GUI thread: the first picture is all hatched.
    QVERIFY(spectrogram.Pending() > 0);
    const QRgb top = TSpectrogramRenderer::MapColour(1);
    QVERIFY(first.pixel(Width / 2, 70) != top);
    const QImage done = settle(spectrogram, model, settings);
    QCOMPARE(spectrogram.Pending(), 0);
    QVERIFY(updated.count() > 0);
    // 1 kHz of a 4 kHz band: a quarter up the lane, bright in every column.
    const TSpectrogramRenderer renderer(settings, Rate);
    const int row = 20 + renderer.FrequencyRow(1000, 100);
    for (int x = 0; x < Width; x += 10) {
        // Green rises steadily along the map: above 150 lies the upper half of the range.
        QVERIFY2(qGreen(done.pixel(x, row)) > 150, qPrintable(QString::number(x)));
    }
}

// A stereo signal (1 kHz in channel 0, 3 kHz at a quarter of the level in channel 1) stored as
// 16-bit samples and, exactly the same values, as floats (v / 32768): the pictures are the same
// pixel for pixel, each lane showing its own channel.
void tst_Spectrogram::floatStoreDrawsAsSixteenBit()
{
    const int frames = Rate * 4;
    const std::vector<int16_t> left = tone(1000, frames);
    const std::vector<int16_t> right = tone(3000, frames);
    std::vector<int16_t> samples(size_t(frames) * 2);
    std::vector<float> floats(samples.size());
    for (size_t i = 0; i < size_t(frames); ++i) {
        samples[2 * i] = left[i];
        samples[2 * i + 1] = int16_t(right[i] / 4);
    }
    SampleConvert::toStoreFloats(samples.data(), floats.data(), samples.size());
    Twavefile doc;
    doc.TempFolder = m_dir.path();
    TLargeFile sixteen(DocumentFixture::writeStore(doc, Rate, 2, samples), false, 0);
    TLargeFile asFloats(DocumentFixture::writeFloatStore(doc, Rate, 2, floats), false, 0);
    QVERIFY(asFloats.Kind().isFloat());

    const std::vector<QRect> lanes{QRect(0, 20, Width, 100), QRect(0, 121, Width, 100)};
    TWaveViewModel model;
    model.ShowWhole(frames);
    const TSpectrumSettings settings;
    const auto picture = [&](const TLargeFile &Store) {
        TSpectrogram spectrogram;
        spectrogram.SetStore(&Store, 2, frames, Rate);
        spectrogram.Picture(model, Width, lanes, settings, 1);
        for (int i = 0; i < 400 && spectrogram.Pending() > 0; ++i)
            QTest::qWait(25);
        return spectrogram.Picture(model, Width, lanes, settings, 1);
    };
    const QImage fromSixteen = picture(sixteen);
    const QImage fromFloats = picture(asFloats);
    // Each lane bright at its own tone.
    const TSpectrogramRenderer renderer(settings, Rate);
    QVERIFY(qGreen(fromSixteen.pixel(Width / 2, 20 + renderer.FrequencyRow(1000, 100))) > 150);
    QVERIFY(qGreen(fromSixteen.pixel(Width / 2, 121 + renderer.FrequencyRow(3000, 100))) > 150);
    QCOMPARE(fromFloats, fromSixteen);
}

void tst_Spectrogram::editRecomputesOnlyChangedBlocks()
{
    Twavefile doc;
    doc.TempFolder = m_dir.path();
    std::vector<int16_t> samples = tone(1000, Frames);
    const QString before = DocumentFixture::writeStore(doc, Rate, 1, samples);
    // The same audio but for the last fifth, as an effect on a selection leaves it.
    for (size_t i = size_t(Frames) * 4 / 5; i < samples.size(); ++i)
        samples[i] = int16_t(-samples[i] / 2);
    const QString after = DocumentFixture::writeStore(doc, Rate, 1, samples);
    TLargeFile storeBefore(before, false, 0);
    TLargeFile storeAfter(after, false, 0);

    TSpectrogram spectrogram;
    TWaveViewModel model;
    model.ShowWhole(Frames);
    const TSpectrumSettings settings;
    spectrogram.SetStore(&storeBefore, 1, Frames, Rate);
    settle(spectrogram, model, settings);
    spectrogram.SetStore(&storeAfter, 1, Frames, Rate);
    settle(spectrogram, model, settings);

    // Blocks are shared where the samples they read are the same, new where they differ.
    const TSpectrumLevel level = TSpectrumLevel::ForColumns(settings.WindowSize, model.FramesPerColumn(Width));
    int64_t lastEntry = 0;
    float weight = 0;
    level.ColumnEntries(0, model.FramesPerColumn(Width), Width - 1, lastEntry, weight);
    int shared = 0, computed = 0;
    for (int64_t b = 0; b <= lastEntry / TSpectrumAnalysis::BlockEntries; ++b) {
        const TSpectrumBlock old = spectrogram.Cache().Find({before, 1, level, b});
        const TSpectrumBlock now = spectrogram.Cache().Find({after, 1, level, b});
        QVERIFY(old && now);
        int64_t first = 0, end = 0;
        TSpectrumAnalysis::BlockSpan(level, b, first, end);
        const bool changed = end > int64_t(Frames) * 4 / 5;
        QCOMPARE(old == now, !changed);
        (changed ? computed : shared) += 1;
    }
    QVERIFY(shared >= 4);
    QVERIFY(computed >= 1);
}

void tst_Spectrogram::cacheKeepsItsBound()
{
    TSpectrumCache cache(1000);
    const auto block = [](size_t Values) {
        return std::make_shared<const std::vector<int16_t>>(Values, int16_t(0));
    };
    TSpectrumKey key{QStringLiteral("a"), 1, TSpectrumLevel{}, 0};
    for (int64_t b = 0; b < 10; ++b) {
        key.Block = b;
        cache.Insert(key, block(100));
    }
    QCOMPARE(cache.Bytes(), 1000);
    key.Block = 4;
    QVERIFY(!cache.Find(key));
    key.Block = 5;
    QVERIFY(cache.Find(key));
    // A block found is the newest: the next insertion drops block 6 instead.
    key.Block = 10;
    cache.Insert(key, block(100));
    key.Block = 5;
    QVERIFY(cache.Find(key));
    key.Block = 6;
    QVERIFY(!cache.Find(key));
    cache.DropStore(QStringLiteral("a"));
    QCOMPARE(cache.Bytes(), 0);
}

QTEST_MAIN(tst_Spectrogram)
#include "tst_Spectrogram.moc"
