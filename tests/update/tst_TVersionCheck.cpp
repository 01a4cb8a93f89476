// The version check: version comparison, address splitting, the answer's handling, and real
// HTTP round trips against a server on 127.0.0.1 started here.
#include "update/TVInfoDownload.h"
#include "update/TVersionCheck.h"

#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QtTest>

namespace {

// A one-shot HTTP server: answers each request with the next canned response and records the
// request heads it received.
class LocalServer : public QObject {
public:
    explicit LocalServer(QList<QByteArray> responses) : m_responses(std::move(responses))
    {
        QVERIFY(m_server.listen(QHostAddress::LocalHost));
        connect(&m_server, &QTcpServer::newConnection, this, &LocalServer::accept);
    }
    // Tests pass this into RequestPort, so the checker reaches this server whatever port its
    // PadURL names.
    int port() const { return m_server.serverPort(); }
    // One entry per answered request, holding everything received on that connection up to the
    // point where the blank line appeared; tests count the entries and read the first lines.
    QList<QByteArray> heads;

private:
    void accept()
    {
        // One newConnection signal can stand for several queued connections, so the loop drains
        // all of them.
        while (QTcpSocket *socket = m_server.nextPendingConnection()) {
            // The socket is the context object, so the lambda is dropped together with the socket
            // after deleteLater.
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_buffers[socket] += socket->readAll();
                // A request head may arrive in several pieces; nothing is answered until the blank
                // line ending the head has been seen, and no request body is awaited.
                if (!m_buffers[socket].contains("\r\n\r\n"))
                    return;
                // take() also removes the buffer, so the hash keeps no entry for a socket that is
                // about to be deleted.
                heads << m_buffers.take(socket);
                // Once the list is used up, or when the canned response is empty, nothing is
                // written and the close alone reaches the client, which the failure test uses as a
                // dropped connection.
                socket->write(m_responses.isEmpty() ? QByteArray() : m_responses.takeFirst());
                // disconnectFromHost waits for the written bytes to be sent before it closes,
                // matching the "Connection: close" header of each response.
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    QTcpServer m_server;
    QList<QByteArray> m_responses;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Builds a minimal HTTP/1.1 reply; each header in extra must end with its own CRLF. For example, a
// body of "65535.0.0.0\n" gives Content-Length 12.
QByteArray response(const QByteArray &status, const QByteArray &body,
                    const QByteArray &extra = QByteArray())
{
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n" + extra + "\r\n" + body;
}

// A checker whose hooks record what would be shown; Yes is the answer to questions.
struct Recorder {
    QStringList questions, notes, opened;
    void attach(TVersionCheck &check)
    {
        // Always answers Yes, so a newer version goes on to OpenUrl and the tests can check the
        // address that was opened.
        check.AskYesNo = [this](const QString &text) {
            questions << text;
            return true;
        };
        check.Inform = [this](const QString &text) { notes << text; };
        check.OpenUrl = [this](const QString &url) { opened << url; };
    }
};

} // namespace

class tst_TVersionCheck : public QObject {
    Q_OBJECT
    QTemporaryDir m_settings;
private slots:
    void initTestCase()
    {
        // Points user-scope native settings at the temporary directory, so the settings that
        // serverAddresses writes and removes stay inside this run.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settings.path());
    }

    void isNewerVersion_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("newer");
        // Components are compared as numbers one by one, so 10 beats 9 even though "1" sorts
        // before "9" as text.
        QTest::newRow("numeric, not textual") << "5.0.10.0" << "5.0.9.0" << true;
        QTest::newRow("older") << "5.0.9.0" << "5.0.10.0" << false;
        QTest::newRow("equal") << "5.0.1.0" << "5.0.1.0" << false;
        QTest::newRow("first component wins") << "6.0.0.0" << "5.9.9.9" << true;
        // Both sides need exactly three dots; with fewer, as here, or with four, as two rows
        // below, the version is never newer.
        QTest::newRow("one dot is never newer") << "5.1" << "5.0.1.0" << false;
        QTest::newRow("against an unreadable own version") << "9.0.0.0" << "5.1" << false;
        QTest::newRow("four dots") << "9.0.0.0.0" << "5.0.1.0" << false;
        // The digits read before the text still count: 5.0.2 against 5.0.1 is newer.
        QTest::newRow("trailing text ends the reading") << "5.0.2.x" << "5.0.1.0" << true;
        QTest::newRow("text early: dots not met") << "9.x.0.0" << "5.0.1.0" << false;
        // 70000 does not fit in 16 bits, so the whole version is unreadable; 65535 in the
        // round-trip test is the largest value accepted.
        QTest::newRow("beyond 16 bits") << "70000.0.0.0" << "5.0.1.0" << false;
        QTest::newRow("empty") << "" << "5.0.1.0" << false;
    }
    void isNewerVersion()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, newer);
        QCOMPARE(TVersionCheck::IsNewerVersion(a, b), newer);
    }

