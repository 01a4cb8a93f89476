// The editor's command line: one path or one file:// URI, other addresses refused with a message.
#include "app/StartupArguments.h"

#include <QProcess>
#include <QTest>

class TestStartupArguments : public QObject {
    Q_OBJECT
private slots:
    // The texts are printed without a display: no GUI is started for them.
    void textsWithoutADisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("printed");
        QTest::newRow("help") << "--help" << "tarvelo";
        QTest::newRow("version") << "--version" << "Tarvelo ";
    }
    void textsWithoutADisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, printed);
        QProcess editor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With every display variable removed, help and version still have to print their text and
        // exit with code 0.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        editor.setProcessEnvironment(environment);
        // The program started is the one the build names in TARVELO_EDITOR, run with the single
        // option.
        editor.start(TARVELO_EDITOR, {option});
        // Allows up to 60 s for the process to start and exit.
        QVERIFY(editor.waitForFinished(60000));
        QCOMPARE(editor.exitStatus(), QProcess::NormalExit);
        QCOMPARE(editor.exitCode(), 0);
        // If the expected text is missing, the process's error output becomes the failure message.
        QVERIFY2(QString::fromLocal8Bit(editor.readAllStandardOutput()).contains(printed),
                 editor.readAllStandardError().constData());
    }

    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("rejected");
        // With no arguments there is no file and nothing is rejected.
        QTest::newRow("nothing") << QStringList{} << "" << "";
        // A relative path containing a space is kept exactly as given, not resolved.
        QTest::newRow("path kept as given") << QStringList{"takes/a b.wav"} << "takes/a b.wav" << "";
        QTest::newRow("absolute path") << QStringList{"/music/x.flac"} << "/music/x.flac" << "";
        // A colon inside a plain name is not read as the scheme of a URI.
        QTest::newRow("colon inside a name") << QStringList{"take:1.wav"} << "take:1.wav" << "";
        // Percent escapes are decoded, and %C3%A4 becomes one UTF-8 character.
        QTest::newRow("file URI decoded")
            << QStringList{"file:///home/u/My%20Song%C3%A4.mp3"} << "/home/u/My Songä.mp3" << "";
        QTest::newRow("file URI on localhost")
            << QStringList{"file://localhost/tmp/x.wav"} << "/tmp/x.wav" << "";
        // Two paths open nothing and reject nothing.
        QTest::newRow("several open none") << QStringList{"/a.wav", "/b.wav"} << "" << "";
        QTest::newRow("web address refused")
            << QStringList{"https://example.org/x.mp3"} << "" << "https://example.org/x.mp3";
        QTest::newRow("remote share refused")
            << QStringList{"smb://server/share/x.wav"} << "" << "smb://server/share/x.wav";
        // A file URI naming any host other than localhost is refused, the same way as a remote
        // scheme.
        QTest::newRow("file URI of another host refused")
            << QStringList{"file://server/x.wav"} << "" << "file://server/x.wav";
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, fileName);
        QFETCH(QString, rejected);
        const TStartupArguments result = TStartupArguments::parse(arguments);
        QCOMPARE(result.FileName, fileName);
        QCOMPARE(result.RejectedUri, rejected);
        // None of these arguments sets Help or Version.
        QVERIFY(!result.Help && !result.Version);
        if (!rejected.isEmpty())
            QVERIFY(result.rejectedText().endsWith(QLatin1Char('\n') + rejected));
    }

    void options_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::newRow("-h") << QStringList{"-h"} << true << false;
        // An option after a file still sets Help, and FileName stays empty.
        QTest::newRow("--help after a file") << QStringList{"/a.wav", "--help"} << true << false;
        QTest::newRow("--version") << QStringList{"--version"} << false << true;
    }
    void options()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, help);
        QFETCH(bool, version);
        const TStartupArguments result = TStartupArguments::parse(arguments);
        QCOMPARE(result.Help, help);
        QCOMPARE(result.Version, version);
        // When help or version is asked for, FileName is always empty.
        QVERIFY(result.FileName.isEmpty());
    }

    void usageNamesTheGuide()
    {
        // The usage text includes the guide path passed in, followed by a line break.
        QVERIFY(TStartupArguments::usage(QStringLiteral("/p/share/tarvelo/help/editor.html"))
                    .contains(QLatin1String("/p/share/tarvelo/help/editor.html\n")));
    }
};

QTEST_GUILESS_MAIN(TestStartupArguments)
#include "tst_StartupArguments.moc"
