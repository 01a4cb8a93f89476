#include "AccessibleTree.h"

#include <QAccessible>
#include <QObject>
#include <functional>

namespace AccessibleTree {

QStringList NamelessFocusable(QObject *Root)
{
    QStringList nameless;
    std::function<void(QAccessibleInterface *, int)> walk = [&](QAccessibleInterface *face,
                                                                int depth) {
        if (!face || depth > 40)
            return;
        const QAccessible::State state = face->state();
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

} // namespace AccessibleTree
