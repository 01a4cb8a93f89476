// The effect parameter dialog's bounds and captions.
#include "app/FilterForm.h"
#include "ScopedCatalogue.h"

#include <QPushButton>
#include <QGroupBox>
#include <QSpinBox>
#include <QTest>

class TestTfilterform : public QObject {
    Q_OBJECT
private slots:
    void setproperties_data()
    {
        QTest::addColumn<int>("minimum");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("offered");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("value");
        // A typed value above the maximum ends as the maximum, as in 150 becoming 100.
        QTest::newRow("normalization caps at 100") << 0 << 100 << 95 << "150" << 100;
        QTest::newRow("amplify caps at 200") << 0 << 200 << 101 << "999" << 200;
        // Equal bounds of 0 and 0 impose no range, so large and negative values are kept as typed.
        QTest::newRow("equal bounds take any value") << 0 << 0 << 500 << "123456" << 123456;
        QTest::newRow("equal bounds take negatives") << 0 << 0 << 500 << "-20" << -20;
        // With nothing typed, the offered value is the result.
        QTest::newRow("offer only") << 0 << 200 << 10 << "" << 10;
    }
    void setproperties()
    {
        QFETCH(int, minimum);
        QFETCH(int, maximum);
        QFETCH(int, offered);
        QFETCH(QString, typed);
        QFETCH(int, value);
        Tfilterform form;
        // The arguments are the window title, the group box caption, the minimum, the maximum and
        // the offered value.
        form.setproperties("Amplify", "Amplify (%)", minimum, maximum, offered);
        QCOMPARE(form.windowTitle(), QString("Amplify"));
        QCOMPARE(form.ValueName->title(), QString("Amplify (%)"));
        QCOMPARE(form.ValueEdit->value(), offered);
        if (!typed.isEmpty()) {
            // Selecting all first makes the typed text replace the offered value instead of adding
            // to it.
            form.ValueEdit->selectAll();
            QTest::keyClicks(form.ValueEdit, typed);
        }
        // accept is called directly instead of clicking OK. The value is read afterwards to see
        // what the dialog kept.
        form.accept();
        QCOMPARE(form.result(), int(QDialog::Accepted));
        QCOMPARE(form.ValueEdit->value(), value);
    }

    // The dialog is made before the language is applied; its buttons follow the change.
    void buttonsFollowLanguageChange()
    {
        Tfilterform form;
        QCOMPARE(form.OkButton->text(), QStringLiteral("&Ok"));
        ScopedCatalogue german("msgctxt \"filterproperties\"\nmsgid \"&Ok\"\nmsgstr \"&OK\"\n\n"
                               "msgctxt \"filterproperties\"\nmsgid \"&Cancel\"\n"
                               "msgstr \"&Abbrechen\"\n");
        QVERIFY(german.isInstalled());
        // The buttons change through the event loop, so QTRY waits for them. Removing the
        // catalogue brings back the English texts.
        QTRY_COMPARE(form.CancelButton->text(), QStringLiteral("&Abbrechen"));
        QCOMPARE(form.OkButton->text(), QStringLiteral("&OK"));
        german.remove();
        QTRY_COMPARE(form.CancelButton->text(), QStringLiteral("&Cancel"));
    }
};

QTEST_MAIN(TestTfilterform)
#include "tst_Tfilterform.moc"
