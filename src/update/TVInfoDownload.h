#pragma once
// TVInfoDownload: the thread that asks the update server for the current version.
// Runs one HTTP GET inside its own event loop (the network manager lives on this thread), then
// queues the answer to its owner on the owner's thread. Nothing here shows a message.
#include <QString>
#include <QThread>

class TVersionCheck;

class TVInfoDownload : public QThread {
    Q_OBJECT
public:
    // Url: the product's description file, e.g. "https://host/tarvelo.xml".
    TVInfoDownload(TVersionCheck *Owner, const QString &Url);

    // Splits an address into host and path: a leading "http://" or "https://" (any case) is
    // removed; the host runs up to the first '/' with any ":port" dropped; the path is the rest
    // from that '/' on, "/" when there is none.
    static void SplitURL(const QString &Url, QString &Host, QString &Path);
    // The request for a description file's path: "/pad/getpad.php?pad=" + Path + "&field=version".
    static QString RequestText(const QString &Path);

    TVersionCheck *Owner = nullptr;
    QString URL;
    // Written by this thread only; read by the owner after the hand-over.
    QString Response;
    bool Failed = false;

    // The scheme and port the request is sent to. Always "https" and the scheme's port in the
    // program; tests point them at a plain-HTTP server on 127.0.0.1.
    QString Scheme = QStringLiteral("https");
    int Port = -1;

signals:
    // Queued to the owner when the request has ended and no interruption was asked for.
    void Done(bool Failed, const QString &Response);

protected:
    void run() override;

private:
    void httpGet(const QString &UserAgent, const QString &Host, const QString &Request);
};
