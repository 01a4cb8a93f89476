// The tab-separated label text: reading what other tools write, writing it back, and refusing
// malformed lines by number.
#include "core/EngineError.h"
#include "audio/LabelText.h"

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

// Parse turns label text and a sample rate into a TMarkerList, Format writes it back, Take fits it
// to an audio length and counts what it changed, and ReadFile loads a file after checking what it
// is.
class tst_LabelText : public QObject {
    Q_OBJECT
private slots:
    void roundTrip()
    {
        const QByteArray text = "0.000000\t0.000000\tStart\n"
                                "1.500000\t3.250000\tVerse \xc3\xa4\n"
                                "10.000000\t10.000000\tEnd\n";
        // Seconds times the rate give frames: 1.5 s at 48000 is 72000, 3.25 s is 156000.
        const TMarkerList list = TLabelText::Parse(text, 48000);
        QCOMPARE(list.Count(), 3);
        QCOMPARE(list.At(1).Start, 72000);
        QCOMPARE(list.At(1).End, 156000);
        QCOMPARE(list.At(1).Name, QString::fromUtf8("Verse \xc3\xa4"));
        // Start and end both at 10 s make a point, not a region.
        QVERIFY(!list.At(2).IsRegion());
        // Format writes six decimals and newline endings, so text that already has them comes back
        // byte for byte.
        QCOMPARE(TLabelText::Format(list, 48000), text);
    }

    void readsOtherToolsLines()
    {
        // CRLF, a frequency line of a spectral label, blank lines, a name with tabs.
        const QByteArray text = "1\t2\tone\r\n\\\t100.0\t2000.0\r\n\r\n3.5\t3.5\ta\tb\r\n";
        // The line starting with a backslash and the blank line are skipped; everything after the
        // second tab is the name, tab included.
        const TMarkerList list = TLabelText::Parse(text, 1000);
        QCOMPARE(list.Count(), 2);
        QCOMPARE(list.At(0), (TMarker{1000, 2000, QStringLiteral("one")}));
        QCOMPARE(list.At(1), (TMarker{3500, 3500, QStringLiteral("a\tb")}));
        // Format writes the tab inside a name as a space.
        QCOMPARE(TLabelText::Format(list, 1000).split('\n').at(1), QByteArray("3.500000\t3.500000\ta b"));
    }

    // Fitted to the audio: labels past its end are left out, regions reaching past it cut back,
    // NUL characters left out of names; each counted and said.
    void importSaysWhatItLeftOut()
    {
        const QByteArray text = QByteArray("1\t1\tinside\n"
                                           "2\t3\tcrosses the end\n"
                                           "2.5\t2.5\tat the end\n"
                                           "4\t4\tpast\n"
                                           "5\t6\tregion past\n"
                                           "0.5\t0.5\tnul")
                                + '\0' + QByteArray("byte\n");
        // At 1000 Hz the audio ends at frame 2500: a label at 2.5 s is kept as it is, ones
        // starting at 4 and 5 s are dropped, and 2..3 s is cut back to end at 2500.
        const TLabelText::Import taken = TLabelText::Take(text, 1000, 2500);
        // Markers come out by start, so the 0.5 s label, last in the text, is first.
        QCOMPARE(taken.Markers.Items(),
                 (QList<TMarker>{{500, 500, "nulbyte"}, {1000, 1000, "inside"},
                                 {2000, 2500, "crosses the end"}, {2500, 2500, "at the end"}}));
        QCOMPARE(taken.PastEnd, qsizetype(2));
        QCOMPARE(taken.CutBack, qsizetype(1));
        QCOMPARE(taken.NulNames, qsizetype(1));
        QCOMPARE(taken.Text(),
                 QStringLiteral("Labels starting past the end of the audio, left out: 2. Regions "
                                "reaching past the end of the audio, cut back to it: 1. Names "
                                "holding NUL characters, which were left out of them: 1."));
        // Nothing left out gives an empty text.
        QCOMPARE(TLabelText::Take("1\t1\tfine\n", 1000, 2500).Text(), QString());
    }

    // Only a regular file of at most MaxFileBytes is read: a device, a FIFO (without waiting
    // for a writer) and a larger file are refused with the reason.
    void readFileRefusesWhatIsNoLabelFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");  // '' = read
        QTest::newRow("label file") << "file" << "";
        QTest::newRow("largest label file") << "largest" << "";
        QTest::newRow("device") << "device" << "it is not a regular file";
        QTest::newRow("FIFO") << "fifo" << "it is not a regular file";
        QTest::newRow("a byte too large")
            << "large" << "it is larger than 4 MiB, more than a label file holds";
        QTest::newRow("missing") << "missing" << "No such file or directory";
    }
    void readFileRefusesWhatIsNoLabelFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QLocale::setDefault(QLocale::c());
        QTemporaryDir dir;
        QString path = dir.filePath(kind);
        QByteArray content = "1\t2\tname\n";
        if (kind == "largest" || kind == "large")
            content = QByteArray(TLabelText::MaxFileBytes + (kind == "large"), '\n');
        if (kind == "device")
            path = QStringLiteral("/dev/zero");
        else if (kind == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        else if (kind != "missing") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        QByteArray text;
        // ReadFile returns an empty reason on success and fills text; on refusal text stays empty.
        QCOMPARE(TLabelText::ReadFile(path, text), reason);
        QCOMPARE(text, reason.isEmpty() ? content : QByteArray());
    }

    void refusesMalformedLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("line");
        // A line without two tabs is refused, and the error names its line.
        QTest::newRow("no tabs") << QByteArray("1 2 name\n") << 1;
        QTest::newRow("one tab") << QByteArray("1\t2\tok\n1\tname\n") << 2;
        QTest::newRow("not a number") << QByteArray("\n\nx\t2\tname\n") << 3;
        // Each row breaks one rule: end before start, a negative time or a non-finite one.
        QTest::newRow("end before start") << QByteArray("5\t2\tname\n") << 1;
        QTest::newRow("negative") << QByteArray("-1\t2\tname\n") << 1;
        QTest::newRow("not finite") << QByteArray("inf\tinf\tname\n") << 1;
    }
    void refusesMalformedLines()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, line);
        try {
            TLabelText::Parse(text, 44100);
            QFAIL("accepted");
        } catch (const EngineError &e) {
            QCOMPARE(e.message(),
                     QStringLiteral("Line %1 of the label file is not START<tab>END<tab>NAME.").arg(line));
        }
    }
};

QTEST_GUILESS_MAIN(tst_LabelText)
#include "tst_LabelText.moc"
