#pragma once
// Access letters (the underlined letter Alt or an open menu takes) for menus, chosen in the
// language shown: each entry of a menu gets a letter no other entry of that menu has, the first
// letter of a word where one is free, else any letter of its text. A letter a translation chose
// itself ("&") is kept when it is free. Called again after every change of language, since the
// texts are set anew. An entry shown in several menus (the pop-up menu shares the Edit menu's
// commands) gets a letter free in each of them. GUI thread only.
#include <QChar>
#include <QList>
#include <QString>

class QWidget;

namespace AccessLetters {

// The entries of every menu bar and menu of Containers and, recursively, of their submenus.
void assign(const QList<QWidget *> &Containers);
// The access letter of Text, lower case ("&&" is a plain ampersand); null when it has none.
QChar letter(const QString &Text);

} // namespace AccessLetters
