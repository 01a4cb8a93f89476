/*
 * Wraps two desktop calls, a message box and opening an address, behind process-wide std::function
 * hooks. Each call uses its hook when one is set and Qt otherwise. OpenUrlOrSay and the update
 * checker's callbacks are built on these two calls.
 */
#include "app/Desktop.h"

#include "update/TVersionCheck.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {
// A function-local static, so the hook exists on first use whatever the order of static setup; an
// empty function means the default is used.
std::function<void(QMessageBox::Icon, const QString &, const QString &)> &messageHook()
{
    static std::function<void(QMessageBox::Icon, const QString &, const QString &)> hook;
    return hook;
}
std::function<bool(const QString &)> &openUrlHook()
{
    static std::function<bool(const QString &)> hook;
    return hook;
}
} // namespace

namespace Desktop {

void ShowMessage(QMessageBox::Icon Icon, const QString &Caption, const QString &Text)
{
    if (messageHook()) {
        messageHook()(Icon, Caption, Text);
        return;
    }
    // Parented to whichever window is active, so the box is modal over it; with no active window
    // it stands alone.
    QMessageBox box(Icon, Caption, Text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool OpenUrl(const QString &Url)
{
    if (openUrlHook())
        return openUrlHook()(Url);
    // TolerantMode lets addresses with small faults, such as unescaped spaces, still parse.
    return QDesktopServices::openUrl(QUrl(Url, QUrl::TolerantMode));
}

bool OpenUrlOrSay(const QString &Url, const QString &Caption)
{
    if (OpenUrl(Url))
        return true;
    ShowMessage(QMessageBox::Warning, Caption,
                QCoreApplication::translate("Desktop", "No program could open %1.\r\n"
                                                       "Please open it by hand.")
                    .arg(Url));
    return false;
}

void ConnectVersionCheck(TVersionCheck &Check, QWidget *Parent)
{
    const QString caption = QStringLiteral("Tarvelo");
    Check.AskYesNo = [Parent, caption](const QString &Text) {
        QMessageBox box(QMessageBox::Question, caption, Text, QMessageBox::Yes | QMessageBox::No,
                        Parent);
        return box.exec() == QMessageBox::Yes;
    };
    Check.Inform = [Parent, caption](const QString &Text) {
        QMessageBox box(QMessageBox::Question, caption, Text, QMessageBox::Ok, Parent);
        box.exec();
    };
    // The opened-or-not result is dropped here because the checker's callback returns nothing.
    Check.OpenUrl = [](const QString &Url) { OpenUrl(Url); };
}

void SetMessageHook(std::function<void(QMessageBox::Icon, const QString &, const QString &)> Hook)
{
    messageHook() = std::move(Hook);
}

void SetOpenUrlHook(std::function<bool(const QString &)> Hook)
{
    openUrlHook() = std::move(Hook);
}

} // namespace Desktop
