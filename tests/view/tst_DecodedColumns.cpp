// Which columns show decoded audio while a document opens: judged by the frames each column is
// drawn from, from the peak index (any block decoded) or from the samples (all frames decoded).
#include "view/DecodedColumns.h"

#include <QtTest>

class tst_DecodedColumns : public QObject {
    Q_OBJECT
private slots:
    void columns_data();
    void columns();
};

using Ranges = std::vector<std::pair<int64_t, int64_t>>;
Q_DECLARE_METATYPE(Ranges)

void tst_DecodedColumns::columns_data()
{
    QTest::addColumn<uint>("viewStart");
    QTest::addColumn<uint>("viewLength");
    QTest::addColumn<int>("width");
    QTest::addColumn<Ranges>("decoded");
    QTest::addColumn<QString>("expected");  // one character per column: # decoded, . not

    // 10 columns of 1024 frames (two index blocks each).
    QTest::newRow("nothing yet") << 0u << 10240u << 10 << Ranges{} << "..........";
    QTest::newRow("first part") << 0u << 10240u << 10 << Ranges{{0, 3072}} << "###.......";
    // Two parts: the second started in the middle of a column, which then shows its blocks.
    QTest::newRow("two parts") << 0u << 10240u << 10 << Ranges{{0, 2048}, {5120 + 512, 7168}}
                               << "##...##...";
    QTest::newRow("one block in a column") << 0u << 10240u << 10 << Ranges{{4608, 5120}}
                                           << "....#.....";
    // Zoomed in to 100 frames a column: a column shows samples only when all are decoded.
    QTest::newRow("samples, edge") << 1000u << 1000u << 10 << Ranges{{0, 1350}}
                                   << "###.......";
    QTest::newRow("samples, window inside") << 1000u << 1000u << 10 << Ranges{{900, 2200}}
                                            << "##########";
    QTest::newRow("samples, later part") << 1000u << 1000u << 10 << Ranges{{1500, 5000}}
                                         << ".....#####";
}

void tst_DecodedColumns::columns()
{
    QFETCH(uint, viewStart);
    QFETCH(uint, viewLength);
    QFETCH(int, width);
    QFETCH(Ranges, decoded);
    QFETCH(QString, expected);
    TWaveViewModel model;
    model.ViewStart = viewStart;
    model.ViewLength = viewLength;
    model.ViewEnd = viewStart + viewLength;
    const std::vector<bool> columns = TDecodedColumns::Of(model, width, decoded, 512.0);
    QString got;
    for (const bool c : columns)
        got += c ? QLatin1Char('#') : QLatin1Char('.');
    QCOMPARE(got, expected);
    // Gaps are the runs of undecoded columns.
    int undecoded = 0;
    for (const auto &[x1, x2] : TDecodedColumns::Gaps(columns)) {
        QVERIFY(x1 < x2);
        for (int x = x1; x < x2; ++x)
            QCOMPARE(got[x], QLatin1Char('.'));
        undecoded += x2 - x1;
    }
    QCOMPARE(undecoded, int(got.count(QLatin1Char('.'))));
}

QTEST_GUILESS_MAIN(tst_DecodedColumns)
#include "tst_DecodedColumns.moc"
