// The spectrogram's pictures, rendered offscreen from spectra computed over synthesised signals:
// a sine is one line at its frequency on both axes, white noise an even field, silence the floor
// colour, a click one column; and the axis and colour arithmetic they rest on.
#include "view/SpectrogramRenderer.h"
#include "view/SpectrumAnalysis.h"
#include "view/SpectrumLevel.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QtTest>
#include <cmath>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr int Rate = 44100;
constexpr int Window = 2048;
constexpr int Columns = 200;
constexpr int LaneHeight = 300;

using TSignal = std::vector<float>;

// Every entry the columns of a view of Signal (one channel) draw from, computed block by block,
// and the picture of its one lane.
QImage render(const TSignal &Signal, double FramesPerColumn, const TSpectrumSettings &Settings)
{
    const TSpectrumLevel level = TSpectrumLevel::ForColumns(Settings.WindowSize, FramesPerColumn);
    const auto read = [&](int64_t First, int Count, float *Out) {
        for (int i = 0; i < Count; ++i) {
            const int64_t at = First + i;
            Out[i] = at >= 0 && at < int64_t(Signal.size()) ? Signal[size_t(at)] : 0.0f;
        }
    };
    std::map<int64_t, std::vector<int16_t>> blocks;
    const int bins = Settings.WindowSize / 2 + 1;
    const auto entry = [&](int64_t Entry) {
        const int64_t b = Entry / TSpectrumAnalysis::BlockEntries;
        auto found = blocks.find(b);
        if (found == blocks.end())
            found = blocks.emplace(b, TSpectrumAnalysis::Block(level, 1, int64_t(Signal.size()), b, read))
                        .first;
        return found->second.data() + (Entry % TSpectrumAnalysis::BlockEntries) * bins;
    };
    std::vector<TSpectrumColumn> columns(Columns);
    for (int x = 0; x < Columns; ++x) {
        int64_t first = 0;
        float weight = 0;
        level.ColumnEntries(0, FramesPerColumn, x, first, weight);
        columns[size_t(x)] = {entry(first), entry(first + 1), weight};
    }
    QImage image(Columns, LaneHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    TSpectrogramRenderer(Settings, Rate).DrawLane(image, image.rect(), columns, 0);
    return image;
}

// Position of a colour on the map, 0 (floor) .. 255 (top).
int mapIndex(QRgb Colour)
{
    int best = 0, distance = INT_MAX;
    for (int i = 0; i < 256; ++i) {
        const QRgb c = TSpectrogramRenderer::MapColour(i / 255.0);
        const int d = std::abs(qRed(c) - qRed(Colour)) + std::abs(qGreen(c) - qGreen(Colour))
                      + std::abs(qBlue(c) - qBlue(Colour));
        if (d < distance) {
            distance = d;
            best = i;
        }
    }
    return best;
}

TSignal sine(double Hz, double Amplitude, int Frames)
{
    TSignal s(static_cast<size_t>(Frames));
    for (int i = 0; i < Frames; ++i)
        s[size_t(i)] = float(Amplitude * std::sin(2 * M_PI * Hz * i / Rate));
    return s;
}

} // namespace

class tst_SpectrogramRenderer : public QObject {
    Q_OBJECT
private slots:
    void colourMapRisesInLightness();
    void frequencyRowsRoundTrip_data();
    void frequencyRowsRoundTrip();
    void sineIsOneLine_data();
    void sineIsOneLine();
    void whiteNoiseIsEven();
    void silenceIsFloor();
    void clickIsOneColumn();
    void uncomputedColumnsHatched();
    void ticksLabelledInKiloHertz();
    void legendUnitsApart_data();
    void legendUnitsApart();
};

void tst_SpectrogramRenderer::colourMapRisesInLightness()
{
    // Perceptually ordered: lightness climbs from the floor to the top colour.
    double previous = -1;
    for (int i = 0; i <= 255; i += 15) {
        const QColor c = QColor::fromRgb(TSpectrogramRenderer::MapColour(i / 255.0));
        const double luma = 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
        QVERIFY2(luma > previous, qPrintable(QString::number(i)));
        previous = luma;
    }
    TSpectrumSettings settings;
    const TSpectrogramRenderer renderer(settings, Rate);
    QCOMPARE(renderer.LevelColour(-12000), TSpectrogramRenderer::MapColour(0));
    QCOMPARE(renderer.LevelColour(-20000), TSpectrogramRenderer::MapColour(0));
    QCOMPARE(renderer.LevelColour(0), TSpectrogramRenderer::MapColour(1));
    settings.GainDb = 20;
    QCOMPARE(TSpectrogramRenderer(settings, Rate).LevelColour(-2000), TSpectrogramRenderer::MapColour(1));
}

