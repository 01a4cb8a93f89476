// The file properties window: the nine captions and the value texts for a document.
#include "app/TPropertiesForm.h"
#include "document/WaveFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

class tst_TPropertiesForm : public QObject {
    Q_OBJECT
private slots:
    void captions()
    {
        TPropertiesForm form;
        QCOMPARE(form.objectName(), QStringLiteral("PropertiesForm"));
        QCOMPARE(form.windowTitle(), QStringLiteral("File Properties"));
        // The form holds one row per property. Column 0 holds the caption and column 1 holds the
        // value.
        QCOMPARE(form.LV->topLevelItemCount(), 9);
        const QStringList expected = {"Format",   "Sampling Rate",   "Channels",
                                      "Bits per sample", "Duration", "Samples",
                                      "Compressed size", "Decompressed size", "Max. volume"};
        for (int row = 0; row < 9; ++row)
            QCOMPARE(form.LV->topLevelItem(row)->text(0), expected[row]);
    }

    void valuesForADocument()
    {
        QTemporaryDir dir;
        // The mixed-case extension checks that the format name is upper-cased to MP3. The 12345
        // bytes written are the compressed size shown in row 6, while row 7 comes from DataSize.
        const QString source = dir.filePath(QStringLiteral("take.Mp3"));
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(12345, 'x'));
        file.close();

        Twavefile document;
        document.SourceName = source;
        document.SampleRate = 44100;
        document.Channels = 2;
        document.SourceBits = 0;
        // 3725.5 s is 1 h, 2 min and 5.5 s, which shows as 1:02:05.500.
        document.Duration = 3725.5;
        document.Samples = 1234567;
        document.DataSize = 4938268;
        document.MaxLevel = -90;

        // The C locale is made the default before the form is built, so the counts get comma
        // separators whatever the system locale is.
        QLocale::setDefault(QLocale::c());
        TPropertiesForm form;
        form.setfilename(document);
        const QStringList expected = {"MP3",         "44100 Hz",        "2",
                                      "0",           "1:02:05.500",     "1,234,567",
                                      "12,345 bytes", "4,938,268 bytes", "-90 dB"};
        for (int row = 0; row < 9; ++row)
            QCOMPARE(form.LV->topLevelItem(row)->text(1), expected[row]);

        // The file is gone: its size shows as 0; the rest follows the document.
        QVERIFY(QFile::remove(source));
        document.DataSize = 8;
        // fillinfo refills an existing form. The compressed size is read from the disk again, and
        // a file that is gone shows as 0 bytes.
        form.fillinfo(document);
        QCOMPARE(form.LV->topLevelItem(6)->text(1), QStringLiteral("0 bytes"));
        QCOMPARE(form.LV->topLevelItem(7)->text(1), QStringLiteral("8 bytes"));
    }

    void duration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0:00:00.000";
        QTest::newRow("1:02:05.500") << 3725.5 << "1:02:05.500";
        // 90000 s is 25 h. It shows as 1:00:00.000, so the hours wrap at 24 like a clock.
        QTest::newRow("a time of day: 25 h") << 90000.0 << "1:00:00.000";
        // 205.1199 s rounds to the nearest millisecond, giving 3:25.120.
        QTest::newRow("milliseconds round") << 205.1199 << "0:03:25.120";
        QTest::newRow("ten hours") << 36000.0 << "10:00:00.000";
    }
    void duration()
    {
        QFETCH(double, seconds);
        QTEST(TPropertiesForm::FormatDuration(seconds), "text");
    }

    void counts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("C") << "C" << 1234567.0 << "1,234,567";
        QTest::newRow("en_US") << "en_US" << 1234567.0 << "1,234,567";
        QTest::newRow("de_DE") << "de_DE" << 1234567.0 << "1.234.567";
        QTest::newRow("small") << "en_US" << 999.0 << "999";
        // 4294967296 is 2^32. It must come out whole, so the value is not narrowed to 32 bits on
        // the way.
        QTest::newRow("beyond 32 bits") << "C" << 4294967296.0 << "4,294,967,296";
    }
    void counts()
    {
        QFETCH(QString, locale);
        QFETCH(double, value);
        QTEST(TPropertiesForm::FormatCount(value, QLocale(locale)), "text");
    }

    void levelsAndNames_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("levelText");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("format");
        QTest::newRow("silent, capital extension") << -90 << "-90 dB" << "/a/take.Mp3" << "MP3";
        QTest::newRow("full scale") << 0 << "0 dB" << "/a/b.c/song.wav" << "WAV";
        // The dot in the folder name b.c is not taken as an extension, so a name without one gives
        // an empty format.
        QTest::newRow("no extension") << -3 << "-3 dB" << "/a/b.c/noext" << "";
        QTest::newRow("aiff") << -12 << "-12 dB" << "x.aiff" << "AIFF";
        QTest::newRow("aif") << -12 << "-12 dB" << "x.AIF" << "AIFF";
        QTest::newRow("flac") << -1 << "-1 dB" << "/a/x.flac" << "FLAC";
        QTest::newRow("ogg") << -1 << "-1 dB" << "x.ogg" << "Ogg Vorbis";
        QTest::newRow("wavpack") << -1 << "-1 dB" << "x.wv" << "WavPack";
        QTest::newRow("m4a") << -1 << "-1 dB" << "x.m4a" << "M4A/AAC";
        QTest::newRow("unknown extension") << -1 << "-1 dB" << "x.xyz" << "XYZ";
    }
    void levelsAndNames()
    {
        QFETCH(int, level);
        QFETCH(QString, name);
        QTEST(TPropertiesForm::FormatLevel(level), "levelText");
        QTEST(TPropertiesForm::FormatName(name), "format");
    }
};

QTEST_MAIN(tst_TPropertiesForm)
#include "tst_TPropertiesForm.moc"
