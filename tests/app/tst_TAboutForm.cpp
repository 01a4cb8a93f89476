// The about box: its texts and its two links.
#include "Desktop.h"
#include "TAboutForm.h"
#include "TVersionCheck.h"

#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>

class tst_TAboutForm : public QObject {
    Q_OBJECT
private slots:
    void texts()
    {
        TVersionCheck checker;
        checker.Version = QStringLiteral("5.0.1.0");
        TAboutForm about(&checker);
        QCOMPARE(about.windowTitle(), QStringLiteral("About Tarvelo"));
        QCOMPARE(about.productnameLabel->text(), QStringLiteral("Tarvelo"));
        QCOMPARE(about.versionLabel->text(), QStringLiteral("Product Version: 5.0.1.0 (x86)"));
        QCOMPARE(about.closeButton->text(), QStringLiteral("Close"));
        QVERIFY(about.infolinkLabel->text().contains(QLatin1String("Product Information")));
        QVERIFY(about.updatesLabel->text().contains(QLatin1String("Check updates...")));
    }

    void productLinkOpensThePage()
    {
        QStringList opened;
        Desktop::SetOpenUrlHook([&opened](const QString &url) {
            opened << url;
            return true;
        });
        TAboutForm about(nullptr);
        emit about.infolinkLabel->linkActivated(QStringLiteral("#"));
        Desktop::SetOpenUrlHook({});
        QCOMPARE(opened, QStringList{TAboutForm::ProductPage()});
    }

    void updatesLinkRunsATalkativeCheck()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        TVersionCheck checker;
        checker.PadURL = QStringLiteral("https://127.0.0.1/tarvelo.xml");
        checker.RequestScheme = QStringLiteral("http");
        checker.RequestPort = server.serverPort();
        checker.ShowLatest = false;
        TAboutForm about(&checker);
        emit about.updatesLabel->linkActivated(QStringLiteral("#"));
        QVERIFY(checker.ShowLatest);
        QVERIFY(checker.Thread);
        QTRY_VERIFY(server.hasPendingConnections());
    }
};

QTEST_MAIN(tst_TAboutForm)
#include "tst_TAboutForm.moc"
