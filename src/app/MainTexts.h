#pragma once
// The main window's user-visible texts, translated in the "main" context. A text set through
// these helpers remembers its English source, so retranslate() can renew it when the interface
// language changes (Qt sends QEvent::LanguageChange to every window). GUI thread only.
#include <QString>

class QObject;

namespace MainTexts {

// The text translated in the "main" context.
QString tr(const char *Source);

// Sets and remembers the text of a QAction, QMenu, QGroupBox or QAbstractButton/QLabel, or the
// title of any other widget (a tool bar, a dock).
void setText(QObject *Target, const char *Source);
// Marks a menu-bar menu: its title, in every language, gets the mnemonic of its first letter
// (Alt+F opens "File") unless the translation chose one. Call before setText.
void setMnemonic(QObject *Target);
// Sets and remembers a QAction's hint (status tip and tool tip), trailing blanks dropped; a null
// or empty source means no hint, and the tool tip falls back to the action's text.
void setHint(QObject *Target, const char *Source);

// Sets and remembers a widget's accessible name and description (what a screen reader says
// for it); a null Description leaves the description alone.
void setAccessible(QObject *Target, const char *Name, const char *Description = nullptr);

// Renews every remembered text of Root and its descendants.
void retranslate(QObject *Root);

} // namespace MainTexts