void tst_SpectrogramRenderer::frequencyRowsRoundTrip_data()
{
    QTest::addColumn<bool>("log");
    QTest::addColumn<double>("hz");
    QTest::newRow("linear 1 kHz") << false << 1000.0;
    QTest::newRow("linear 15 kHz") << false << 15000.0;
    QTest::newRow("log 100 Hz") << true << 100.0;
    QTest::newRow("log 10 kHz") << true << 10000.0;
}

void tst_SpectrogramRenderer::frequencyRowsRoundTrip()
{
    QFETCH(bool, log);
    QFETCH(double, hz);
    TSpectrumSettings settings;
    settings.LogFrequency = log;
    const TSpectrogramRenderer renderer(settings, Rate);
    const int row = renderer.FrequencyRow(hz, LaneHeight);
    QVERIFY(row > 0 && row < LaneHeight - 1);
    QVERIFY(renderer.RowFrequency(row + 1, LaneHeight) < hz);
    QVERIFY(renderer.RowFrequency(row - 1, LaneHeight) > hz);
    QCOMPARE(renderer.FrequencyRow(Rate / 2.0, LaneHeight), 0);
}

void tst_SpectrogramRenderer::sineIsOneLine_data()
{
    QTest::addColumn<bool>("log");
    QTest::addColumn<int>("bin");
    QTest::addColumn<double>("framesPerColumn");
    // Sines centred on a bin leak nothing beyond the bins either side through a Hann window.
    // Zoomed out (columns take the strongest of their frames) and zoomed in (interpolated).
    QTest::newRow("linear zoomed out") << false << 139 << 4096.0;
    QTest::newRow("linear zoomed in") << false << 283 << 64.0;
    QTest::newRow("log zoomed out") << true << 20 << 4096.0;
    QTest::newRow("log zoomed in") << true << 116 << 64.0;
}

void tst_SpectrogramRenderer::sineIsOneLine()
{
    QFETCH(bool, log);
    QFETCH(int, bin);
    QFETCH(double, framesPerColumn);
    TSpectrumSettings settings;
    settings.LogFrequency = log;
    const TSpectrogramRenderer renderer(settings, Rate);
    const double binHz = double(Rate) / Window;
    const double hz = bin * binHz;
    const QImage image = render(sine(hz, 0.5, int(Columns * framesPerColumn) + Window), framesPerColumn, settings);
    // The brightest row lies within one bin of the sine; rows two bins away or more stay dark.
    const auto rowOf = [&](double Hz) { return renderer.FrequencyRow(Hz, LaneHeight); };
    // Columns from the first whose transforms lie wholly inside the signal.
    for (int x = 50; x < Columns - 2; x += 7) {
        int brightest = 0, brightestRow = -1;
        for (int y = 0; y < LaneHeight; ++y) {
            const int index = mapIndex(image.pixel(x, y));
            if (index > brightest) {
                brightest = index;
                brightestRow = y;
            }
            if (y < rowOf(hz + 2 * binHz) - 1 || y > rowOf(hz - 2 * binHz) + 1)
                QVERIFY2(index < 64, qPrintable(QStringLiteral("x %1 y %2 index %3").arg(x).arg(y).arg(index)));
        }
        QVERIFY2(brightestRow >= rowOf(hz + binHz) && brightestRow <= rowOf(hz - binHz),
                 qPrintable(QStringLiteral("x %1: row %2, sine at %3").arg(x).arg(brightestRow).arg(rowOf(hz))));
        // A sine of amplitude 0.5 is -6 dB: near the top of the -120 .. 0 range.
        QVERIFY2(brightest > 230, qPrintable(QString::number(brightest)));
    }
}

