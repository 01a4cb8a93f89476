// The sample format question of Save As: the document's depth proposed and marked, and a note
// under the list exactly when the chosen depth reduces the samples.
#include "app/SaveDepthForm.h"

#include <QComboBox>
#include <QLabel>
#include <QTest>

// Lets TSampleDepth be used as a QTest data column.
Q_DECLARE_METATYPE(TSampleDepth)

class tst_SaveDepthForm : public QObject {
    Q_OBJECT
private slots:
    void noteForTheChoice_data()
    {
        QTest::addColumn<TSampleDepth>("source");
        QTest::addColumn<TSampleDepth>("chosen");
        QTest::addColumn<bool>("dither");
        QTest::addColumn<QString>("note");
        // Choosing the document's own depth gives no note, even with dither on.
        QTest::newRow("as the document") << TSampleDepth::Int24 << TSampleDepth::Int24 << true << "";
        // Choosing a deeper format gives no note either.
        QTest::newRow("deeper") << TSampleDepth::Int24 << TSampleDepth::Float32 << true << "";
        QTest::newRow("reduced, dithered")
            << TSampleDepth::Int24 << TSampleDepth::Int16 << true
            << "Fewer bits than the document's 24-bit samples: the save adds dither.";
        // With dither off, the note says the save rounds to the nearest value instead of adding
        // dither.
        QTest::newRow("float to 24, rounded")
            << TSampleDepth::Float32 << TSampleDepth::Int24 << false
            << "Fewer bits than the document's 32-bit float samples: the save rounds to the nearest value.";
        // Going from 32-bit float to 32-bit integer gives no note, so this change does not count
        // as reducing the samples.
        QTest::newRow("float to 32-bit integer") << TSampleDepth::Float32 << TSampleDepth::Int32 << true << "";
    }
    void noteForTheChoice()
    {
        QFETCH(TSampleDepth, source);
        QFETCH(TSampleDepth, chosen);
        QFETCH(bool, dither);
        QFETCH(QString, note);
        // Four depths are offered, and the box lists exactly these four.
        const std::vector<TSampleDepth> offered{TSampleDepth::Int16, TSampleDepth::Int24,
                                                TSampleDepth::Int32, TSampleDepth::Float32};
        TSaveDepthForm form(offered, source, dither);
        // The form starts on the document's depth, and that entry's text is marked "(as the
        // document)".
        QCOMPARE(form.Selected(), source);
        QVERIFY(form.DepthBox->currentText().contains("(as the document)"));
        QCOMPARE(form.DepthBox->count(), 4);
        // Select updates both Selected() and the note under the list.
        form.Select(chosen);
        QCOMPARE(form.Selected(), chosen);
        QCOMPARE(form.NoteLabel->text(), note);
    }
};

QTEST_MAIN(tst_SaveDepthForm)
#include "tst_SaveDepthForm.moc"
