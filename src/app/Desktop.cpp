#include "Desktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {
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
    QMessageBox box(Icon, Caption, Text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool OpenUrl(const QString &Url)
{
    if (openUrlHook())
        return openUrlHook()(Url);
    return QDesktopServices::openUrl(QUrl(Url, QUrl::TolerantMode));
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
