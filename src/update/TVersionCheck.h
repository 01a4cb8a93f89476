#pragma once
// TVersionCheck: asks the update server which version is current and, when it is newer than
// the version compiled into the program, offers the download. GUI thread only; the request runs
// on a TVInfoDownload thread. Failures (network, TLS, HTTP status) are silent.
//
// This library has no widgets: the questions go through the hooks below, which the application
// installs (a Yes/No box, an OK box and the desktop's URL opener). Unset hooks show nothing.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class TVInfoDownload;

class TVersionCheck : public QObject {
    Q_OBJECT
public:
    explicit TVersionCheck(QObject *parent = nullptr);
    // Interrupts a running request and waits for it to end.
    ~TVersionCheck() override;

    // Starts a check and returns at once. A running check is interrupted and waited for first.
    // Without a server (PadURL empty) nothing is asked: a talkative check (ShowLatest) says so
    // through Inform and names the download page; a silent one does nothing.
    void Check();
    // Handles a server answer on the GUI thread (the thread calls it after a successful GET).
    void ShowResult(const QString &Answer);

    // a newer than b: both must read as four dot-separated 16-bit numbers (exactly three dots
    // met; a part that is not a number ends the reading, leaving the rest 0); compared from the
    // first component. Equal versions are not newer.
    static bool IsNewerVersion(const QString &A, const QString &B);
    // Points PadURL and SiteName at a server host ("https://" + Host + "/tarvelo.xml", Host) and
    // DownloadURL at DownloadPage(). An empty Host leaves PadURL and SiteName empty: no server.
    void UseServer(const QString &Host);
    // The update server's host name: the "updatehost" value of the program's settings group;
    // empty when none is stored (no server is configured).
    static QString DefaultHost();
    // The project's download page, offered instead of an installer: the "downloadpage" value of
    // the program's settings group, else the project's page.
    static QString DownloadPage();

    // Owned; none before the first check. Kept after it ends until the next Check.
    std::unique_ptr<TVInfoDownload> Thread;
    QString PadURL;       // "https://" + host + "/tarvelo.xml"; empty = no server configured
    QString DownloadURL;  // the download page opened when the person wants a newer version
    QString SiteName;     // the host name alone, shown in the question
    bool AskDownload = true;
    bool ShowLatest = true;  // say so when no newer version exists; set before each check
    QString Version;         // the program's four-part version, e.g. 1.0.0.0
    bool VersionKnown = false;

    // Scheme and port of the request; "https" and -1 (the scheme's port) in the program.
    QString RequestScheme = QStringLiteral("https");
    int RequestPort = -1;

    // Hooks: a Yes/No question (true = Yes), an information box with OK, opening an address.
    std::function<bool(const QString &Text)> AskYesNo;
    std::function<void(const QString &Text)> Inform;
    std::function<void(const QString &Url)> OpenUrl;

private:
    void GetVersionInfo();
    void stopThread();
    void onDone(TVInfoDownload *from, bool failed, const QString &response);
};
