#pragma once
// Walks the accessible tree (QAccessible) below a widget as a screen reader sees it.
#include <QStringList>

class QObject;

namespace AccessibleTree {

// "Class (objectName)" of every focusable, visible object below Root (Root included) whose
// accessible name is blank: what a screen reader would announce as nothing.
QStringList NamelessFocusable(QObject *Root);
// "Role: 'name'" of every object below Root (Root included, hidden ones too: a screen reader
// reads closed menus) whose accessible name begins or ends with blanks.
QStringList PaddedNames(QObject *Root);
// "Class (objectName)" of every button or check box below Root, hidden or shown, without a name.
QStringList NamelessButtons(QObject *Root);

} // namespace AccessibleTree
