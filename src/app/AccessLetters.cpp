#include "app/AccessLetters.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QHash>
#include <QSet>
#include <functional>
#include <vector>

namespace {

// Text without its access marks ("&&" stays a plain ampersand, written "&&").
QString withoutMarks(const QString &Text)
{
    QString result;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (Text[i] != QLatin1Char('&')) {
            result += Text[i];
        } else if (i + 1 < Text.size() && Text[i + 1] == QLatin1Char('&')) {
            result += QStringLiteral("&&");
            ++i;
        }
    }
    return result;
}

// Positions of Text's letters in order of preference: word starts first, then the others.
std::vector<qsizetype> candidates(const QString &Text)
{
    std::vector<qsizetype> starts, others;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        if (!Text[i].isLetter())
            continue;
        const bool wordStart = i == 0 || !Text[i - 1].isLetterOrNumber();
        (wordStart ? starts : others).push_back(i);
    }
    starts.insert(starts.end(), others.begin(), others.end());
    return starts;
}

// The menu bars and menus of Containers and all their submenus.
QList<QWidget *> withSubmenus(const QList<QWidget *> &Containers)
{
    QList<QWidget *> all;
    std::function<void(QWidget *)> add = [&](QWidget *container) {
        if (!container || all.contains(container))
            return;
        all << container;
        for (QAction *action : container->actions()) {
            if (action->menu())
                add(action->menu());
        }
    };
    for (QWidget *container : Containers)
        add(container);
    return all;
}

} // namespace

namespace AccessLetters {

QChar letter(const QString &Text)
{
    for (qsizetype i = 0; i + 1 < Text.size(); ++i) {
        if (Text[i] != QLatin1Char('&'))
            continue;
        if (Text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return Text[i + 1].toLower();
    }
    return {};
}

void assign(const QList<QWidget *> &Containers)
{
    const QList<QWidget *> containers = withSubmenus(Containers);
    QHash<QWidget *, QSet<QChar>> taken;
    // The containers of ours that show Action.
    const auto shownIn = [&containers](QAction *action) {
        QList<QWidget *> result;
        for (QObject *object : action->associatedObjects()) {
            if (auto *widget = qobject_cast<QWidget *>(object); widget && containers.contains(widget))
                result << widget;
        }
        return result;
    };
    const auto isFree = [&](QAction *action, QChar letter) {
        for (QWidget *container : shownIn(action)) {
            if (taken[container].contains(letter))
                return false;
        }
        return true;
    };
    // Which entry holds a letter in each container, to move it when another entry needs it.
    QHash<QWidget *, QHash<QChar, QAction *>> holders;
    const auto take = [&](QAction *action, QChar letter) {
        for (QWidget *container : shownIn(action)) {
            taken[container].insert(letter);
            holders[container].insert(letter, action);
        }
    };
    const auto release = [&](QAction *action, QChar letter) {
        for (QWidget *container : shownIn(action)) {
            taken[container].remove(letter);
            holders[container].remove(letter);
        }
    };
    QList<QAction *> entries;
    for (QWidget *container : containers) {
        for (QAction *action : container->actions()) {
            if (!action->isSeparator() && !action->text().isEmpty() && !entries.contains(action))
                entries << action;
        }
    }
    // Letters the texts already carry are kept while they are free.
    QList<QAction *> open;
    for (QAction *action : entries) {
        const QChar chosen = letter(action->text());
        if (!chosen.isNull() && isFree(action, chosen))
            take(action, chosen);
        else
            open << action;
    }
    // Each open entry takes its first free candidate letter.
    QHash<QAction *, QChar> given;
    QList<QAction *> unseated;
    for (QAction *action : open) {
        const QString text = withoutMarks(action->text());
        for (qsizetype i : candidates(text)) {
            const QChar c = text[i].toLower();
            if (!isFree(action, c) || (i > 0 && text[i - 1] == QLatin1Char('&')))
                continue;
            take(action, c);
            given.insert(action, c);
            break;
        }
        if (!given.contains(action))
            unseated << action;
    }
    // A crowded menu can leave an entry without a free letter while the letters it needs are
    // held by entries that could take another: move those along (an augmenting path), so every
    // entry gets a letter whenever the menu's texts allow it. Letters a translation chose stay.
    std::function<bool(QAction *, QSet<QChar> &)> seat = [&](QAction *action,
                                                               QSet<QChar> &visited) {
        const QString text = withoutMarks(action->text());
        for (qsizetype i : candidates(text)) {
            const QChar c = text[i].toLower();
            if (visited.contains(c) || (i > 0 && text[i - 1] == QLatin1Char('&')))
                continue;
            visited.insert(c);
            QSet<QAction *> holding;
            for (QWidget *container : shownIn(action)) {
                if (QAction *holder = holders[container].value(c))
                    holding.insert(holder);
            }
            if (holding.isEmpty()) {
                take(action, c);
                given.insert(action, c);
                return true;
            }
            QAction *holder = *holding.begin();
            if (holding.size() > 1 || !given.contains(holder))
                continue;
            release(holder, c);
            given.remove(holder);
            if (seat(holder, visited)) {
                take(action, c);
                given.insert(action, c);
                return true;
            }
            take(holder, c);
            given.insert(holder, c);
        }
        return false;
    };
    for (QAction *action : unseated) {
        QSet<QChar> visited;
        seat(action, visited);
    }
    for (QAction *action : open) {
        QString text = withoutMarks(action->text());
        if (given.contains(action)) {
            for (qsizetype i : candidates(text)) {
                if (text[i].toLower() == given.value(action) &&
                    !(i > 0 && text[i - 1] == QLatin1Char('&'))) {
                    text.insert(i, QLatin1Char('&'));
                    break;
                }
            }
        }
        action->setText(text);
    }
}

} // namespace AccessLetters
