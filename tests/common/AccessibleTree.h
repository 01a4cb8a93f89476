#pragma once
// Walks the accessible tree (QAccessible) below a widget as a screen reader sees it.
#include <QStringList>

class QObject;

namespace AccessibleTree {

// "Class (objectName)" of every focusable, visible object below Root (Root included) whose
// accessible name is blank: what a screen reader would announce as nothing.
QStringList NamelessFocusable(QObject *Root);

} // namespace AccessibleTree
