// The about box: its texts and its two links.
#include "app/Desktop.h"
#include "app/TAboutForm.h"
#include "update/TVersionCheck.h"

#include <QLabel>
#include <QPushButton>
#include <QSysInfo>
#include <QTcpServer>
#include <QtTest>

class tst_TAboutForm : public QObject {
    Q_OBJECT
private slots:
    void texts()
    {
        TVersionCheck checker;
        // A fixed version, so the whole label text can be compared exactly.
        checker.Version = QStringLiteral("5.0.1.0");
        TAboutForm about(&checker);
        QCOMPARE(about.windowTitle(), QStringLiteral("About Tarvelo"));
        QCOMPARE(about.productnameLabel->text(), QStringLiteral("Tarvelo"));
        // The build's own architecture, e.g. x86_64 or arm64, not a fixed "(x86)".
        QCOMPARE(about.versionLabel->text(), QStringLiteral("Product Version: 5.0.1.0 (")
                                                 + QSysInfo::buildCpuArchitecture() + ")");
        // The label may end in "(x86)" only when the build architecture really is i386.
        QVERIFY(!about.versionLabel->text().endsWith(QLatin1String("(x86)"))
                || QSysInfo::buildCpuArchitecture() == QLatin1String("i386"));
        QCOMPARE(about.closeButton->text(), QStringLiteral("Close"));
        QVERIFY(about.infolinkLabel->text().contains(QLatin1String("Product Information")));
        QVERIFY(about.updatesLabel->text().contains(QLatin1String("Check updates...")));
    }

    // Both links open their page; when no program can, a warning names the address.
    void linksOpenTheirPages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<QString>("caption");
        QTest::newRow("product page") << "info" << true << "";
        QTest::newRow("product page, no browser") << "info" << false << "Product Information";
        QTest::newRow("download page") << "download" << true << "";
        QTest::newRow("download page, no browser") << "download" << false << "About Tarvelo";
    }
    void linksOpenTheirPages()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QFETCH(QString, caption);
        QStringList opened;
        QStringList shown;
        // Stands in for the desktop opener: it records every URL and returns the row's result.
        // Returning false acts as if no program could open the page.
        Desktop::SetOpenUrlHook([&opened, opens](const QString &url) {
            opened << url;
            return opens;
        });
        // Records the warning's title and text instead of showing a message box.
        Desktop::SetMessageHook([&shown](QMessageBox::Icon, const QString &title,
                                         const QString &text) { shown << title << text; });
        TVersionCheck checker;
        checker.DownloadURL = QStringLiteral("https://dl.example/tarvelo");
        TAboutForm about(&checker);
        // The info link opens ProductPage(), and the download link opens the checker's
        // DownloadURL.
        const QString page = link == "info" ? TAboutForm::ProductPage() : checker.DownloadURL;
        QVERIFY(about.downloadLabel->text().contains(checker.DownloadURL));
        // The emitted "#" is not used: opened is compared with page, so each label opens its own
        // address.
        emit(link == "info" ? about.infolinkLabel : about.downloadLabel)
            ->linkActivated(QStringLiteral("#"));
        // Both hooks are cleared before the checks. A failing QCOMPARE returns early and would
        // otherwise leave hooks that refer to this function's locals.
        Desktop::SetOpenUrlHook({});
        Desktop::SetMessageHook({});
        QCOMPARE(opened, QStringList{page});
        if (opens)
            QVERIFY(shown.isEmpty());
        else
            QCOMPARE(shown, (QStringList{caption, "No program could open " + page
                                                      + ".\r\nPlease open it by hand."}));
    }

    void updatesLinkRunsATalkativeCheck()
    {
        QTcpServer server;
        // A local server on a free port receives the update request; the test checks only that a
        // connection arrives.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        TVersionCheck checker;
        checker.PadURL = QStringLiteral("https://127.0.0.1/tarvelo.xml");
        // RequestScheme and RequestPort send the request over plain http to the listening port
        // instead of to PadURL's own.
        checker.RequestScheme = QStringLiteral("http");
        checker.RequestPort = server.serverPort();
        // Set to false first, so the check that the link turns it on means something.
        checker.ShowLatest = false;
        TAboutForm about(&checker);
        emit about.updatesLabel->linkActivated(QStringLiteral("#"));
        QVERIFY(checker.ShowLatest);
        QVERIFY(checker.Thread);
        // Waits until the thread started by the link connects to the server.
        QTRY_VERIFY(server.hasPendingConnections());
    }
};

QTEST_MAIN(tst_TAboutForm)
#include "tst_TAboutForm.moc"