void tst_SpectrogramRenderer::whiteNoiseIsEven()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    TSignal noise(size_t(Columns) * 4096 + Window);
    for (float &v : noise)
        v = uniform(random);
    TSpectrumSettings settings;
    const QImage image = render(noise, 4096, settings);
    // Every row's mean colour lies close to the mean of all rows (no slope, no band).
    std::vector<double> rowMean(LaneHeight, 0);
    double all = 0;
    for (int y = 0; y < LaneHeight; ++y) {
        for (int x = 0; x < Columns; x += 4)
            rowMean[size_t(y)] += mapIndex(image.pixel(x, y));
        rowMean[size_t(y)] /= Columns / 4;
        all += rowMean[size_t(y)];
    }
    all /= LaneHeight;
    QVERIFY(all > 60 && all < 230);
    // The top and bottom rows hold the Nyquist and DC bins, halved by the real transform.
    for (int y = 2; y < LaneHeight - 2; ++y)
        QVERIFY2(std::abs(rowMean[size_t(y)] - all) < 8, qPrintable(QStringLiteral("row %1: %2 vs %3").arg(y).arg(rowMean[size_t(y)]).arg(all)));
}

void tst_SpectrogramRenderer::silenceIsFloor()
{
    for (double framesPerColumn : {4096.0, 64.0}) {
        TSpectrumSettings settings;
        const QImage image = render(TSignal(size_t(Columns * framesPerColumn) + Window, 0.0f), framesPerColumn, settings);
        for (int y = 0; y < LaneHeight; ++y)
            for (int x = 0; x < Columns; ++x)
                QCOMPARE(image.pixel(x, y), TSpectrogramRenderer::MapColour(0));
    }
}

void tst_SpectrogramRenderer::clickIsOneColumn()
{
    constexpr double FramesPerColumn = 16.0 * Window;
    constexpr int ClickColumn = 77;
    TSignal signal(size_t(Columns * FramesPerColumn), 0.0f);
    signal[size_t((ClickColumn + 0.5) * FramesPerColumn)] = 0.9f;
    TSpectrumSettings settings;
    const QImage image = render(signal, FramesPerColumn, settings);
    for (int x = 0; x < Columns; ++x) {
        int lit = 0;
        for (int y = 0; y < LaneHeight; ++y)
            lit += image.pixel(x, y) != TSpectrogramRenderer::MapColour(0);
        if (x == ClickColumn)
            QCOMPARE(lit, LaneHeight);
        else
            QVERIFY2(lit == 0, qPrintable(QString::number(x)));
    }
}

