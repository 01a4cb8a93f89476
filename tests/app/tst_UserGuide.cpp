// The user guide against the menus as the main window builds them: every named command of
// every menu and submenu has an entry (an element with data-command="<object name>") in the
// English guide and in each translated one, so a command added later without a word in the guide
// fails here. Also: every page the guides link to exists, and every picture they show.
#include "AppTestEnvironment.h"
#include "PromptScript.h"
#include "app/Mainform.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <functional>

namespace {

const QString kHelp = QStringLiteral(TARVELO_SOURCE_DIR "/help/");

QString readGuide(const QString &Name)
{
    QFile file(kHelp + Name);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The command names a guide documents.
QSet<QString> documented(const QString &Html)
{
    QSet<QString> names;
    static const QRegularExpression attribute(QStringLiteral("data-command=\"([^\"]*)\""));
    for (const auto &match : attribute.globalMatch(Html))
        for (const QString &name : match.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            names.insert(name);
    return names;
}

} // namespace

class TestUserGuide : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;

private slots:
    void initTestCase() { m_env = new AppTestEnvironment; }
    void cleanupTestCase() { delete m_env; }

    void everyMenuCommandHasAnEntry_data()
    {
        QTest::addColumn<QString>("guide");
        const QStringList guides = QDir(kHelp).entryList({QStringLiteral("editor*.html")});
        QVERIFY(guides.contains(QStringLiteral("editor.html")));
        QVERIFY(guides.contains(QStringLiteral("editor.de.html")));
        for (const QString &guide : guides)
            QTest::newRow(qPrintable(guide)) << guide;
    }
    void everyMenuCommandHasAnEntry()
    {
        QFETCH(QString, guide);
        PromptScript script;
        Tmainform window(QStringList{QStringLiteral("tarvelo")}, script.prompts());
        // Named entries of the menus as built; the Tools menu's programs and the recent files
        // are lists the guide describes as a whole (under their menu's own name).
        QStringList commands;
        std::function<void(QMenu *)> walk = [&](QMenu *menu) {
            if (!menu->objectName().isEmpty())
                commands << menu->objectName();
            for (QAction *action : menu->actions()) {
                if (action->menu())
                    walk(action->menu());
                else if (!action->isSeparator() && !action->objectName().isEmpty())
                    commands << action->objectName();
            }
        };
        for (QAction *top : window.menuBar()->actions())
            if (top->menu())
                walk(top->menu());
        QVERIFY(commands.size() > 40);
        const QSet<QString> entries = documented(readGuide(guide));
        QStringList missing;
        for (const QString &command : commands)
            if (!entries.contains(command))
                missing << command;
        QVERIFY2(missing.isEmpty(), qPrintable(guide + " lacks: " + missing.join(", ")));
    }

    // Links to other pages and pictures of the guides lead somewhere.
    void linksAndPicturesExist()
    {
        static const QRegularExpression target(QStringLiteral("(?:href|src)=\"([^\"#:]+)[\"#]"));
        QStringList broken;
        for (const QString &page : QDir(kHelp).entryList({QStringLiteral("*.html")})) {
            for (const auto &match : target.globalMatch(readGuide(page)))
                if (!QFile::exists(kHelp + match.captured(1)))
                    broken << page + ": " + match.captured(1);
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(", ")));
    }
};

QTEST_MAIN(TestUserGuide)
#include "tst_UserGuide.moc"
