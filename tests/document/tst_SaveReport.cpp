// What a save tells the user about its samples: nothing when nothing was lost, else the depths
// and the counts.
#include "document/SaveReport.h"

#include <QTest>

// A data-driven Qt test: text_data builds one row per TSaveReport case together with its exact
// expected message, and text checks Text() against that message. Q_DECLARE_METATYPE lets
// TSaveReport values go into QTest columns and be read back with QFETCH.
Q_DECLARE_METATYPE(TSaveReport)

class tst_SaveReport : public QObject {
    Q_OBJECT
private slots:
    // Each row pairs a report with the whole message it must produce. An empty message stands for
    // a save with nothing worth telling.
    void text_data()
    {
        QTest::addColumn<TSaveReport>("report");
        QTest::addColumn<QString>("text");
        // Widening from 16-bit to 24-bit loses nothing, so no text at all is expected.
        QTest::newRow("widened")
            << TSaveReport{TSampleDepth::Int16, TSampleDepth::Int24, false, false, 0, 0} << "";
        QTest::newRow("dithered")
            << TSaveReport{TSampleDepth::Int24, TSampleDepth::Int16, true, true, 0, 0}
            << "Saved as 16-bit from 24-bit samples, with dither.";
        // The clip count is printed with group separators, so 1234567 reads as "1,234,567".
        QTest::newRow("rounded, clipped")
            << TSaveReport{TSampleDepth::Float32, TSampleDepth::Int24, true, false, 1234567, 0}
            << "Saved as 24-bit from 32-bit float samples, rounded to the nearest value. "
               "Clipped samples: 1,234,567.";
        // Float into 32-bit integer gives no depth sentence, only the clipped count and then the
        // non-number count.
        QTest::newRow("float kept, clipped in 32 bits")
            << TSaveReport{TSampleDepth::Float32, TSampleDepth::Int32, false, false, 2, 3}
            << "Clipped samples: 2. Samples that were not numbers or infinite, written as 0: 3.";
        TSaveReport long16{TSampleDepth::Int16, TSampleDepth::Int16, false, false, 0, 0};
        long16.TagsLeftOut = true;
        QTest::newRow("tags left out of RF64")
            << long16 << "The file is longer than a plain WAV file holds (RF64): its tags were not written.";
        // Copying long16 and clearing TagsLeftOut leaves only the marker sentence. The next row
        // keeps the tag flag and adds one marker, so both appear in a single sentence.
        TSaveReport markersOnly = long16;
        markersOnly.TagsLeftOut = false;
        markersOnly.MarkersLeftOut = 3;
        QTest::newRow("markers left out of RF64")
            << markersOnly
            << "The file is longer than a plain WAV file holds (RF64): its 3 markers or regions "
               "were not written.";
        TSaveReport both = long16;
        both.MarkersLeftOut = 1;
        QTest::newRow("tags and markers left out of RF64")
            << both
            << "The file is longer than a plain WAV file holds (RF64): its tags and its 1 markers "
               "or regions were not written.";
        TSaveReport rounded{TSampleDepth::Int16, TSampleDepth::Int16, false, false, 0, 0};
        rounded.MarkersRounded = 4;
        QTest::newRow("MP3 chapters rounded")
            << rounded
            << "MP3 chapters count whole milliseconds: 4 marker or region positions were rounded "
               "to the nearest one.";
        TSaveReport deep{TSampleDepth::Int32, TSampleDepth::Int32, false, false, 0, 0};
        deep.Precision24 = true;
        QTest::newRow("32-bit source") << deep
                                       << "The source's 32-bit integer samples were kept at 24-bit "
                                          "precision.";
    }
    // Noteworthy must agree with Text: it is true exactly when the message is not empty.
    void text()
    {
        QFETCH(TSaveReport, report);
        QFETCH(QString, text);
        QCOMPARE(report.Text(), text);
        QCOMPARE(report.Noteworthy(), !text.isEmpty());
    }
};

// Runs the test with a QCoreApplication, without any GUI.
QTEST_GUILESS_MAIN(tst_SaveReport)
#include "tst_SaveReport.moc"
