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
    void Check();
    // Handles a server answer on the GUI thread (the thread calls it after a successful GET).
    void ShowResult(const QString &Answer);

    // a newer than b: both must read as four dot-separated 16-bit numbers (exactly three dots
    // met; a part that is not a number ends the reading, leaving the rest 0); compared from the
    // first component. Equal versions are not newer.
    static bool IsNewerVersion(const QString &A, const QString &B);
    // Points PadURL, DownloadURL and SiteName at a server host ("https://" + Host + "/tarvelo.xml",
    // "https://" + Host + "/tarvelo.exe", Host).
    void UseServer(const QString &Host);
    // The update server's host name: the "updatehost" value of the program's settings group
    // when one is stored, else a placeholder that never resolves.
    static QString DefaultHost();

    // Owned; none before the first check. Kept after it ends until the next Check.
    std::unique_ptr<TVInfoDownload> Thread;
    QString PadURL;       // "https://" + host + "/tarvelo.xml"
    QString DownloadURL;  // "https://" + host + "/tarvelo.exe"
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
