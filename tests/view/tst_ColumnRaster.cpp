// The zoomed-out waveform written straight into an image: each column's rows, the joins between
// columns, and the images it refuses (drawn with the painter instead).
#include "view/ColumnRaster.h"

#include <QPainter>
#include <QtTest>

using Pairs = QList<QPair<int, int>>;
using Runs = QList<QPair<int, int>>;
Q_DECLARE_METATYPE(Pairs)

namespace {

constexpr QRgb Ink = 0xff00bfff;

// The first and last row of Ink in each of the first Columns columns ((-1, -1) when none); the
// rows between them must all be Ink.
Runs columnRuns(const QImage &image, int columns)
{
    Runs runs;
    for (int x = 0; x < columns; ++x) {
        int top = -1, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            if (image.pixel(x, y) == Ink) {
                if (top < 0)
                    top = y;
                else if (bottom != y - 1)
                    return {};  // a gap inside the column
                bottom = y;
            }
        runs << qMakePair(top, bottom);
    }
    return runs;
}

} // namespace

class tst_ColumnRaster : public QObject {
    Q_OBJECT
private slots:
    void columnsAndJoins_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<Pairs>("pairs");
        QTest::addColumn<Runs>("runs");
        // From row 10: down to 20 splits 11..15 into column 0 and 16..20 into column 1.
        QTest::newRow("join down, then a stroke up")
            << 10 << Pairs{{20, 14}} << Runs{{10, 15}, {14, 20}};
        QTest::newRow("join up") << 20 << Pairs{{10, 10}} << Runs{{15, 20}, {10, 14}};
        QTest::newRow("neighbouring rows need no join")
            << 10 << Pairs{{11, 11}, {10, 12}} << Runs{{10, 10}, {11, 11}, {10, 12}};
        QTest::newRow("values outside the image are cut")
            << 5 << Pairs{{-40, 40}} << Runs{{0, 5}, {0, 29}};
    }
    void columnsAndJoins()
    {
        QFETCH(int, start);
        QFETCH(Pairs, pairs);
        QFETCH(Runs, runs);
        QImage image(8, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        TColumnRaster raster(int(pairs.size()) + 1, start);
        for (const auto &[first, second] : pairs)
            raster.Add(first, second);
        raster.Draw(image, Ink);
        QCOMPARE(columnRuns(image, int(runs.size())), runs);
        QCOMPARE(columnRuns(image, 8).mid(runs.size()), Runs(8 - runs.size(), qMakePair(-1, -1)));
    }

    void directTargetsOnlyPlainImages()
    {
        QImage plain(16, 16, QImage::Format_RGB32);
        {
            QPainter painter(&plain);
            QCOMPARE(TColumnRaster::DirectTarget(painter), &plain);
            painter.setClipRect(0, 0, 8, 8);
            QVERIFY(!TColumnRaster::DirectTarget(painter));
        }
        {
            QPainter painter(&plain);
            painter.translate(1, 0);
            QVERIFY(!TColumnRaster::DirectTarget(painter));
        }
        // A scaled image is written per device pixel: the raster works at any ratio.
        QImage scaled(32, 32, QImage::Format_ARGB32_Premultiplied);
        scaled.setDevicePixelRatio(2);
        {
            QPainter painter(&scaled);
            QCOMPARE(TColumnRaster::DirectTarget(painter), &scaled);
        }
        QImage rgb16(16, 16, QImage::Format_RGB16);
        {
            QPainter painter(&rgb16);
            QVERIFY(!TColumnRaster::DirectTarget(painter));
        }
        QPixmap pixmap(16, 16);
        QPainter painter(&pixmap);
        QVERIFY(!TColumnRaster::DirectTarget(painter));
    }
};

QTEST_MAIN(tst_ColumnRaster)
#include "tst_ColumnRaster.moc"
