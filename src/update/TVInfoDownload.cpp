/*
 * A worker thread that fetches one version answer over HTTP or HTTPS. run splits the configured
 * address with SplitURL, turns its path into the query from RequestText, and sends that to the
 * same host through httpGet. httpGet blocks in a local event loop until the reply ends or an
 * interruption aborts it. Failed and Response are written only there, and Done carries them to the
 * owner unless an interruption was requested.
 */
#include "update/TVInfoDownload.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {
// Gives up on a server that stops sending, so that a quit never waits long for the thread.
constexpr int TransferTimeoutMs = 30000;
// How often the request looks for an interruption (a new check, or the owner going away).
constexpr int InterruptPollMs = 50;
} // namespace

TVInfoDownload::TVInfoDownload(TVersionCheck *Owner, const QString &Url) : Owner(Owner), URL(Url)
{
}

void TVInfoDownload::SplitURL(const QString &Url, QString &Host, QString &Path)
{
    QString rest = Url;
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (rest.startsWith(scheme, Qt::CaseInsensitive)) {
            rest = rest.mid(scheme.size());
            break;
        }
    }
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    Host = slash < 0 ? rest : rest.left(slash);
    Path = slash < 0 ? QStringLiteral("/") : rest.mid(slash);
    const qsizetype colon = Host.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        Host.truncate(colon);
}

QString TVInfoDownload::RequestText(const QString &Path)
{
    return QStringLiteral("/pad/getpad.php?pad=") + Path + QStringLiteral("&field=version");
}

void TVInfoDownload::run()
{
    QString host, path;
    SplitURL(URL, host, path);
    httpGet(QStringLiteral("CheckUpdates/1.0"), host, RequestText(path));
    // An interrupted run emits nothing, so a stopped check never reports back.
    if (!isInterruptionRequested())
        emit Done(Failed, Response);
}

void TVInfoDownload::httpGet(const QString &UserAgent, const QString &Host, const QString &Request)
{
    Failed = true;
    Response.clear();
    QUrl url(Scheme + QStringLiteral("://") + Host + Request, QUrl::TolerantMode);
    if (Port > 0)
        url.setPort(Port);
    if (Host.isEmpty() || !url.isValid())
        return;

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, UserAgent);
    request.setRawHeader("Connection", "close");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(TransferTimeoutMs);

    QNetworkReply *reply = manager.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer poll;
    // The reply is the context, so the lambda runs in this thread's loop; abort makes the reply
    // emit finished, which quits the loop.
    QObject::connect(&poll, &QTimer::timeout, reply, [this, reply] {
        if (isInterruptionRequested())
            reply->abort();
    });
    poll.start(InterruptPollMs);
    if (!reply->isFinished())
        loop.exec();
    poll.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Only a final status from 200 to 299 without a network error counts as success and reads the
    // body.
    Failed = reply->error() != QNetworkReply::NoError || status < 200 || status > 299;
    if (!Failed)
        Response = QString::fromUtf8(reply->readAll());
    delete reply;
}
