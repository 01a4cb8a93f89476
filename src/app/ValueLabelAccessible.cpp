/*
 * Lets a marked QLabel report the text it shows as its accessible value and, when it has no
 * description of its own, as its description. Mark registers the factory once and sets a property;
 * Factory then builds the interface only for QLabels carrying that property, and text reads the
 * label's text on each call.
 */
#include "app/ValueLabelAccessible.h"

#include <QLabel>

namespace {

const char *const kValueLabelProperty = "accessibleValueIsText";

} // namespace

TValueLabelAccessible::TValueLabelAccessible(QLabel *Label)
    : QAccessibleWidget(Label, QAccessible::StaticText)
{
}

void TValueLabelAccessible::Mark(QLabel *Label)
{
    static const bool installed = (QAccessible::installFactory(&TValueLabelAccessible::Factory), true);
    Q_UNUSED(installed);
    Label->setProperty(kValueLabelProperty, true);
}

QAccessibleInterface *TValueLabelAccessible::Factory(const QString &ClassName, QObject *Object)
{
    auto *label = qobject_cast<QLabel *>(Object);
    // Unmarked labels return null, which leaves Qt to build its default interface.
    if (ClassName == QLatin1String("QLabel") && label && label->property(kValueLabelProperty).toBool())
        return new TValueLabelAccessible(label);
    return nullptr;
}

QString TValueLabelAccessible::text(QAccessible::Text Type) const
{
    const QString shown = static_cast<QLabel *>(widget())->text();
    switch (Type) {
    case QAccessible::Value:
        return shown;
    case QAccessible::Description:
        // An own description (none today) wins; else the value, for readers that ask for
        // the description of static text.
        return widget()->accessibleDescription().isEmpty() ? shown
                                                           : widget()->accessibleDescription();
    default:
        return QAccessibleWidget::text(Type);
    }
}
