// The settings store: defaults on a first start, a round trip, and values that cannot be read.
#include "Config.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

class tst_Config : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString storeFile() const { return m_dir.filePath(QStringLiteral("Velmoria/Tarvelo.conf")); }
    void writeStore(const QByteArray &text)
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("Velmoria")));
        QFile file(storeFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.path());
    }
    void init() { QFile::remove(storeFile()); }

    void firstStartGivesDefaultsAndSaveCreatesTheStore()
    {
        config c;
        c.language = QStringLiteral("xx");
        c.SaveFilterIndex = 3;
        LoadSettings(c);
        QCOMPARE(c.tempfolder, DefaultTempFolder());
        QVERIFY(c.tempfolder.endsWith(QLatin1String("/Velmoria/Tarvelo/")));
        QCOMPARE(c.selectiontype, 0);
        QCOMPARE(c.backcolor, 1973790);
        QCOMPARE(c.scalecolor, 14474460);
        QCOMPARE(c.wavecolor, 16760576);
        QCOMPARE(c.posx, -1);
        QCOMPARE(c.posy, -1);
        QCOMPARE(c.width, -1);
        QCOMPARE(c.height, -1);
        QCOMPARE(c.language, QStringLiteral("unknown"));
        QCOMPARE(c.volume, 200);
        QCOMPARE(c.updates, true);
        QCOMPARE(c.flaclevel, 5);
        QCOMPARE(c.SaveFilterIndex, 0);
        QCOMPARE(c.followsystem, true);

        SaveSettings(c);
        QSettings store(storeFile(), QSettings::IniFormat);
        store.beginGroup(QStringLiteral("Settings"));
        QCOMPARE(store.childKeys().size(), 17);
        QCOMPARE(store.value(QStringLiteral("updates")).toInt(), 1);
        QCOMPARE(store.value(QStringLiteral("language")).toString(), QStringLiteral("unknown"));
    }

    void roundTrip()
    {
        config saved;
        saved.tempfolder = QStringLiteral("/var/tmp/a, b/");
        saved.selectiontype = 1;
        saved.backcolor = 0x010203;
        saved.scalecolor = 0x040506;
        saved.wavecolor = 0x0000FF;
        saved.posx = 10;
        saved.posy = -20;
        saved.width = 900;
        saved.height = 600;
        saved.language = QStringLiteral("pt_BR");
        saved.volume = 0;
        saved.updates = false;
        SaveSettings(saved);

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
        QCOMPARE(loaded.volume, 0);
        QCOMPARE(loaded.updates, false);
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
        QTest::newRow("any non-zero is on") << QByteArray("updates=2\n") << 200 << -1 << true;
        QTest::newRow("text falls back") << QByteArray("volume=loud\nposx=12abc\n"
                                                       "updates=yes\n")
                                         << 200 << -1 << true;
        QTest::newRow("empty falls back") << QByteArray("volume=\n") << 200 << -1 << true;
        QTest::newRow("a list falls back") << QByteArray("volume=1, 2\n") << 200 << -1 << true;
    }
    void storedTextIsRead()
    {
        QFETCH(QByteArray, line);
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

QTEST_GUILESS_MAIN(tst_Config)
#include "tst_Config.moc"
