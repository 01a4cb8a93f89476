// The Opus and Ogg Vorbis settings dialog: the default bitrate per channel count, the note on
// resampling to 48 kHz, and the settings it hands back after OK (none after Cancel).
#include "app/OggSettingsForm.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

class tst_OggSettingsForm : public QObject {
    Q_OBJECT
private slots:
    void opusPage_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("stored");  // the settings' bitrate, 0 = the default
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("note");
        QTest::newRow("stereo at 44.1 kHz") << 44100 << 2 << 0 << 128 << true;
        QTest::newRow("mono at 48 kHz") << 48000 << 1 << 0 << 64 << false;
        QTest::newRow("5.1, a stored bitrate") << 22050 << 6 << 200 << 200 << true;
    }
    void opusPage()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, stored);
        QFETCH(int, shown);
        QFETCH(bool, note);
        TOggSettingsForm form;
        TOpusSettings settings;
        settings.Bitrate = stored;
        settings.Complexity = 4;
        form.ShowOpus(uint32_t(rate), channels, settings);
        QVERIFY(!form.opusGroup->isHidden());
        QVERIFY(form.vorbisGroup->isHidden());
        QCOMPARE(form.windowTitle(), QString("Opus Settings"));
        QCOMPARE(form.bitrate->value(), shown);
        QCOMPARE(form.complexity->value(), 4);
        QCOMPARE(!form.resampleNote->isHidden(), note);
        if (note)
            QVERIFY(form.resampleNote->text().contains(QLocale().toString(rate)));
        // Left as shown, the bitrate stays what it was stored as.
        QCOMPARE(form.Opus().Bitrate, stored);
    }

    // OK hands the controls' choices back; a changed default bitrate is kept as chosen.
    void askOpusAndVorbis()
    {
        TOggSettingsForm form;
        TOpusSettings opus;
        QTimer::singleShot(0, &form, [&form] {
            form.bitrate->setValue(96);
            form.application->setCurrentIndex(1);
            form.okButton->click();
        });
        QVERIFY(form.AskOpus(44100, 2, opus));
        QCOMPARE(opus.Bitrate, 96);
        QVERIFY(opus.Voice);

        TVorbisSettings vorbis;
        QTimer::singleShot(0, &form, [&form] {
            QVERIFY(form.opusGroup->isHidden());
            QCOMPARE(form.quality->value(), 5.0);
            form.quality->setValue(-1.0);
            form.okButton->click();
        });
        QVERIFY(form.AskVorbis(vorbis));
        QCOMPARE(vorbis.Quality, -1.0);
        QCOMPARE(form.windowTitle(), QString("Ogg Vorbis Settings"));

        QTimer::singleShot(0, &form, [&form] {
            form.quality->setValue(9.0);
            form.cancelButton->click();
        });
        QVERIFY(!form.AskVorbis(vorbis));
        QCOMPARE(vorbis.Quality, -1.0);
    }
};

QTEST_MAIN(tst_OggSettingsForm)
#include "tst_OggSettingsForm.moc"
