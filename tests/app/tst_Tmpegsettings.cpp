// The MP3 settings dialog: bitrate lists per sample rate, the mode's page, and the settings it
// hands to the document after OK.
#include "document/SaveOperation.h"
#include "app/Tmpegsettings.h"
#include "document/WaveFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>

namespace {

// Reads each entry's text as a number, in list order; text that is not a number becomes 0, so a
// stray label would show up as a 0 in the comparison.
QList<int> items(const QComboBox *list)
{
    QList<int> values;
    for (int i = 0; i < list->count(); ++i)
        values << list->itemText(i).toInt();
    return values;
}

// TableA is expected at 44100 and 48000 and TableB at 22050. At 11025 the list is TableB without
// its first two entries, and Design is what the dialog keeps when the rate has no table (the 12000
// row).
const QList<int> TableA = {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32};
const QList<int> TableB = {160, 144, 128, 112, 96, 80, 64, 56, 48, 40, 32, 24, 16, 8};
const QList<int> Design = {320, 256, 224, 192, 160, 128, 112, 96, 80, 64, 56, 48, 40, 32, 16};

// Closes the next modal dialog with the given button once it is shown.
void clickWhenShown(Tmpegsettings &dialog, QPushButton *button)
{
    // AskSettings blocks in the dialog's modal loop, so this must be queued before that call. The
    // zero-delay timer fires inside that loop, waits until the dialog is visible, then clicks. The
    // timer's context is the dialog, so it is dropped if the dialog goes first.
    QTimer::singleShot(0, &dialog, [&dialog, button] {
        QTRY_VERIFY(dialog.isVisible());
        button->click();
    });
}

} // namespace

class tst_Tmpegsettings : public QObject {
    Q_OBJECT
private slots:
    void listsFollowTheSampleRate_data()
    {
        QTest::addColumn<uint>("rate");
        QTest::addColumn<QList<int>>("entries");
        QTest::addColumn<QString>("shown");
        QTest::newRow("44100") << 44100u << TableA << "128";
        QTest::newRow("48000") << 48000u << TableA << "128";
        QTest::newRow("22050") << 22050u << TableB << "128";
        // At 11025 the list starts at 128, yet the selection shows 64, at position 4 of that
        // shortened list.
        QTest::newRow("11025") << 11025u << TableB.mid(2) << "64";
        QTest::newRow("12000 keeps the design lists") << 12000u << Design << "128";
    }

    // Also: the document turns each list position back into the kbit/s the list shows; for a
    // rate without a table every position gives 128.
    void listsFollowTheSampleRate()
    {
        QFETCH(uint, rate);
        QFETCH(QList<int>, entries);
        Tmpegsettings dialog;
        dialog.FormActivate(rate);
        QCOMPARE(dialog.ListRate, int(rate));
        QCOMPARE(items(dialog.bitrate), entries);
        QCOMPARE(items(dialog.avgbitrate), entries);
        QCOMPARE(items(dialog.maxbitrate), entries);
        QTEST(dialog.bitrate->currentText(), "shown");
        QCOMPARE(dialog.avgbitrate->currentIndex(), 0);
        QCOMPARE(dialog.maxbitrate->currentIndex(), 0);
        // 12000 keeps the design lists on screen, but the document has no table for it, so every
        // position maps to 128 rather than to the entry shown.
        const bool tabled = rate != 12000;
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(SaveOperation::Mp3Bitrate(rate, i), tabled ? entries[i] : 128);
    }

    void choicesSurviveUntilTheRateChanges()
    {
        Tmpegsettings dialog;
        dialog.FormActivate(44100);
        dialog.bitrate->setCurrentIndex(0);
        dialog.vbrmode->setCurrentIndex(1);
        dialog.vbrquality->setValue(7);
        // Activating again at the same rate must not rebuild the lists, so index 0 (320) stays
        // selected. Only a rate with a table replaces them. At 22050 the selection resets to 128,
        // while mode and quality are not touched.
        dialog.FormActivate(44100);
        QCOMPARE(dialog.bitrate->currentText(), QStringLiteral("320"));
        dialog.FormActivate(12000);  // no table: the lists stay as they are
        QCOMPARE(dialog.bitrate->currentText(), QStringLiteral("320"));
        dialog.FormActivate(22050);
        QCOMPARE(dialog.bitrate->currentText(), QStringLiteral("128"));
        QCOMPARE(dialog.vbrmode->currentIndex(), 1);
        QCOMPARE(dialog.vbrquality->value(), 7);
    }

