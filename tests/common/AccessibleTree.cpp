/*
 * Walks the accessible interface tree from Root depth first, starting at
 * QAccessible::queryAccessibleInterface(Root) and going into each interface's children, and
 * collects one line for each entry a screen reader would read badly. NamelessFocusable has its own
 * walk because it filters on focus and visibility state. PaddedNames and NamelessButtons share
 * walkAll with a visitor lambda. Every walk stops at a null interface and below depth 40, so a
 * cyclic or very deep tree still ends. Each function returns an empty list when nothing is found.
 */
#include "AccessibleTree.h"

#include <QAccessible>
#include <QObject>
#include <functional>

namespace AccessibleTree {

QStringList NamelessFocusable(QObject *Root)
{
    QStringList nameless;
    // Held in a std::function so the lambda can call itself for the children.
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *face,
                                                                int depth) {
        if (!face || depth > 40)
            return;
        const QAccessible::State state = face->state();
        // Only the reported entry must be visible: children of an invisible entry are still walked
        // and can be reported.
        if (state.focusable && !state.invisible && face->text(QAccessible::Name).trimmed().isEmpty())
            nameless << QStringLiteral("%1 (%2)").arg(
                face->object() ? face->object()->metaObject()->className() : "?",
                face->object() ? face->object()->objectName() : QString());
        for (int i = 0; i < face->childCount(); ++i)
            walk(face->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(Root), 0);
    return nameless;
}

namespace {

// Calls Visit on every interface below Root, Root included.
void walkAll(QObject *Root, const std::function<void(QAccessibleInterface *)> &Visit)
{
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *face,
                                                                int depth) {
        if (!face || depth > 40)
            return;
        Visit(face);
        for (int i = 0; i < face->childCount(); ++i)
            walk(face->child(i), depth + 1);
    };
    walk(QAccessible::queryAccessibleInterface(Root), 0);
}

} // namespace

QStringList PaddedNames(QObject *Root)
{
    QStringList padded;
    walkAll(Root, [&](QAccessibleInterface *face) {
        const QString name = face->text(QAccessible::Name);
        // Catches leading or trailing whitespace of any kind. The role is printed as its enum
        // number.
        if (name != name.trimmed())
            padded << QStringLiteral("%1: '%2'").arg(int(face->role())).arg(name);
    });
    return padded;
}

QStringList NamelessButtons(QObject *Root)
{
    QStringList nameless;
    walkAll(Root, [&](QAccessibleInterface *face) {
        const QAccessible::Role role = face->role();
        // Menu buttons, check boxes and radio buttons count as buttons here, besides push buttons.
        const bool button = role == QAccessible::PushButton || role == QAccessible::CheckBox
            || role == QAccessible::RadioButton || role == QAccessible::ButtonMenu;
        if (button && face->text(QAccessible::Name).trimmed().isEmpty())
            nameless << QStringLiteral("%1 (%2)").arg(
                face->object() ? face->object()->metaObject()->className() : "?",
                face->object() ? face->object()->objectName() : QString());
    });
    return nameless;
}

} // namespace AccessibleTree