void tst_SpectrogramRenderer::uncomputedColumnsHatched()
{
    TSpectrumSettings settings;
    QImage image(8, 12, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    std::vector<int16_t> levels(Window / 2 + 1, 0);
    std::vector<TSpectrumColumn> columns(8);
    columns[0] = {levels.data(), levels.data(), 0};
    TSpectrogramRenderer(settings, Rate).DrawLane(image, image.rect(), columns, 0);
    QCOMPARE(image.pixel(0, 5), TSpectrogramRenderer::MapColour(1));
    // The others: neither the map's colours nor left as they were, and not all alike.
    QSet<QRgb> seen;
    for (int y = 0; y < 12; ++y)
        for (int x = 1; x < 8; ++x) {
            QVERIFY(image.pixel(x, y) != qRgb(255, 0, 255));
            seen.insert(image.pixel(x, y));
        }
    QCOMPARE(seen.size(), 2);
}

void tst_SpectrogramRenderer::ticksLabelledInKiloHertz()
{
    for (bool log : {false, true}) {
        TSpectrumSettings settings;
        settings.LogFrequency = log;
        const TSpectrogramRenderer renderer(settings, Rate);
        const auto ticks = renderer.FrequencyTicks(LaneHeight, 12);
        QVERIFY(ticks.size() >= 3);
        int previousLabelled = INT_MAX;
        for (const TFrequencyTick &tick : ticks) {
            QCOMPARE(tick.Row, renderer.FrequencyRow(tick.Hz, LaneHeight));
            if (tick.Label.isEmpty())
                continue;
            bool number = false;
            QCOMPARE(tick.Label.toDouble(&number) * 1000, tick.Hz);
            QVERIFY(number);
            QVERIFY(previousLabelled - tick.Row >= 12);
            previousLabelled = tick.Row;
        }
    }
}

void tst_SpectrogramRenderer::legendUnitsApart_data()
{
    QTest::addColumn<bool>("log");
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("lanes");
    QTest::addColumn<int>("scale");   // the strip's width and the labels' height at one DPI
    QTest::addColumn<int>("font");
    QTest::addColumn<QString>("floorText");
    QTest::addColumn<QString>("topText");
    QTest::newRow("linear, 96 dpi") << false << 0 << 2 << 30 << 10 << "-120 dB" << "0 dB";
    QTest::newRow("log, gain, 96 dpi") << true << 20 << 1 << 30 << 10 << "-140 dB" << "-20 dB";
    QTest::newRow("log, 144 dpi") << true << 0 << 2 << 45 << 15 << "-120 dB" << "0 dB";
    QTest::newRow("one lane, 120 dpi") << false << 0 << 1 << 38 << 13 << "-120 dB" << "0 dB";
}

// Level ends and frequencies each carry their unit, every label fits its box, and no two share
// a pixel: the dB key lies in the wave area, the kHz labels in the strip beside it.
void tst_SpectrogramRenderer::legendUnitsApart()
{
    QFETCH(bool, log);
    QFETCH(int, gain);
    QFETCH(int, lanes);
    QFETCH(int, scale);
    QFETCH(int, font);
    QFETCH(QString, floorText);
    QFETCH(QString, topText);
    TSpectrumSettings settings;
    settings.LogFrequency = log;
    settings.GainDb = gain;
    constexpr int Width = 600, Top = 21, Height = 400;
    const int waveWidth = Width - scale;
    std::vector<QRect> laneRects;
    for (int i = 0; i < lanes; ++i)
        laneRects.emplace_back(0, Top + i * Height / lanes, waveWidth, Height / lanes - 1);
    const TSpectrogramRenderer renderer(settings, Rate);
    const TSpectrogramLegend legend = renderer.Legend(laneRects, waveWidth, Width, font);

    QFont labelFont;
    labelFont.setPixelSize(font);
    const QFontMetrics metrics(labelFont);
    QStringList dB;
    int units = 0, frequencies = 0;
    for (size_t i = 0; i < legend.Labels.size(); ++i) {
        const TLegendLabel &label = legend.Labels[i];
        const QString what = label.Text + QLatin1Char(' ') + QString::number(i);
        QVERIFY2(metrics.horizontalAdvance(label.Text) <= label.Box.width(), qPrintable(what));
        QVERIFY2(label.Box.left() >= 0 && label.Box.right() < Width, qPrintable(what));
        for (size_t j = 0; j < i; ++j)
            QVERIFY2(!label.Box.intersects(legend.Labels[j].Box),
                     qPrintable(what + QStringLiteral(" meets ") + legend.Labels[j].Text));
        if (label.Text.endsWith(QStringLiteral(" dB"))) {
            dB << label.Text;
            QVERIFY2(legend.Key.contains(label.Box), qPrintable(what));
        } else if (label.Text == QStringLiteral("kHz")) {
            ++units;
            QVERIFY(label.Box.left() > waveWidth);
        } else {
            ++frequencies;
            bool number = false;
            label.Text.toDouble(&number);
            QVERIFY2(number && label.Box.left() > waveWidth, qPrintable(what));
        }
    }
    QCOMPARE(dB, QStringList({floorText, topText}));
    QCOMPARE(units, lanes);
    QVERIFY(frequencies >= 3 * lanes);
    // The key stays inside the first lane's picture and clear of the strip.
    QVERIFY(laneRects.front().contains(legend.Key));
    QVERIFY(legend.Key.contains(legend.Bar) && !legend.Bar.intersects(legend.Labels[0].Box)
            && !legend.Bar.intersects(legend.Labels[1].Box));

    // Drawn: the bar runs from the floor colour (left) to the top colour (right).
    QImage image(Width, Top + Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    renderer.DrawLegend(painter, laneRects, waveWidth, Width, font);
    painter.end();
    const int y = legend.Bar.center().y();
    QCOMPARE(image.pixel(legend.Bar.left(), y), TSpectrogramRenderer::MapColour(0));
    QCOMPARE(image.pixel(legend.Bar.right(), y), TSpectrogramRenderer::MapColour(1));
}

// Fonts need a GUI application (offscreen in the tests).
QTEST_MAIN(tst_SpectrogramRenderer)
#include "tst_SpectrogramRenderer.moc"
