// The pieces of the waveform picture, checked by probing pixels of an image of a fixed size.
#include "view/ViewGlobals.h"
#include "view/WaveRenderer.h"
#include "view/WaveViewModel.h"

#include <QPainter>
#include <cmath>
#include <functional>
#include <optional>
#include <QtTest>

namespace {

constexpr int Width = 698;    // wave area 668 columns
constexpr int Height = 250;

class TVectorSource : public TSampleSource {
public:
    explicit TVectorSource(std::vector<int16_t> samples) : m_samples(std::move(samples)) {}
    void ReadSamples(int64_t First, int Count, int16_t *Out) override
    {
        std::copy_n(m_samples.begin() + First, Count, Out);
    }

private:
    std::vector<int16_t> m_samples;
};

// An image of the fixed size with the background drawn, then whatever `draw` adds.
// Clipped: with a clip the size of the image, which leaves the picture alone but makes the
// renderer draw through the painter.
QImage render(const std::function<void(TWaveRenderer &)> &draw, bool clipped = false)
{
    QImage image(Width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    QPainter painter(&image);
    if (clipped)
        painter.setClipRect(0, 0, Width, Height);
    TWaveRenderer renderer(painter, Width, Height);
    renderer.DrawBackground();
    draw(renderer);
    return image;
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace

class tst_WaveRenderer : public QObject {
    Q_OBJECT
private slots:
    void init();
    void backgroundAndSeparators();
    void levelScaleRows_data();
    void levelScaleRows();
    void emptyGridHasDashedTenths();
    void cursorTriangles();
    void selectionBlends();
    void waveformFromIndexSpansLane_data();
    void waveformFromIndexSpansLane();
    void framesWideApartAreMarked_data();
    void framesWideApartAreMarked();
    void rulerTicksAndGrid();
    void steadySineIsSolidAtEveryRatio_data();
    void steadySineIsSolidAtEveryRatio();
    void firstRulerLabelIsWhole();
};

void tst_WaveRenderer::init()
{
    ScaleViewMetrics(96, 96);
}

void tst_WaveRenderer::backgroundAndSeparators()
{
    const QImage image = render([](TWaveRenderer &) {});
    QCOMPARE(pixel(image, 5, 5), ViewScaleColor);          // ruler band
    QCOMPARE(pixel(image, 690, 100), ViewScaleColor);      // scale margin
    QCOMPARE(pixel(image, 5, 100), ViewBackColor);         // wave area
    QCOMPARE(pixel(image, 300, 20), ViewSeparatorColor);
    QCOMPARE(pixel(image, 697, 20), ViewSeparatorColor);
    QCOMPARE(pixel(image, 668, 21), ViewSeparatorColor);
    QCOMPARE(pixel(image, 668, 249), ViewSeparatorColor);
    QCOMPARE(pixel(image, 667, 100), ViewBackColor);
}

void tst_WaveRenderer::levelScaleRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("0db above lane 0") << 40 << ViewFullScaleColor;
    QTest::newRow("centre of lane 0") << 78 << ViewCentreColor;
    QTest::newRow("0db below lane 0") << 116 << ViewFullScaleColor;
    QTest::newRow("boundary") << 135 << QColor(Qt::white);
    QTest::newRow("0db above lane 1") << 154 << ViewFullScaleColor;
    QTest::newRow("centre of lane 1") << 192 << ViewCentreColor;
    QTest::newRow("0db below lane 1") << 230 << ViewFullScaleColor;
    QTest::newRow("between lines") << 100 << ViewBackColor;
}

void tst_WaveRenderer::levelScaleRows()
{
    QFETCH(int, row);
    QFETCH(QColor, colour);
    std::optional<TLaneLayout> layout;
    const QImage image = render([&](TWaveRenderer &renderer) {
        layout = renderer.DrawLevelScale(2);
    });
    QCOMPARE(layout->Center(0), 78);
    QCOMPARE(layout->Center(1), 192);
    for (int x : {0, 300, 667})
        QCOMPARE(pixel(image, x, row), colour);
    // Labels sit in the margin: some dark text pixels right of the wave area near each line.
    if (colour != ViewBackColor && row != 135) {
        bool text = false;
        for (int y = row - 4; y < row + 8 && !text; ++y)
            for (int x = 671; x < Width && !text; ++x)
                text = pixel(image, x, y).lightness() < 120;
        QVERIFY2(text, "label next to the line");
    }
}

void tst_WaveRenderer::emptyGridHasDashedTenths()
{
    const QImage image = render([&](TWaveRenderer &renderer) {
        renderer.DrawLevelScale(2);
        renderer.DrawEmptyGrid();
    });
    // Step 668 div 10 = 66: lines at 66 .. 660 inside the image; the eleventh (726) is clipped.
    for (int x = 0; x < 668; ++x) {
        const bool line = x > 0 && x % 66 == 0;
        QCOMPARE(pixel(image, x, 21) == QColor(Qt::black), line);
        if (line) {
            // Dashes of 3 from the ruler's row down: black 20-22, white 23-25, black 26-28.
            QCOMPARE(pixel(image, x, 22), QColor(Qt::black));
            QCOMPARE(pixel(image, x, 23), QColor(Qt::white));
            QCOMPARE(pixel(image, x, 25), QColor(Qt::white));
            QCOMPARE(pixel(image, x, 26), QColor(Qt::black));
        }
    }
}

void tst_WaveRenderer::cursorTriangles()
{
    const QImage image = render([&](TWaveRenderer &renderer) {
        renderer.DrawCursorMarker(100);
    });
    const QColor yellow = ViewCursorColor;
    for (int y = 20; y < Height; ++y)
        QCOMPARE(pixel(image, 100, y), yellow);
    // Top: base on the ruler's separator row, tip 2 rows below; bottom: its mirror image.
    for (const auto &[baseRow, middleRow, tipRow] :
         {std::tuple{20, 21, 22}, std::tuple{249, 248, 247}}) {
        for (int x = 98; x <= 102; ++x)
            QCOMPARE(pixel(image, x, baseRow), yellow);
        QCOMPARE(pixel(image, 99, middleRow), yellow);
        QCOMPARE(pixel(image, 101, middleRow), yellow);
        QVERIFY(pixel(image, 98, middleRow) != yellow);
        QVERIFY(pixel(image, 102, middleRow) != yellow);
        QVERIFY(pixel(image, 99, tipRow) != yellow);
        QVERIFY(pixel(image, 101, tipRow) != yellow);
    }
    QVERIFY(pixel(image, 97, 20) != yellow);
    QVERIFY(pixel(image, 103, 20) != yellow);
}

void tst_WaveRenderer::selectionBlends()
{
    const QImage image = render([&](TWaveRenderer &renderer) {
        renderer.FillSelection(QRect(10, 20, 40, 230));
    });
    const QColor inside = pixel(image, 10, 100);
    // 64/255 of RGB(255,238,221) over RGB(30,30,30).
    QVERIFY(qAbs(inside.red() - 86) <= 2);
    QVERIFY(qAbs(inside.green() - 82) <= 2);
    QVERIFY(qAbs(inside.blue() - 78) <= 2);
    QCOMPARE(pixel(image, 50, 100), ViewBackColor);   // right column excluded
    QCOMPARE(pixel(image, 9, 100), ViewBackColor);
}

void tst_WaveRenderer::waveformFromIndexSpansLane_data()
{
    QTest::addColumn<bool>("clipped");
    QTest::newRow("written into the image") << false;
    QTest::newRow("drawn by the painter (clipped)") << true;
}

void tst_WaveRenderer::waveformFromIndexSpansLane()
{
    QFETCH(bool, clipped);
    // One channel at full scale in every block: each column strokes from 0db line to 0db line.
    TIndexData index(2000, TIndexType{-32768, 32767});
    const TWaveData data{&index, nullptr, 2000 * 512, 1};
    TWaveViewModel model;
    model.ShowWhole(data.Samples);
    std::optional<TLaneLayout> layout;
    const QImage image = render([&](TWaveRenderer &renderer) {
        layout = renderer.DrawLevelScale(1);
        renderer.DrawWaveform(model, *layout, data);
    }, clipped);
    const int top = layout->Center(0) - layout->Offset();
    const int bottom = layout->Center(0) + layout->Offset();
    for (int x : {1, 300, 667}) {
        QCOMPARE(pixel(image, x, top), ViewWaveColor);
        QCOMPARE(pixel(image, x, bottom), ViewWaveColor);
        QCOMPARE(pixel(image, x, layout->Center(0)), ViewWaveColor);
        QVERIFY(pixel(image, x, top - 1) != ViewWaveColor);
        QVERIFY(pixel(image, x, bottom + 1) != ViewWaveColor);
    }
}

void tst_WaveRenderer::steadySineIsSolidAtEveryRatio_data()
{
    QTest::addColumn<double>("ratio");
    for (double ratio : {1.0, 1.25, 1.5, 2.0, 3.0})
        QTest::newRow(qPrintable(QString::number(ratio))) << ratio;
}

void tst_WaveRenderer::steadySineIsSolidAtEveryRatio()
{
    QFETCH(double, ratio);
    // A full-scale sine of 20 frames a period, about two periods per device column: every
    // device column of the wave area strokes from crest to trough, with no gap between them.
    constexpr uint32_t frames = 100000;
    std::vector<int16_t> samples(frames);
    for (uint32_t i = 0; i < frames; ++i)
        samples[i] = int16_t(std::lround(32767 * std::sin(2 * M_PI * i / 20.0)));
    TVectorSource source(samples);
    const TWaveData data{nullptr, &source, frames, 1};
    TWaveViewModel model;
    model.ShowWhole(frames);
    QImage image(int(std::lround(Width * ratio)), int(std::lround(Height * ratio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    std::optional<TLaneLayout> layout;
    {
        QPainter painter(&image);
        TWaveRenderer renderer(painter, Width, Height);
        renderer.DrawBackground();
        layout = renderer.DrawLevelScale(1);
        renderer.DrawWaveform(model, *layout, data);
    }
    const int centre = int(layout->Center(0) * ratio);
    const int reach = int(layout->Offset() * ratio * 0.8);
    const int columns = int((Width - ScaleWidth) * ratio) - 1;
    QStringList gaps;
    for (int x = 1; x < columns; ++x) {
        for (int y : {centre - reach, centre + reach}) {
            if (image.pixelColor(x, y) != ViewWaveColor)
                gaps << QString("%1,%2").arg(x).arg(y);
        }
    }
    QVERIFY2(gaps.isEmpty(), qPrintable(gaps.mid(0, 10).join(' ')));
}

void tst_WaveRenderer::firstRulerLabelIsWhole()
{
    // The label of the tick at column 0 starts just inside the view's edge, as whole as the
    // label of a tick at column 13 (which starts there anyway), not cut 10 pixels short.
    const auto labelAt = [](int x) {
        TRulerMarks marks;
        marks.Minor = 10;
        marks.Ticks.push_back({x, QStringLiteral("00:00.000")});
        return render([&](TWaveRenderer &renderer) { renderer.DrawRuler(marks); })
            .copy(0, 8, 60, RulerHeight - 8);
    };
    QCOMPARE(labelAt(0), labelAt(13));
}

void tst_WaveRenderer::framesWideApartAreMarked_data()
{
    QTest::addColumn<uint>("frames");
    QTest::addColumn<bool>("squares");
    QTest::newRow("7 columns per frame: squares") << 95u << true;     // 668 / 95 = 7.03
    QTest::newRow("6 columns per frame: none") << 111u << false;      // 668 / 111 = 6.02
}

void tst_WaveRenderer::framesWideApartAreMarked()
{
    QFETCH(uint, frames);
    QFETCH(bool, squares);
    // Silence: every frame lies on the centre line, so a square shows 2 rows above it.
    TVectorSource source(std::vector<int16_t>(frames, 0));
    const TWaveData data{nullptr, &source, frames, 1};
    TWaveViewModel model;
    model.ShowWhole(frames);
    std::optional<TLaneLayout> layout;
    const QImage image = render([&](TWaveRenderer &renderer) {
        layout = renderer.DrawLevelScale(1);
        renderer.DrawWaveform(model, *layout, data);
    });
    const int centre = layout->Center(0);
    QCOMPARE(pixel(image, 300, centre), ViewWaveColor);
    const int x = int(std::nearbyint(10 * 668.0 / frames));   // frame 10
    QCOMPARE(pixel(image, x, centre - 2) == ViewWaveColor, squares);
    QCOMPARE(pixel(image, x + 2, centre + 2) == ViewWaveColor, squares);
    QVERIFY(pixel(image, x, centre - 3) != ViewWaveColor);
}

void tst_WaveRenderer::rulerTicksAndGrid()
{
    TRulerMarks marks;
    marks.StepPx = 100;
    marks.Minor = 10;
    marks.Ticks = {{0, "0:00.00"}, {100, "0:01.50"}};
    const QImage image = render([&](TWaveRenderer &renderer) {
        renderer.DrawRuler(marks);
    });
    const QColor black(Qt::black);
    for (int y = 0; y <= 6; ++y)
        QCOMPARE(pixel(image, 100, y), black);           // labelled tick
    QCOMPARE(pixel(image, 110, 2), black);               // minor tick
    QVERIFY(pixel(image, 110, 3) != black);
    QCOMPARE(pixel(image, 100, 21), black);              // grid line below the ruler
    QCOMPARE(pixel(image, 100, 24), QColor(Qt::white));
    QVERIFY(pixel(image, 105, 21) != black);
}

QTEST_MAIN(tst_WaveRenderer)
#include "tst_WaveRenderer.moc"