    void splitUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("path");
        QTest::newRow("https") << "https://example.org/tarvelo.xml" << "example.org"
                               << "/tarvelo.xml";
        // The scheme is matched without regard to case, while the host keeps its capitals.
        QTest::newRow("scheme in capitals") << "HTTP://Example.org/a/b.xml" << "Example.org"
                                            << "/a/b.xml";
        // A missing path becomes "/", and a port in the address is dropped from the host.
        QTest::newRow("no path") << "https://example.org" << "example.org" << "/";
        QTest::newRow("port dropped") << "https://example.org:8443/x.xml" << "example.org"
                                      << "/x.xml";
        QTest::newRow("no scheme") << "example.org/x.xml" << "example.org" << "/x.xml";
    }
    void splitUrl()
    {
        QFETCH(QString, url);
        QString host, path;
        TVInfoDownload::SplitURL(url, host, path);
        QTEST(host, "host");
        QTEST(path, "path");
    }

    void requestText()
    {
        // The path is not sent as it stands: it goes into the pad query parameter of getpad.php,
        // with the field fixed to version.
        QCOMPARE(TVInfoDownload::RequestText(QStringLiteral("/")),
                 QStringLiteral("/pad/getpad.php?pad=/&field=version"));
    }

    void newerVersionAsksAndOpensTheDownload()
    {
        TVersionCheck check;
        check.Version = QStringLiteral("5.0.1.0");
        check.SiteName = QStringLiteral("example.org");
        check.DownloadURL = QStringLiteral("https://example.org/tarvelo.exe");
        Recorder shown;
        shown.attach(check);
        // The answer is passed in raw, and its trailing CRLF is not stripped: it shows up inside
        // the question text after the version.
        check.ShowResult(QStringLiteral("5.0.2.0\r\n"));
        QCOMPARE(shown.questions,
                 QStringList{"There is a new version 5.0.2.0\r\n of this program\r\n"
                             "available at example.org\r\nDo you want to download it now?"});
        // AskYesNo returned Yes, so exactly the download address was opened and nothing was
        // reported separately.
        QCOMPARE(shown.opened, QStringList{check.DownloadURL});
        QVERIFY(shown.notes.isEmpty());
    }

    void noNewerVersion_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("showLatest");
        QTest::addColumn<bool>("known");
        QTest::addColumn<int>("notes");
        // A note appears only when ShowLatest and VersionKnown are both set; an unreadable answer
        // counts as no newer version, and the note names the program's own version.
        QTest::newRow("same, talkative") << "5.0.1.0\n" << true << true << 1;
        QTest::newRow("same, silent") << "5.0.1.0" << false << true << 0;
        QTest::newRow("unreadable answer, talkative") << "<html>" << true << true << 1;
        // With its own version unknown, even a much higher answer leads to neither a question nor
        // a note.
        QTest::newRow("own version unknown") << "9.0.0.0" << true << false << 0;
    }
    void noNewerVersion()
    {
        QFETCH(QString, answer);
        TVersionCheck check;
        check.Version = QStringLiteral("5.0.1.0");
        QFETCH(bool, showLatest);
        QFETCH(bool, known);
        check.ShowLatest = showLatest;
        check.VersionKnown = known;
        Recorder shown;
        shown.attach(check);
        check.ShowResult(answer);
        QVERIFY(shown.questions.isEmpty());
        QTEST(int(shown.notes.size()), "notes");
        if (!shown.notes.isEmpty())
            QCOMPARE(shown.notes.first(),
                     QStringLiteral("You already have the latest version 5.0.1.0 of this program"));
    }

    // The offer is the project's download page (a setting), never a Windows installer.
    void serverAddresses()
    {
        // The key is removed first, so the default download page is the one in use.
        QSettings store(QStringLiteral("Velmoria"), QStringLiteral("Tarvelo"));
        store.remove(QStringLiteral("Settings/downloadpage"));
        TVersionCheck check;
        check.UseServer(QStringLiteral("updates.example.org"));
        QCOMPARE(check.PadURL, QStringLiteral("https://updates.example.org/tarvelo.xml"));
        QCOMPARE(check.DownloadURL, TVersionCheck::DownloadPage());
        QVERIFY(check.DownloadURL.startsWith(QLatin1String("https://")));
        QVERIFY(!check.DownloadURL.endsWith(QLatin1String(".exe")));
        QCOMPARE(check.SiteName, QStringLiteral("updates.example.org"));
        store.setValue(QStringLiteral("Settings/downloadpage"), QStringLiteral("https://dl.example/"));
        // UseServer reads the downloadpage setting each time it is called, so this second call
        // picks up the value just stored.
        check.UseServer(QStringLiteral("updates.example.org"));
        QCOMPARE(check.DownloadURL, QStringLiteral("https://dl.example/"));
        store.remove(QStringLiteral("Settings/downloadpage"));
        store.remove(QStringLiteral("Settings/updatehost"));
        QCOMPARE(TVersionCheck::DefaultHost(), QString());
        store.setValue(QStringLiteral("Settings/updatehost"), QStringLiteral("mirror.example"));
        QCOMPARE(TVersionCheck::DefaultHost(), QStringLiteral("mirror.example"));
        // Removing the keys again keeps the later tests on the defaults.
        store.remove(QStringLiteral("Settings/updatehost"));
    }

    // Without a configured server the command says so and names the download page; the check
    // at start-up stays silent. No request is made either way.
    void noServerConfigured_data()
    {
        QTest::addColumn<bool>("showLatest");
        QTest::newRow("menu command") << true;
        QTest::newRow("start-up") << false;
    }
    void noServerConfigured()
    {
        QFETCH(bool, showLatest);
        TVersionCheck check;
        // An empty host leaves PadURL empty, and Check then starts no thread.
        check.UseServer(QString());
        QVERIFY(check.PadURL.isEmpty());
        // Set after UseServer, so the note names this address rather than the default page.
        check.DownloadURL = QStringLiteral("https://dl.example/");
        Recorder shown;
        shown.attach(check);
        check.ShowLatest = showLatest;
        check.Check();
        QVERIFY(!check.Thread);
        QVERIFY(shown.questions.isEmpty());
        QVERIFY(shown.opened.isEmpty());
        if (showLatest)
            QCOMPARE(shown.notes, QStringList{"No update server is configured.\r\n"
                                              "New versions are published at https://dl.example/"});
        else
            QVERIFY(shown.notes.isEmpty());
    }

    void versionIsCompiledIn()
    {
        TVersionCheck check;
        QVERIFY(check.VersionKnown);
        // TARVELO_VERSION comes from the build; the three dots are what IsNewerVersion needs to
        // read it.
        QCOMPARE(check.Version, QStringLiteral(TARVELO_VERSION));
        QCOMPARE(check.Version.count(QLatin1Char('.')), 3);
    }

    void roundTripAgainstALocalServer()
    {
        LocalServer server({response("302 Found", "", "Location: /moved\r\n"),
                            response("200 OK", "65535.0.0.0\n")});
        TVersionCheck check;
        // The https scheme and port 1 in this address are overridden by RequestScheme and
        // RequestPort, so the request goes over plain http to the local server, while the path
        // still comes from PadURL.
        check.PadURL = QStringLiteral("https://127.0.0.1:1/tarvelo.xml");
        check.SiteName = QStringLiteral("127.0.0.1");
        check.RequestScheme = QStringLiteral("http");
        check.RequestPort = server.port();
        // ShowLatest only governs the "latest version" note; a newer version is still offered.
        check.ShowLatest = false;
        Recorder shown;
        shown.attach(check);
        check.Check();
        // The answer comes back from the worker thread, so QTRY_COMPARE keeps the event loop
        // running until the question arrives.
        QTRY_COMPARE(shown.questions.size(), 1);
        QVERIFY(shown.questions.first().startsWith("There is a new version 65535.0.0.0\n of"));
        QCOMPARE(server.heads.size(), 2);
        const QList<QByteArray> lines = server.heads.first().split('\n');
        // The head is split on LF only; trimmed() removes the CR left at the end of the line.
        QCOMPARE(lines.first().trimmed(),
                 QByteArray("GET /pad/getpad.php?pad=/tarvelo.xml&field=version HTTP/1.1"));
        QVERIFY(server.heads.first().contains("\r\nUser-Agent: CheckUpdates/1.0\r\n"));
        // The second request follows the 302 Location to /moved on the same server.
        QVERIFY(server.heads.last().startsWith("GET /moved HTTP/1.1"));
    }

    void failuresAreSilent_data()
    {
        QTest::addColumn<QByteArray>("reply");
        // The body would read as a version, but a 404 status must still produce nothing.
        QTest::newRow("404") << response("404 Not Found", "5.0.1.0");
        QTest::newRow("connection closed") << QByteArray();
    }
    void failuresAreSilent()
    {
        QFETCH(QByteArray, reply);
        LocalServer server({reply});
        TVersionCheck check;
        check.PadURL = QStringLiteral("https://127.0.0.1/tarvelo.xml");
        check.RequestScheme = QStringLiteral("http");
        check.RequestPort = server.port();
        check.ShowLatest = true;
        Recorder shown;
        shown.attach(check);
        check.Check();
        // Here Thread is always set, because PadURL is not empty.
        QTRY_VERIFY(check.Thread->isFinished());
        // Delivers any result the thread queued before it finished, so the checks below cannot
        // pass only because the result was still waiting.
        QCoreApplication::processEvents();
        QVERIFY(!server.heads.isEmpty());  // a dropped connection may be retried once
        QVERIFY(shown.questions.isEmpty());
        QVERIFY(shown.notes.isEmpty());
    }

    // A second check, or the checker's end, interrupts a request the server never answers.
    void aHangingRequestIsInterrupted()
    {
        // Listens but never accepts, so the request waits with no answer until the checker gives
        // up on it.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        Recorder shown;
        {
            TVersionCheck check;
            check.PadURL = QStringLiteral("https://127.0.0.1/tarvelo.xml");
            check.RequestScheme = QStringLiteral("http");
            check.RequestPort = silent.serverPort();
            shown.attach(check);
            check.Check();
            QTRY_VERIFY(silent.hasPendingConnections());
            // This second Check runs while the first request still hangs.
            check.Check();
            QVERIFY(check.Thread->isRunning() || check.Thread->isFinished());
        }
        // After the checker has been destroyed at the end of the block, this lets anything still
        // queued arrive, so a late question or note would be caught.
        QCoreApplication::processEvents();
        QVERIFY(shown.questions.isEmpty());
        QVERIFY(shown.notes.isEmpty());
    }
};

// Sockets and the worker's results need an event loop, which QCoreApplication provides without a
// GUI.
QTEST_GUILESS_MAIN(tst_TVersionCheck)
#include "tst_TVersionCheck.moc"
