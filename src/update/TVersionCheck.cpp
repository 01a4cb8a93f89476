/*
 * Compares the compiled-in version with the one an update server reports, speaking to the person
 * only through the installed hooks. Check replaces any previous TVInfoDownload with a new one and
 * starts it. Its Done signal arrives on this object's thread, where onDone drops answers from a
 * replaced thread or a failed request and passes the rest to ShowResult. ShowResult trims the
 * answer, compares it with IsNewerVersion and either offers the download page or reports that the
 * version is current. UseServer sets PadURL; while it is empty, Check only reports that no server
 * is configured.
 */
#include "update/TVersionCheck.h"

#include "update/TVInfoDownload.h"

#include <QCoreApplication>
#include <QSettings>
#include <array>

namespace {

QString tx(const char *text)
{
    return QCoreApplication::translate("checkpad5", text);
}

// A decimal 16-bit number: digits only, at most 65535.
bool readComponent(QStringView text, quint16 &value)
{
    // Five digits at most keeps number from overflowing; "007" reads as 7, while "65536" passes
    // this test and fails the limit below.
    if (text.isEmpty() || text.size() > 5)
        return false;
    uint number = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        number = number * 10 + uint(c.unicode() - '0');
    }
    if (number > 0xFFFF)
        return false;
    value = quint16(number);
    return true;
}

// Reads "a.b.c.d" into four components; true when exactly three dots were met. A part that is
// not a number ends the reading and leaves the remaining components 0.
bool readVersion(const QString &text, std::array<quint16, 4> &parts)
{
    parts = {0, 0, 0, 0};
    int dots = 0;
    qsizetype start = 0;
    for (int i = 0; i < 4; ++i) {
        const qsizetype dot = text.indexOf(QLatin1Char('.'), start);
        const qsizetype end = dot < 0 ? text.size() : dot;
        if (dot >= 0)
            ++dots;
        if (!readComponent(QStringView(text).mid(start, end - start), parts[i]) || dot < 0)
            break;
        start = dot + 1;
    }
    return dots == 3;
}

// Fills each "%s" of a message, in order, with the next argument.
QString fillIn(const QString &format, std::initializer_list<QString> args)
{
    QString result;
    auto next = args.begin();
    for (qsizetype i = 0; i < format.size(); ++i) {
        // A "%s" left when the arguments run out stays as it is: "%s of %s" with the one argument
        // "7" gives "7 of %s".
        if (format[i] == QLatin1Char('%') && i + 1 < format.size()
            && format[i + 1] == QLatin1Char('s') && next != args.end()) {
            result += *next++;
            ++i;
        } else {
            result += format[i];
        }
    }
    return result;
}

// Removes leading and trailing white space and control characters.
QString trimmed(const QString &text)
{
    auto blank = [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; };
    qsizetype first = 0, last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}

} // namespace

TVersionCheck::TVersionCheck(QObject *parent) : QObject(parent)
{
    GetVersionInfo();
}

TVersionCheck::~TVersionCheck()
{
    stopThread();
}

void TVersionCheck::GetVersionInfo()
{
    // TARVELO_VERSION is a build-time string; when it is empty VersionKnown stays false and
    // ShowResult shows nothing.
    Version = QStringLiteral(TARVELO_VERSION);
    VersionKnown = !Version.isEmpty();
}

QString TVersionCheck::DefaultHost()
{
    QSettings store(QStringLiteral("Velmoria"), QStringLiteral("Tarvelo"));
    return store.value(QStringLiteral("Settings/updatehost")).toString().trimmed();
}

QString TVersionCheck::DownloadPage()
{
    QSettings store(QStringLiteral("Velmoria"), QStringLiteral("Tarvelo"));
    const QString page = store.value(QStringLiteral("Settings/downloadpage")).toString().trimmed();
    return page.isEmpty() ? QStringLiteral("https://www.velmoria.example/tarvelo/download") : page;
}

void TVersionCheck::UseServer(const QString &Host)
{
    PadURL = Host.isEmpty() ? QString() : QStringLiteral("https://") + Host + QStringLiteral("/tarvelo.xml");
    DownloadURL = DownloadPage();
    SiteName = Host;
}

void TVersionCheck::stopThread()
{
    if (!Thread)
        return;
    // The thread polls for this and aborts its request within one poll interval; wait then blocks
    // until run returns, so reset never destroys a running thread.
    Thread->requestInterruption();
    Thread->wait();
    Thread.reset();
}

void TVersionCheck::Check()
{
    // Stopped before the new thread is made, so at most one request runs at a time.
    stopThread();
    if (PadURL.isEmpty()) {
        if (ShowLatest && Inform)
            Inform(fillIn(tx("No update server is configured.\r\n"
                             "New versions are published at %s"),
                          {DownloadURL}));
        return;
    }
    Thread = std::make_unique<TVInfoDownload>(this, PadURL);
    Thread->Scheme = RequestScheme;
    Thread->Port = RequestPort;
    TVInfoDownload *thread = Thread.get();
    // With a receiver living on another thread, Done is queued and onDone runs on this object's
    // thread; the captured pointer is only compared, never dereferenced.
    connect(thread, &TVInfoDownload::Done, this,
            [this, thread](bool failed, const QString &response) {
                onDone(thread, failed, response);
            });
    Thread->start();
}

void TVersionCheck::onDone(TVInfoDownload *from, bool failed, const QString &response)
{
    // An answer queued by a thread that a newer check has replaced is stale.
    if (from != Thread.get() || failed)
        return;
    ShowResult(response);
}

void TVersionCheck::ShowResult(const QString &Answer)
{
    if (!VersionKnown)
        return;
    const QString v = trimmed(Answer);
    if (IsNewerVersion(v, Version) && AskDownload) {
        const QString text = fillIn(tx("There is a new version %s of this program\r\n"
                                       "available at %s\r\n"
                                       "Do you want to download it now?"),
                                    {Answer, SiteName});
        // Without an AskYesNo hook the answer counts as No and nothing is opened.
        if (AskYesNo && AskYesNo(text) && OpenUrl)
            OpenUrl(DownloadURL);
    } else if (ShowLatest) {
        if (Inform)
            Inform(fillIn(tx("You already have the latest version %s of this program"),
                          {Version}));
    }
}

bool TVersionCheck::IsNewerVersion(const QString &A, const QString &B)
{
    std::array<quint16, 4> a{}, b{};
    const bool readA = readVersion(A, a);
    const bool readB = readVersion(B, b);
    return readA && readB && a > b;
}
