// The settings store: defaults on a first start, a round trip, and values that cannot be read.
#include "app/Config.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Exercises LoadSettings and SaveSettings against a real store file that initTestCase redirects
// into a temporary directory, so no test touches the user's own settings.
class tst_Config : public QObject {
    Q_OBJECT
private:
    // Root for every user-scope QSettings file in these tests; the directory and everything
    // written into it are removed when the test object is destroyed.
    QTemporaryDir m_dir;
    // Where the tests expect SaveSettings to write: a folder, then a file of the same base name
    // with the .conf suffix, inside the temporary root.
    QString storeFile() const { return m_dir.filePath(QStringLiteral("Velmoria/Tarvelo.conf")); }
    void writeStore(const QByteArray &text)
    {
        // QFile does not create missing folders, so the folder is made first; on a first start it
        // does not exist yet.
        QDir().mkpath(m_dir.filePath(QStringLiteral("Velmoria")));
        QFile file(storeFile());
        // Truncate drops whatever an earlier row wrote. A failing QVERIFY here returns only from
        // this helper, so the calling test goes on and fails at its comparisons.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Both formats are redirected, so the store lands under the temporary root whichever one
        // the settings code uses.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    // Every test function, and every data row, starts without a store; removing a file that is not
    // there just returns false.
    void init() { QFile::remove(storeFile()); }

    void firstStartGivesDefaultsAndSaveCreatesTheStore()
    {
        config c;
        // Values set before loading that differ from the defaults, so the comparisons below prove
        // LoadSettings overwrites fields rather than leaving them when no key exists.
        c.language = QStringLiteral("xx");
        c.SaveFilterIndex = 3;
        LoadSettings(c);
        // The default temp folder is derived, not fixed: it must match DefaultTempFolder and end
        // in the folder-and-application path with a trailing slash.
        QCOMPARE(c.tempfolder, DefaultTempFolder());
        QVERIFY(c.tempfolder.endsWith(QLatin1String("/Velmoria/Tarvelo/")));
        QCOMPARE(c.selectiontype, 0);
        QCOMPARE(c.backcolor, 1973790);
        QCOMPARE(c.scalecolor, 14474460);
        QCOMPARE(c.wavecolor, 16760576);
        // With no store, position and size are -1.
        QCOMPARE(c.posx, -1);
        QCOMPARE(c.posy, -1);
        QCOMPARE(c.width, -1);
        QCOMPARE(c.height, -1);
        QCOMPARE(c.language, QStringLiteral("unknown"));
        QCOMPARE(c.volume, 200);
        QCOMPARE(c.updates, true);
        QCOMPARE(c.flaclevel, 5);
        QCOMPARE(c.opusbitrate, 0);
        QCOMPARE(c.opuscomplexity, 10);
        QCOMPARE(c.opusvoice, false);
        QCOMPARE(c.vorbisquality, 5.0);
        QCOMPARE(c.dither, true);
        QCOMPARE(c.SaveFilterIndex, 0);
        QCOMPARE(c.spectrogram, false);
        QCOMPARE(c.spectrumwindow, 2048);
        QCOMPARE(c.spectrumlog, false);
        QCOMPARE(c.spectrumrange, 120);
        QCOMPARE(c.spectrumgain, 0);
        QCOMPARE(c.followsystem, true);
        QCOMPARE(c.recordsource, QStringLiteral("default"));
        QCOMPARE(c.recordchannels, 2);
        QCOMPARE(c.recordrate, 48000);
        QCOMPARE(c.recordfloat, false);

        // Saving with nothing changed still writes every key: the raw file is read back in
        // IniFormat under the Settings group, and 32 keys are expected, so this count must change
        // whenever a setting is added or removed.
        SaveSettings(c);
        QSettings store(storeFile(), QSettings::IniFormat);
        store.beginGroup(QStringLiteral("Settings"));
        QCOMPARE(store.childKeys().size(), 32);
        // The flag is stored as the integer 1, not as a boolean word.
        QCOMPARE(store.value(QStringLiteral("updates")).toInt(), 1);
        QCOMPARE(store.value(QStringLiteral("language")).toString(), QStringLiteral("unknown"));
    }

    void roundTrip()
    {
        config saved;
        // A comma followed by a space would be split into a list by QSettings' ini reader if
        // written bare; the round trip must return it as one string.
        saved.tempfolder = QStringLiteral("/var/tmp/a, b/");
        saved.selectiontype = 1;
        saved.backcolor = 0x010203;
        saved.scalecolor = 0x040506;
        saved.wavecolor = 0x0000FF;
        saved.posx = 10;
        // A negative position, a volume of zero and a false flag check that signs survive and that
        // zero is not mistaken for a missing key, since the defaults are 200 and true.
        saved.posy = -20;
        saved.width = 900;
        saved.height = 600;
        saved.language = QStringLiteral("pt_BR");
        saved.volume = 0;
        saved.updates = false;
        saved.spectrogram = true;
        saved.spectrumwindow = 8192;
        saved.spectrumlog = true;
        saved.spectrumrange = 90;
        saved.spectrumgain = -12;
        saved.opusbitrate = 96;
        saved.opuscomplexity = 3;
        saved.opusvoice = true;
        // A negative, fractional quality checks that a double survives the text store.
        saved.vorbisquality = -0.5;
        saved.dither = false;
        SaveSettings(saved);

        // A fresh object loaded only from what SaveSettings wrote; fields never set on saved are
        // left uncompared.
        config loaded;
        LoadSettings(loaded);
        QCOMPARE(loaded.tempfolder, saved.tempfolder);
        QCOMPARE(loaded.selectiontype, 1);
        QCOMPARE(loaded.backcolor, 0x010203);
        QCOMPARE(loaded.scalecolor, 0x040506);
        QCOMPARE(loaded.wavecolor, 0x0000FF);
        QCOMPARE(loaded.posx, 10);
        QCOMPARE(loaded.posy, -20);
        QCOMPARE(loaded.width, 900);
        QCOMPARE(loaded.height, 600);
        QCOMPARE(loaded.language, QStringLiteral("pt_BR"));
        QCOMPARE(loaded.opusbitrate, 96);
        QCOMPARE(loaded.opuscomplexity, 3);
        QCOMPARE(loaded.opusvoice, true);
        QCOMPARE(loaded.vorbisquality, -0.5);
        QCOMPARE(loaded.volume, 0);
        QCOMPARE(loaded.updates, false);
        QCOMPARE(loaded.spectrogram, true);
        QCOMPARE(loaded.spectrumwindow, 8192);
        QCOMPARE(loaded.spectrumlog, true);
        QCOMPARE(loaded.spectrumrange, 90);
        QCOMPARE(loaded.spectrumgain, -12);
        QCOMPARE(loaded.dither, false);
    }

    // Spectrogram values another process wrote outside their ranges.
    void spectrumValuesHeld_data()
    {
        // Each row is the body of the Settings group plus the expected window, range and gain
        // after loading.
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("gain");
        QTest::newRow("in range") << QByteArray("spectrumwindow=256\nspectrumrange=20\nspectrumgain=100\n") << 256 << 20 << 100;
        // A window that is not a power of two, or is above the largest accepted size, is replaced
        // by the default 2048 rather than moved to the nearest valid value. Range and gain, absent
        // from these rows, keep 120 and 0.
        QTest::newRow("not a power of two") << QByteArray("spectrumwindow=1000\n") << 2048 << 120 << 0;
        QTest::newRow("window too large") << QByteArray("spectrumwindow=16384\n") << 2048 << 120 << 0;
        // Range and gain are clamped instead: 500 is held at 200 and -300 at -100, while the
        // in-range row shows that 256, 20 and 100 are kept as written.
        QTest::newRow("held at the ends") << QByteArray("spectrumrange=500\nspectrumgain=-300\n") << 2048 << 200 << -100;
    }
    void spectrumValuesHeld()
    {
        QFETCH(QByteArray, line);
        // Each row's text ends in a newline, so joining it after the group header gives a
        // well-formed ini body.
        writeStore("[Settings]\n" + line);
        config c;
        LoadSettings(c);
        QFETCH(int, window);
        QFETCH(int, range);
        QFETCH(int, gain);
        QCOMPARE(c.spectrumwindow, window);
        QCOMPARE(c.spectrumrange, range);
        QCOMPARE(c.spectrumgain, gain);
    }

    // A store written by another process holds text; what does not read as a number falls back.
    void storedTextIsRead_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("volume");
        QTest::addColumn<int>("posx");
        QTest::addColumn<bool>("updates");
        QTest::newRow("numbers") << QByteArray("volume=500\nposx=-7\nupdates=0\n") << 500 << -7
                                 << false;
        // Any non-zero integer turns the flag on; 2 reads as true.
        QTest::newRow("any non-zero is on") << QByteArray("updates=2\n") << 200 << -1 << true;
        // Text that is not wholly a number falls back to the default: 12abc gives -1, not 12.
        // "yes" gives true, which is also the default.
        QTest::newRow("text falls back") << QByteArray("volume=loud\nposx=12abc\n"
                                                       "updates=yes\n")
                                         << 200 << -1 << true;
        QTest::newRow("empty falls back") << QByteArray("volume=\n") << 200 << -1 << true;
        // An unquoted comma makes QSettings read a list, which does not convert to one number, so
        // the default 200 is used.
        QTest::newRow("a list falls back") << QByteArray("volume=1, 2\n") << 200 << -1 << true;
    }
    void storedTextIsRead()
    {
        QFETCH(QByteArray, line);
        // The language line after the row checks that a value which falls back does not stop later
        // keys from being read; wavecolor, absent from the store, keeps its default.
        writeStore("[Settings]\n" + line + "language=de\n");
        config c;
        LoadSettings(c);
        QFETCH(int, volume);
        QFETCH(int, posx);
        QFETCH(bool, updates);
        QCOMPARE(c.volume, volume);
        QCOMPARE(c.posx, posx);
        QCOMPARE(c.updates, updates);
        QCOMPARE(c.language, QStringLiteral("de"));
        QCOMPARE(c.wavecolor, 16760576);
    }
};

// No GUI application is created; the settings code needs only a core application.
QTEST_GUILESS_MAIN(tst_Config)
#include "tst_Config.moc"
