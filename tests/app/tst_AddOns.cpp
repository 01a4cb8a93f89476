// Help and companion tools: finding a tool through the settings, starting it, and the messages
// for a missing tool, a failing tool and a missing help file.
#include "app/AddOns.h"
#include "app/Desktop.h"
#include "translation/InterfaceLanguage.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One message caught by the message hook, kept so that tests compare its icon, caption and text
// instead of a dialog appearing.
struct Shown {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption, text;
};

} // namespace

// Tests the add-on and help functions with QSettings redirected into temporary folders and the
// desktop's message and URL openers replaced by hooks. No dialog or browser appears, and init
// clears what the hooks recorded before each test.
class tst_AddOns : public QObject {
    Q_OBJECT
private:
    // m_user and m_system receive the two settings scopes and m_tools holds the generated tool
    // scripts. All three are deleted with the test object.
    QTemporaryDir m_user, m_system, m_tools;
    QList<Shown> m_messages;
    QStringList m_opened;
    bool m_browserWorks = true;  // what the desktop's opener answers

    // A tool that writes its arguments next to itself and exits with Code.
    QString makeTool(const QString &name, int code)
    {
        // The script's printf writes each argument followed by '|' into "<script>.args", so a test
        // can read back exactly the arguments the tool received. An empty path is returned when
        // the file cannot be created.
        const QString path = m_tools.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write("#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\nexit "
                   + QByteArray::number(code) + "\n");
        file.close();
        // The owner-execute bit lets the script start. failuresNameWhatWasTried relies on a file
        // created without it failing to run.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    static void setPath(QSettings::Scope scope, const QString &key, const QString &path)
    {
        // Stores the tool folder under "<key>/path" in the given scope, where AddOnPath looks it
        // up.
        QSettings store(scope, QStringLiteral("Velmoria"));
        store.setValue(key + QStringLiteral("/path"), path);
    }

private slots:
    void initTestCase()
    {
        // Settings are redirected before anything is written, so real settings stay untouched. The
        // two scopes go to separate folders so that the user-over-system test can tell them apart.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_user.path());
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, m_system.path());
        Desktop::SetMessageHook([this](QMessageBox::Icon icon, const QString &caption,
                                       const QString &text) {
            m_messages << Shown{icon, caption, text};
        });
        // Records every URL the code tries to open, and answers with m_browserWorks as the
        // opener's success.
        Desktop::SetOpenUrlHook([this](const QString &url) {
            m_opened << url;
            return m_browserWorks;
        });
    }
    void init()
    {
        m_messages.clear();
        m_opened.clear();
        m_browserWorks = true;
    }

    void eightToolsWithTheirOwnKeys()
    {
        // Checks that there are eight tools, each with a key under the common prefix ending in
        // "/Settings", a program name and an https page. The set's size of 8 proves that no two
        // tools share a key.
        QCOMPARE(AddOns().size(), 8);
        QSet<QString> keys;
        for (const TAddOn &tool : AddOns()) {
            QVERIFY(tool.Key.startsWith(QLatin1String("Software/Velmoria/")));
            QVERIFY(tool.Key.endsWith(QLatin1String("/Settings")));
            QVERIFY(!tool.ExeName.isEmpty() && tool.Url.startsWith(QLatin1String("https://")));
            keys << tool.Key;
        }
        QCOMPARE(keys.size(), 8);
    }

    void userPathReplacesSystemPath()
    {
        const QString key = QStringLiteral("Software/Velmoria/Both/Settings");
        // The system value is found while the user scope has none, and a user value then wins. A
        // key written with backslashes reaches the same entry, and an unknown key gives an empty
        // string.
        setPath(QSettings::SystemScope, key, QStringLiteral("/opt/system"));
        QCOMPARE(AddOnPath(key), QStringLiteral("/opt/system"));
        setPath(QSettings::UserScope, key, QStringLiteral("/opt/user"));
        QCOMPARE(AddOnPath(QStringLiteral("Software\\Velmoria\\Both\\Settings")),
                 QStringLiteral("/opt/user"));
        QCOMPARE(AddOnPath(QStringLiteral("Software/Velmoria/None/Settings")), QString());
    }

