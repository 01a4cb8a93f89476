#pragma once
// TToolBarAccessible: a tool bar as a screen reader sees it, named by its title as it is now.
// Qt's own interface keeps the title the bar had when it was first asked, so after a change of
// the interface language it would keep the old language. GUI thread only.
#include <QAccessibleWidget>

class QToolBar;

class TToolBarAccessible : public QAccessibleWidget {
public:
    explicit TToolBarAccessible(QToolBar *Bar);

    // Qt's factory: a TToolBarAccessible for a QToolBar, else null.
    static QAccessibleInterface *Factory(const QString &ClassName, QObject *Object);
    // Registers Factory once.
    static void Install();
    // Names Bar's extension button (the ">>" that shows the buttons a narrow window hides):
    // Qt leaves it without a name, and it comes first in the bar.
    static void NameExtension(QToolBar *Bar);

    QString text(QAccessible::Text Type) const override;
};
