#pragma once
// TValueLabelAccessible: a label that shows a changing value (a status-bar field, the large
// time display) as a screen reader sees it: its fixed accessible name ("Duration") and, as its
// value and description, the text it shows now. Qt's own interface for a label offers only the
// name, so the value would go unheard. GUI thread only.
#include <QAccessibleWidget>

class QLabel;

class TValueLabelAccessible : public QAccessibleWidget {
public:
    explicit TValueLabelAccessible(QLabel *Label);

    // Marks Label: a screen reader hears its text as its value. Before anything asks for the
    // label's interface (setting its accessible name does): Qt keeps the first one made.
    static void Mark(QLabel *Label);
    // Qt's factory: a TValueLabelAccessible for a marked QLabel, else null.
    static QAccessibleInterface *Factory(const QString &ClassName, QObject *Object);

    QString text(QAccessible::Text Type) const override;
};
