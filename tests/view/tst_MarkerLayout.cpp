// Where markers and regions go in the view and how they are drawn: name tags that never
// overlap (shortened with an ellipsis or left out), the hit tests and the snapping of a drag,
// and lines that stay whole pixels at every device-pixel ratio.
#include "view/MarkerDrag.h"
#include "view/MarkerLayout.h"
#include "view/ViewGlobals.h"
#include "view/WaveRenderer.h"
#include "view/WaveViewModel.h"

#include <QFont>
#include <QPainter>
#include <QtTest>

namespace {

constexpr int WaveWidth = 600;
constexpr int TagTop = 21;

// A window of 60000 frames over 600 columns: 100 frames a column, frame f at column f / 100.
TWaveViewModel windowOf(uint32_t Start = 0, uint32_t Length = 60000)
{
    TWaveViewModel model;
    model.ViewStart = Start;
    model.ViewLength = Length;
    model.ViewEnd = Start + Length;
    return model;
}

QFont tagFont()
{
    QFont font;
    font.setPixelSize(11);
    return font;
}

TMarkerList listOf(const QList<TMarker> &Items)
{
    TMarkerList list;
    for (const TMarker &item : Items)
        list.Add(item);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(TMarkerList)

class tst_MarkerLayout : public QObject {
    Q_OBJECT
private slots:
    void tagsNeverOverlap_data()
    {
        QTest::addColumn<TMarkerList>("markers");
        QTest::addColumn<uint>("viewStart");
        const QString longName = QString("A rather long name for a marker that cannot fit").repeated(3);
        QTest::newRow("two markers close") << listOf({{1000, 0, longName}, {3000, 0, longName}}) << 0u;
        QTest::newRow("same column") << listOf({{1000, 0, "first"}, {1000, 0, "second"}, {1050, 0, "third"}}) << 0u;
        QTest::newRow("region holding markers")
            << listOf({{0, 50000, longName}, {2000, 0, "m"}, {2100, 0, longName}, {40000, 0, longName}}) << 0u;
        QTest::newRow("many in a row") << [] {
            TMarkerList list;
            for (int i = 0; i < 100; ++i)
                list.Add({i * 500, 0, QString("Marker %1").arg(i + 1)});
            return list;
        }() << 0u;
        QTest::newRow("region starting left of the window")
            << listOf({{-1, 0, "never"}, {0, 30000, longName}, {59990, 0, longName}}) << 1000u;
    }
    void tagsNeverOverlap()
    {
        QFETCH(TMarkerList, markers);
        QFETCH(uint, viewStart);
        const TWaveViewModel model = windowOf(viewStart);
        const TMarkerLayout layout(markers, model, WaveWidth, TagTop, tagFont());
        const QFontMetrics metrics(tagFont());
        QRect previous;
        int shown = 0;
        for (const TMarkerShape &shape : layout.Shapes()) {
            if (shape.Tag.isEmpty())
                continue;
            ++shown;
            QVERIFY2(!shape.Tag.intersects(previous), qPrintable(shape.Text));
            QVERIFY(shape.Tag.left() >= 0 && shape.Tag.right() < WaveWidth);
            QVERIFY(metrics.horizontalAdvance(shape.Text) <= shape.Tag.width());
            const QString name = markers.At(shape.Index).Name;
            // Whole, or a start of the name and an ellipsis.
            QVERIFY(shape.Text == name
                    || (shape.Text.endsWith(QChar(0x2026)) && name.startsWith(shape.Text.chopped(1))));
            if (shape.Region)
                QVERIFY(shape.Tag.right() < std::max(shape.X2, 0));
            previous = shape.Tag;
        }
        QVERIFY(shown > 0);
    }

    void shortNamesShowWhole()
    {
        const TMarkerList markers = listOf({{6000, 0, "Intro"}, {30000, 36000, "Talk"}});
        const TMarkerLayout layout(markers, windowOf(), WaveWidth, TagTop, tagFont());
        QCOMPARE(layout.Shapes().size(), size_t(2));
        QCOMPARE(layout.Shapes()[0].Text, QString("Intro"));
        QCOMPARE(layout.Shapes()[0].X1, 60);
        QCOMPARE(layout.Shapes()[0].Tag.left(), 60);
        QCOMPARE(layout.Shapes()[1].Text, QString("Talk"));
        QCOMPARE(layout.Shapes()[1].X2, 360);
        // Outside the window: not laid out.
        const TMarkerLayout later(markers, windowOf(40000, 10000), WaveWidth, TagTop, tagFont());
        QVERIFY(later.Shapes().empty());
    }

    void hitsAndRegions()
    {
        const TMarkerList markers = listOf({{10000, 20000, "outer"}, {12000, 14000, "inner"}, {30000, 0, "m"}});
        const TMarkerLayout layout(markers, windowOf(), WaveWidth, TagTop, tagFont());
        // Columns: outer 100..200, inner 120..140, marker 300.
        QCOMPARE(layout.EdgeAt(302, 4).Index, qsizetype(2));
        QCOMPARE(layout.EdgeAt(302, 4).Edge, 1);
        QCOMPARE(layout.EdgeAt(198, 4).Index, qsizetype(0));
        QCOMPARE(layout.EdgeAt(198, 4).Edge, 2);
        QCOMPARE(layout.EdgeAt(250, 4).Index, qsizetype(-1));
        QCOMPARE(layout.RegionAt(130), qsizetype(1));
        QCOMPARE(layout.RegionAt(160), qsizetype(0));
        QCOMPARE(layout.RegionAt(250), qsizetype(-1));
    }

    void dragSnapsAndKeepsRegionsWhole()
    {
        const TMarkerList markers = listOf({{10000, 20000, "r"}, {30000, 0, "m"}});
        TMarkerDrag drag;
        // The marker, 100 frames a column: within 4 columns of the cursor at 25000 it snaps.
        drag.Begin(markers, 1, 1, 300, 25000);
        QVERIFY(drag.MoveTo(25300, 100, 4, 60000));
        QCOMPARE(drag.Markers().At(drag.Index()).Start, int64_t(25000));
        QVERIFY(drag.MoveTo(26000, 100, 4, 60000));
        QCOMPARE(drag.Markers().At(drag.Index()).Start, int64_t(26000));
        // Near the region's end it snaps there; past the document's end it stops at the end.
        drag.MoveTo(20250, 100, 4, 60000);
        QCOMPARE(drag.Markers().At(drag.Index()).Start, int64_t(20000));
        drag.MoveTo(90000, 100, 4, 60000);
        QCOMPARE(drag.Markers().At(drag.Index()).Start, int64_t(60000));
        // A region's start stops a frame before its end, and it stays a region.
        TMarkerDrag edge;
        edge.Begin(markers, 0, 1, 100, 0);
        edge.MoveTo(50000, 100, 4, 60000);
        const TMarker region = edge.Markers().At(edge.Index());
        QCOMPARE(region.Start, int64_t(19999));
        QCOMPARE(region.End, int64_t(20000));
        QCOMPARE(region.Name, QString("r"));
        QVERIFY(edge.Moved());
    }

    // Edges are whole pixels of the marker colour at every ratio: no blended neighbours.
    void linesStayCrisp_data()
    {
        QTest::addColumn<qreal>("ratio");
        for (qreal r : {1.0, 1.25, 1.5, 2.0, 3.0})
            QTest::newRow(qPrintable(QString::number(r))) << r;
    }
    void linesStayCrisp()
    {
        QFETCH(qreal, ratio);
        SetViewColors(QColor(30, 30, 30), QColor(220, 220, 220), QColor(0, 191, 255));
        const int width = WaveWidth + ScaleWidth, height = 200;
        QImage image(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        {
            QPainter painter(&image);
            TWaveRenderer renderer(painter, width, height);
            renderer.DrawBackground();
            const TMarkerList markers = listOf({{12345, 0, "a"}, {33333, 0, "b"}});
            renderer.DrawMarkers(TMarkerLayout(markers, windowOf(), WaveWidth, TagTop, tagFont()),
                                 tagFont());
        }
        const int row = int(150 * ratio);
        int marked = 0;
        for (int x = 0; x < int(WaveWidth * ratio); ++x) {
            const QColor c = image.pixelColor(x, row);
            QVERIFY2(c == ViewBackColor || c == ViewMarkerColor, qPrintable(QString::number(x)));
            marked += c == ViewMarkerColor;
        }
        // Two lines, each as wide as one logical pixel rounds to.
        QVERIFY(marked >= 2 && marked <= 2 * int(std::ceil(ratio)));
    }
};

QTEST_MAIN(tst_MarkerLayout)
#include "tst_MarkerLayout.moc"
