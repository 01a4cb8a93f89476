#pragma once
// The interface language: discovery of the translation files languages/editor.<code>.po, the
// choice of a code, the reading direction, and the application-wide translators (ours and Qt's
// own, qtbase_<code>.qm). Used by the editor and tarvelo-cli; main thread only. Every user-visible text is written as tr()/translate() with the module's
// context, so installing a translator retranslates messages at once; widgets that hold texts
// retranslate on QEvent::LanguageChange, which Qt sends to every widget when it changes.
#include <QString>
#include <QStringList>

namespace InterfaceLanguage {

// The folders searched for translations, in order: "languages" next to the program, then the
// installed data folder (<prefix>/share/tarvelo/languages). Only folders that exist.
QStringList LanguageFolders();

// The language codes of one folder, in name order: files whose extension is "po" (any case) and
// whose remaining name, split at its last point, is "editor" (exact case) and a code of at least
// one character. editor.de.po and editor.de.PO give "de"; EDITOR.de.po and other.fr.po nothing.
QStringList FindLanguages(const QString &Folder);
// The codes of several folders; a code found again in a later folder is not repeated.
QStringList FindLanguages(const QStringList &Folders);

// The language to use for a stored `language`: when it is "unknown", the code equal to the
// system locale's full name (de_DE), else to its language part (de), else "en" (whether or not
// an "en" translation exists). Any other stored value is kept.
QString ChooseLanguage(const QStringList &Codes, const QString &Language,
                       const QString &SystemLocaleName);

// The language of a command-line run, chosen as gettext does. Locale is the first non-empty of
// LC_ALL, LC_MESSAGES and LANG; when it is empty, "C" or "POSIX" the answer is "en". Otherwise the
// entries of Language (the colon-separated LANGUAGE), then Locale, each without its ".charset"
// and "@modifier", are tried in order against Codes, a full code (de_DE) before its language
// part (de); "en" when none matches.
QString ChooseEnvironmentLanguage(const QStringList &Codes, const QString &Language,
                                  const QString &Locale);
// The same for this process's environment.
QString EnvironmentLanguage(const QStringList &Codes);

// The name a language gives itself, for the language list: "English" for en, "Deutsch" for de,
// "Português (Brasil)" for pt_BR (the country is added where the language alone has the same
// name), first letter upper case; the code itself when Qt knows no such language.
QString LanguageName(const QString &Code);

// True when the primary part of the code (before '-' or '_') is written right to left.
bool IsRightToLeft(const QString &Code);

// Translates the whole interface to Code from the first folder that holds editor.<Code>.po;
// without such a file the built-in English texts are used. Qt's own texts (standard buttons,
// file dialogs) follow from Qt's qtbase_<Code>.qm when installed. True when our translation was
// loaded. The default QLocale becomes the language's own (English for a code Qt does not know).
bool SetLanguage(const QString &Code, const QStringList &Folders = LanguageFolders());
// The code last given to SetLanguage; empty before the first call.
QString CurrentLanguage();

} // namespace InterfaceLanguage