    void modeShowsItsPage()
    {
        Tmpegsettings dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Ending back at mode 0 checks that the maximum-bitrate row is hidden again after modes 1
        // and 2 have shown it. The page index follows the mode index one to one.
        for (int mode : {0, 1, 2, 0}) {
            dialog.vbrmode->setCurrentIndex(mode);
            QCOMPARE(dialog.Notebook3->currentIndex(), mode);
            QCOMPARE(dialog.maxbitLabel->isVisible(), mode != 0);
            QCOMPARE(dialog.maxbitrate->isVisible(), mode != 0);
        }
    }

    void settingsAfterOk_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("bitrateIndex");
        QTest::addColumn<int>("averageIndex");
        QTest::addColumn<int>("expectedIndex");
        // The average index differs from the bitrate index in every row. This shows which list the
        // dialog read: the bitrate list for modes 0 and 1, the target list for mode 2.
        QTest::newRow("constant uses the bitrate list") << 0 << 3 << 1 << 3;
        QTest::newRow("variable uses the bitrate list") << 1 << 4 << 1 << 4;
        QTest::newRow("average uses the target list") << 2 << 3 << 6 << 6;
    }
    void settingsAfterOk()
    {
        QFETCH(int, mode);
        QFETCH(int, bitrateIndex);
        QFETCH(int, averageIndex);
        QFETCH(int, expectedIndex);
        Tmpegsettings dialog;
        dialog.FormActivate(44100);
        dialog.vbrmode->setCurrentIndex(mode);
        dialog.bitrate->setCurrentIndex(bitrateIndex);
        dialog.avgbitrate->setCurrentIndex(averageIndex);
        dialog.maxbitrate->setCurrentIndex(2);
        dialog.vbrquality->setValue(9);
        dialog.crc->setChecked(true);

        // The expectations below fix the fields' values after OK. Minimum bitrate and quality are
        // expected at 0 although the slider was set to 9. The maximum comes from position 2 of the
        // list.
        TMP3Settings s;
        clickWhenShown(dialog, dialog.okButton);
        QVERIFY(dialog.AskSettings(44100, s));
        QCOMPARE(s.Mode, mode);
        QCOMPARE(s.Bitrate, SaveOperation::Mp3Bitrate(44100, expectedIndex));
        QCOMPARE(s.MinBitrate, 0);
        QCOMPARE(s.MaxBitrate, SaveOperation::Mp3Bitrate(44100, 2));
        QCOMPARE(s.Quality, 0);
        QCOMPARE(s.CRC, uint8_t(1));
        QCOMPARE(s.Mono, uint8_t(0));
        QCOMPARE(s.FreeFormat, uint8_t(0));
    }

    void installedAsTheDocumentsQuestion()
    {
        Tmpegsettings dialog;
        Twavefile document;
        document.SampleRate = 11025;
        // Install fills in the document's AskMp3Settings. Calling it activates the dialog with the
        // document's SampleRate, which is why ListRate becomes 11025 and position 4 shows 64.
        dialog.Install(document);
        QVERIFY(document.AskMp3Settings);
        TMP3Settings s;
        clickWhenShown(dialog, dialog.okButton);
        QVERIFY(document.AskMp3Settings(s));
        QCOMPARE(dialog.ListRate, 11025);
        QCOMPARE(dialog.bitrate->currentText(), QStringLiteral("64"));
        QCOMPARE(s.Bitrate, SaveOperation::Mp3Bitrate(11025, 4));
    }

    void cancelStartsNothing()
    {
        Tmpegsettings dialog;
        TMP3Settings s;
        // A value no list holds, so any write by a cancelled dialog would show. Cancel must return
        // false and leave the settings as they were.
        s.Bitrate = 999;
        clickWhenShown(dialog, dialog.cancelButton);
        QVERIFY(!dialog.AskSettings(44100, s));
        QCOMPARE(s.Bitrate, 999);
    }
};

QTEST_MAIN(tst_Tmpegsettings)
#include "tst_Tmpegsettings.moc"
