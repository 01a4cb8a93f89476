/*
 * Translates the main window's texts in the "main" context and keeps each English source as a
 * dynamic property on its object, so a later language change can re-translate the whole object
 * tree. setText, setHint and setAccessible store a source and apply it at once. renew reads the
 * stored sources back and passes each to applyText, applyHint or applyAccessible, which pick the
 * setter by the object's type. setMnemonic only sets a flag, so it must come before setText for
 * the first title to get the ampersand.
 */
#include "app/MainTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QWidget>

namespace {

// These property names hold each object's untranslated source bytes, which renew reads back to
// translate again.
const char *const kTextProperty = "mainTextSource";
const char *const kHintProperty = "mainHintSource";
const char *const kMnemonicProperty = "mainMnemonic";
const char *const kAccessibleNameProperty = "mainAccessibleName";
const char *const kAccessibleDescriptionProperty = "mainAccessibleDescription";

void applyAccessible(QObject *target, const char *property, bool description)
{
    auto *widget = qobject_cast<QWidget *>(target);
    const QByteArray source = target->property(property).toByteArray();
    // Objects that are not widgets, such as a QAction, and widgets with no stored source get no
    // accessible text.
    if (!widget || source.isEmpty())
        return;
    if (description)
        widget->setAccessibleDescription(MainTexts::tr(source.constData()));
    else
        widget->setAccessibleName(MainTexts::tr(source.constData()));
}

void applyText(QObject *target, const QString &padded)
{
    // Some captions carry blanks that once widened menus and group boxes; a screen reader
    // would speak them as part of the name, and Qt sizes menus and boxes by itself.
    const QString text = padded.trimmed();
    // QMenu and QGroupBox are QWidgets too, so the plain QWidget case must stay last; only a tool
    // bar or dock should fall through to the window title.
    if (auto *action = qobject_cast<QAction *>(target))
        action->setText(text);
    else if (auto *menu = qobject_cast<QMenu *>(target))
        menu->setTitle(menu->property(kMnemonicProperty).toBool() && !text.contains(QLatin1Char('&'))
                           ? QLatin1Char('&') + text
                           : text);
    else if (auto *box = qobject_cast<QGroupBox *>(target))
        box->setTitle(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(target))
        button->setText(text);
    else if (auto *label = qobject_cast<QLabel *>(target))
        label->setText(text);
    else if (auto *widget = qobject_cast<QWidget *>(target))
        widget->setWindowTitle(text);  // a tool bar or dock: its title names it everywhere
}

void applyHint(QObject *target, const QString &hint)
{
    auto *action = qobject_cast<QAction *>(target);
    if (!action)
        return;
    // Captions may end in blanks that widen the menus; hints never do.
    action->setStatusTip(hint.trimmed());
    // With an empty hint the status tip is cleared and the tool tip becomes the action's own
    // trimmed text.
    action->setToolTip(hint.isEmpty() ? action->text().trimmed() : hint.trimmed());
}

void renew(QObject *object)
{
    const QByteArray text = object->property(kTextProperty).toByteArray();
    if (!text.isEmpty())
        applyText(object, MainTexts::tr(text.constData()));
    // The text is renewed first so that an empty hint's tool tip uses the new translation. An
    // invalid property means setHint was never called; a stored "" (from a null source) still
    // renews.
    const QVariant hint = object->property(kHintProperty);
    if (hint.isValid()) {
        const QByteArray source = hint.toByteArray();
        applyHint(object, source.isEmpty() ? QString() : MainTexts::tr(source.constData()));
    }
    applyAccessible(object, kAccessibleNameProperty, false);
    applyAccessible(object, kAccessibleDescriptionProperty, true);
}

} // namespace

namespace MainTexts {

QString tr(const char *Source)
{
    return QCoreApplication::translate("main", Source);
}

void setText(QObject *Target, const char *Source)
{
    Target->setProperty(kTextProperty, QByteArray(Source));
    applyText(Target, tr(Source));
}

void setMnemonic(QObject *Target)
{
    Target->setProperty(kMnemonicProperty, true);
}

void setHint(QObject *Target, const char *Source)
{
    Target->setProperty(kHintProperty, QByteArray(Source ? Source : ""));
    // A null or empty source is not passed to the translator; it means no hint.
    applyHint(Target, Source && *Source ? tr(Source) : QString());
}

void setAccessible(QObject *Target, const char *Name, const char *Description)
{
    Target->setProperty(kAccessibleNameProperty, QByteArray(Name));
    applyAccessible(Target, kAccessibleNameProperty, false);
    if (Description) {
        Target->setProperty(kAccessibleDescriptionProperty, QByteArray(Description));
        applyAccessible(Target, kAccessibleDescriptionProperty, true);
    }
}

void retranslate(QObject *Root)
{
    renew(Root);
    // findChildren searches recursively by default, so every descendant is renewed, not only
    // direct children.
    for (QObject *child : Root->findChildren<QObject *>())
        renew(child);
}

} // namespace MainTexts