    void installedToolRunsWithItsQuotedArgument()
    {
        const QString tool = makeTool(QStringLiteral("good"), 0);
        const QString key = QStringLiteral("Software/Velmoria/Good/Settings");
        // Only the folder is stored; RunAddOn joins it with the program name.
        setPath(QSettings::UserScope, key, m_tools.path());
        QObject owner;
        RunAddOn(key, QStringLiteral("good"), QStringLiteral("it's"), QStringLiteral("https://x"),
                 &owner);
        // While the tool runs, its QProcess is a child of owner. QTRY_VERIFY waits until the
        // finished process has been removed.
        QCOMPARE(owner.findChildren<QProcess *>().size(), 1);
        QTRY_VERIFY(owner.findChildren<QProcess *>().isEmpty());  // released once it ended
        QFile args(tool + ".args");
        QVERIFY(args.open(QIODevice::ReadOnly));
        // The argument "it's" arrives as one argument, wrapped in single quotes with the
        // apostrophe doubled. No message or page follows a successful run.
        QCOMPARE(args.readAll(), QByteArray("'it''s'|"));
        QVERIFY(m_messages.isEmpty());
        QVERIFY(m_opened.isEmpty());
    }

    void failingToolIsReported()
    {
        const QString tool = makeTool(QStringLiteral("bad"), 1);
        const QString key = QStringLiteral("Software/Velmoria/Bad/Settings");
        // The stored folder ends with a separator, yet the reported path equals the one filePath
        // builds. Exit code 1 yields a Critical message, and QTRY waits for it because it comes
        // after the process ends.
        setPath(QSettings::UserScope, key, m_tools.path() + QLatin1Char('/'));
        RunAddOn(key, QStringLiteral("bad"), QString(), QStringLiteral("https://x"));
        QTRY_COMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().icon, QMessageBox::Critical);
        QCOMPARE(m_messages.first().caption, QStringLiteral("Add-ons"));
        QCOMPARE(m_messages.first().text, QStringLiteral("Failed to run: ") + tool);
    }

    void missingToolPointsToItsPage_data()
    {
        QTest::addColumn<bool>("withPath");
        QTest::newRow("no path stored") << false;
        QTest::newRow("folder without the program") << true;
    }
    void missingToolPointsToItsPage()
    {
        QFETCH(bool, withPath);
        // arg(withPath) gives keys ending in Missing0 and Missing1, so a path stored by one row
        // cannot affect the other.
        const QString key = QStringLiteral("Software/Velmoria/Missing%1/Settings").arg(withPath);
        if (withPath)
            setPath(QSettings::UserScope, key, m_tools.path());
        RunAddOn(key, QStringLiteral("absent"), QString(), QStringLiteral("https://page"));
        // A missing program is reported at once as a Warning, and its page is opened through the
        // URL hook.
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().icon, QMessageBox::Warning);
        QCOMPARE(m_messages.first().caption, QStringLiteral("Add-ons"));
        QCOMPARE(m_messages.first().text,
                 QStringLiteral("Component not found\r\nPlease download and install it from our "
                                "site."));
        QCOMPARE(m_opened, QStringList{"https://page"});
    }

    // Each failure names what was tried, once: the page no browser opened, the tool that would not
    // start (not executable).
    void failuresNameWhatWasTried()
    {
        // With the opener failing, a single message names the page in place of the generic site
        // wording.
        m_browserWorks = false;
        RunAddOn(QStringLiteral("Software/Velmoria/Nowhere/Settings"), QStringLiteral("absent"),
                 QString(), QStringLiteral("https://page"));
        // One message, not "not found" followed by "no program could open".
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages[0].caption, QStringLiteral("Add-ons"));
        QCOMPARE(m_messages[0].text,
                 QStringLiteral("Component not found\r\nPlease download and install it from "
                                "https://page."));

        m_messages.clear();
        // A plain QFile creates an empty file without the execute bit, so the tool cannot start.
        const QString tool = m_tools.filePath(QStringLiteral("plain"));
        QFile file(tool);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const QString key = QStringLiteral("Software/Velmoria/Plain/Settings");
        setPath(QSettings::UserScope, key, m_tools.path());
        RunAddOn(key, QStringLiteral("plain"), QString(), QStringLiteral("https://x"));
        // The start failure is reported asynchronously with the same text as a failing exit.
        QTRY_COMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().text, QStringLiteral("Failed to run: ") + tool);
    }

    void missingHelpFileIsReported()
    {
        // A missing guide gives one "Help system" message naming the path HelpFile computes, and
        // no URL is opened.
        ShowHelp(QStringLiteral("no-such-guide"));
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().caption, QStringLiteral("Help system"));
        QCOMPARE(m_messages.first().text,
                 QStringLiteral("Help file not found: ") + HelpFile("no-such-guide"));
        QVERIFY(m_opened.isEmpty());
    }

    // A guide that exists but that no program could open is not "not found": the message says
    // so and names the file, so the person can open it by hand.
    void helpNoProgramNamesTheFile()
    {
        m_browserWorks = false;
        // Guides are looked up in a "help" folder beside the executable, so the test creates its
        // file there.
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
        QVERIFY(QDir().mkpath(folder));
        QFile guide(folder + QStringLiteral("/test-unopened.html"));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.close();
        const QString file = HelpFile(QStringLiteral("test-unopened"));
        ShowHelp(QStringLiteral("test-unopened"));
        // The guide is removed before the comparisons, so a failing QCOMPARE, which returns at
        // once, leaves no file behind.
        guide.remove();
        QCOMPARE(m_messages.size(), 1);
        QCOMPARE(m_messages.first().caption, QStringLiteral("Help system"));
        QCOMPARE(m_messages.first().text,
                 QStringLiteral("No program could open the help file %1.\r\nPlease open it by "
                                "hand.")
                     .arg(file));
    }

    // The guide in the interface language when there is one, else the English one.
    void helpFollowsTheInterfaceLanguage()
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
        QVERIFY(QDir().mkpath(folder));
        QFile english(folder + QStringLiteral("/test-lang.html"));
        QVERIFY(english.open(QIODevice::WriteOnly));
        english.close();
        QFile german(folder + QStringLiteral("/test-lang.de.html"));
        QVERIFY(german.open(QIODevice::WriteOnly));
        german.close();
        // German has its own guide while Russian falls back to the English one. The language is
        // set back to English before the files are removed.
        InterfaceLanguage::SetLanguage(QStringLiteral("de"), {});
        const QString inGerman = HelpFile(QStringLiteral("test-lang"));
        InterfaceLanguage::SetLanguage(QStringLiteral("ru"), {});
        const QString inRussian = HelpFile(QStringLiteral("test-lang"));
        InterfaceLanguage::SetLanguage(QStringLiteral("en"), {});
        german.remove();
        english.remove();
        QVERIFY2(inGerman.endsWith(QLatin1String("/help/test-lang.de.html")), qPrintable(inGerman));
        QVERIFY2(inRussian.endsWith(QLatin1String("/help/test-lang.html")), qPrintable(inRussian));
    }

    void helpOpensTheGuideAtAPage()
    {
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/help");
        QVERIFY(QDir().mkpath(folder));
        QFile guide(folder + QStringLiteral("/test-guide.html"));
        QVERIFY(guide.open(QIODevice::WriteOnly));
        guide.close();
        ShowHelp(QStringLiteral("test-guide"), QStringLiteral("editing"));
        guide.remove();
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(m_opened.size(), 1);
        QVERIFY(m_opened.first().startsWith(QLatin1String("file:///")));
        QVERIFY(m_opened.first().endsWith(QLatin1String("/help/test-guide.html#editing")));
    }
};

QTEST_MAIN(tst_AddOns)
#include "tst_AddOns.moc"
