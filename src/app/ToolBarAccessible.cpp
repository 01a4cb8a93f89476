/*
 * Gives each QToolBar an accessible interface whose name falls back to the bar's current window
 * title, installed through Qt's accessibility factory; NameExtension separately names the bar's
 * overflow button.
 */
#include "app/ToolBarAccessible.h"

#include "app/MainTexts.h"

#include <QToolBar>
#include <QToolButton>

TToolBarAccessible::TToolBarAccessible(QToolBar *Bar) : QAccessibleWidget(Bar, QAccessible::ToolBar) {}

QAccessibleInterface *TToolBarAccessible::Factory(const QString &ClassName, QObject *Object)
{
    if (ClassName == QLatin1String("QToolBar") && qobject_cast<QToolBar *>(Object))
        return new TToolBarAccessible(static_cast<QToolBar *>(Object));
    return nullptr;
}

void TToolBarAccessible::Install()
{
    // The static's initialiser runs once per process, so repeated Install calls register the
    // factory only once; the comma expression gives the call a value to store.
    static const bool installed = (QAccessible::installFactory(&TToolBarAccessible::Factory), true);
    Q_UNUSED(installed);
}

QString TToolBarAccessible::text(QAccessible::Text Type) const
{
    if (Type == QAccessible::Name && widget()->accessibleName().isEmpty())
        return widget()->windowTitle();
    return QAccessibleWidget::text(Type);
}

void TToolBarAccessible::NameExtension(QToolBar *Bar)
{
    if (auto *more = Bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"))) {
        MainTexts::setAccessible(more, QT_TRANSLATE_NOOP("main", "More tools"),
                                 QT_TRANSLATE_NOOP("main", "Shows the tools the window is too narrow for"));
    }
}
