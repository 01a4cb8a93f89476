#pragma once
// The shell's two ways of reaching the person: a message box and the desktop's web browser.
// GUI thread only. Both go through replaceable hooks so that tests can see what would be shown.
#include <QMessageBox>
#include <QString>
#include <functional>

class TVersionCheck;

namespace Desktop {

// Shows a message box with one OK button; the default hook uses QMessageBox.
void ShowMessage(QMessageBox::Icon Icon, const QString &Caption, const QString &Text);
// Opens an address (web page or file URL) in the desktop's default handler; false when that
// cannot be started. The default hook uses QDesktopServices::openUrl.
bool OpenUrl(const QString &Url);

// Opens a web address like OpenUrl; when no program can open it, a warning under Caption names
// the address so the person can open it by hand. False in that case.
bool OpenUrlOrSay(const QString &Url, const QString &Caption);

// Gives the update checker its boxes: the question with Yes and No, the note with OK (both with
// the question icon, caption "Tarvelo", over Parent), and OpenUrl for the download.
void ConnectVersionCheck(TVersionCheck &Check, QWidget *Parent = nullptr);

// Replace for tests; an empty function restores the default.
void SetMessageHook(std::function<void(QMessageBox::Icon, const QString &, const QString &)> Hook);
void SetOpenUrlHook(std::function<bool(const QString &)> Hook);

} // namespace Desktop
