// The status bar's texts.
#include "app/StatusPanels.h"
#include "ScopedCatalogue.h"

#include <QTest>

class TestTStatusPanels : public QObject {
    Q_OBJECT
private slots:
    void texts()
    {
        // Each text is fixed wording around the numbers, with the rate in Hz and the channel count
        // followed by Ch.
        QCOMPARE(TStatusPanels::formatText(44100, 2), QString("Format: 44100 Hz, 2 Ch."));
        QCOMPARE(TStatusPanels::formatText(8000, 1), QString("Format: 8000 Hz, 1 Ch."));
        QCOMPARE(TStatusPanels::amplitudeText(-3), QString("Max. Amplitude: -3 dB"));
        QCOMPARE(TStatusPanels::amplitudeText(-90), QString("Max. Amplitude: -90 dB"));
        QCOMPARE(TStatusPanels::durationText(30.0), QString("Duration: 0:00:30.000"));
        // 205.12 s becomes 0:03:25.120: hours, two-digit minutes and seconds, and three-digit
        // milliseconds.
        QCOMPARE(TStatusPanels::durationText(205.12), QString("Duration: 0:03:25.120"));
        // cursorText takes a position text that is already formatted and only puts the label in
        // front of it.
        QCOMPARE(TStatusPanels::cursorText("001:23.456"), QString("Cursor Position: 001:23.456"));
    }

    void panels()
    {
        TStatusPanels status;
        // Panels are addressed by index 0 to 3. clearPanels empties all four of them.
        status.setPanel(0, "a");
        status.setPanel(3, "d");
        QCOMPARE(status.panel(0), QString("a"));
        QCOMPARE(status.panel(3), QString("d"));
        status.clearPanels();
        for (int i = 0; i < 4; ++i)
            QVERIFY(status.panel(i).isEmpty());
    }

    // Shown panels take the new language at once, not with the next file.
    void panelsFollowLanguageChange()
    {
        TStatusPanels status;
        status.setPanel(1, TStatusPanels::cursorText("001:23.456"));
        status.setPanel(3, TStatusPanels::durationText(30.0));
        // This catalogue translates only the two labels in the main context. The numbers in the
        // panels stay as they are.
        ScopedCatalogue german("msgctxt \"main\"\nmsgid \"Duration:\"\nmsgstr \"Dauer:\"\n\n"
                               "msgctxt \"main\"\nmsgid \"Cursor Position:\"\n"
                               "msgstr \"Cursorposition:\"\n");
        QVERIFY(german.isInstalled());
        // QTRY waits for the language change to reach the panels through the event loop.
        QTRY_COMPARE(status.panel(3), QString("Dauer: 0:00:30.000"));
        QCOMPARE(status.panel(1), QString("Cursorposition: 001:23.456"));
        // A cleared panel stays empty through the next change.
        status.clearPanels();
        german.remove();
        // Running the events delivers the change caused by removing the catalogue, so the check
        // below sees that a cleared panel is not refilled.
        QCoreApplication::processEvents();
        QVERIFY(status.panel(3).isEmpty());
    }
};

QTEST_MAIN(TestTStatusPanels)
#include "tst_TStatusPanels.moc"
