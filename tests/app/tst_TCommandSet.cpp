// The command set: captions, shortcuts, hints, menus, and the enable rules as a function of state.
#include "app/CommandSet.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolBar>

class TestTCommandSet : public QObject {
    Q_OBJECT
private slots:
    void actions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("enabled");
        // clang-format off
        QTest::newRow("open") << "openAction" << "Open" << "Ctrl+O" << "Open" << true;
        // An empty shortcut is the portable text of an action that has no shortcut.
        QTest::newRow("save selected") << "saveselectedAction" << "Save Selected As..."
                                       << "" << "Save Selected As..." << false;
        QTest::newRow("export regions") << "exportregionsAction" << "Export Regions..." << ""
                                        << "Export Regions..." << true;
        // An empty hint means the action has no status tip.
        QTest::newRow("properties") << "propertiesAction" << "File Properties" << "" << "" << true;
        QTest::newRow("exit") << "exitAction" << "Exit" << "Alt+F4" << "" << true;
        // Ctrl++ is the portable text for Ctrl with the plus key.
        QTest::newRow("zoom in") << "zoominAction" << "Zoom In" << "Ctrl++"
                                 << "Zoom In" << true;
        // Undo, Redo, Cut, Paste and Delete start disabled; the enable rules below show what turns
        // each of them on.
        QTest::newRow("undo") << "undoAction" << "Undo" << "Ctrl+Z" << "Undo" << false;
        QTest::newRow("redo") << "redoAction" << "Redo" << "Ctrl+Shift+Z" << "Redo" << false;
        QTest::newRow("cut") << "cutAction" << "Cut" << "Ctrl+X" << "Cut" << false;
        QTest::newRow("paste") << "pasteAction" << "Paste" << "Ctrl+V" << "Paste" << false;
        QTest::newRow("delete") << "deleteAction" << "Delete" << "Del" << "Delete" << false;
        QTest::newRow("select all") << "selectallAction" << "Select All" << "Ctrl+A" << "" << true;
        QTest::newRow("deselect all") << "deselectallAction" << "Deselect All"
                                      << "" << "" << true;
        QTest::newRow("play") << "playAction" << "Play" << "Space" << "Play" << true;
        QTest::newRow("stop") << "stopAction" << "Stop" << "" << "Stop" << true;
        QTest::newRow("amplify up") << "amplifyIAction" << "Amplify (Increase)" << ""
                                    << "Amplify (Increase)" << true;
        // The hint can differ from the caption, as it does here.
        QTest::newRow("add marker") << "addMarkerAction" << "Add Marker" << "M"
                                    << "Add a marker at the cursor, or where playback is" << false;
        QTest::newRow("add region") << "addRegionAction" << "Add Region from Selection" << "Shift+M"
                                    << "Add Region from Selection" << false;
        QTest::newRow("next marker") << "nextMarkerAction" << "Next Marker" << "Ctrl+Right"
                                     << "The cursor to the next marker or region edge" << false;
        QTest::newRow("select to previous marker") << "selectPreviousAction" << "Select to Previous Marker"
                                                   << "Ctrl+Shift+Left" << "Select to Previous Marker" << false;
        QTest::newRow("contents") << "ContentsAction" << "Contents" << "F1" << "Help" << true;
        QTest::newRow("updates") << "AboutAction" << "Check for Updates..." << ""
                                 << "Check Updates..." << true;
        QTest::newRow("about") << "CUpdateAction" << "About" << "" << "" << true;
        // clang-format on
    }
    void actions()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QString, shortcut);
        QFETCH(QString, hint);
        QFETCH(bool, enabled);
        QMainWindow window;
        TCommandSet commands(&window);
        // Actions are looked up by object name, so every name in the table must stay each action's
        // objectName.
        auto *action = commands.findChild<QAction *>(name);
        QVERIFY(action);
        QCOMPARE(action->text(), caption);
        // PortableText makes the comparison independent of the platform's modifier names.
        QCOMPARE(action->shortcut().toString(QKeySequence::PortableText), shortcut);
        QCOMPARE(action->statusTip(), hint);
        // The enabled state straight after construction, before any State change or apply().
        QCOMPARE(action->isEnabled(), enabled);
    }

    void iconsLoad()
    {
        QMainWindow window;
        TCommandSet commands(&window);
        QToolBar bar;
        // Only toolbar actions are checked. Each one that is not a separator must give a 32-pixel
        // pixmap, and a failure names that action's object name.
        commands.buildToolBar(&bar);
        for (QAction *action : bar.actions()) {
            if (!action->isSeparator())
                QVERIFY2(!action->icon().pixmap(32).isNull(), qPrintable(action->objectName()));
        }
    }

    void menusShareTheActions()
    {
        QMainWindow window;
        TCommandSet commands(&window);
        commands.buildMainMenu(window.menuBar());
        const QList<QAction *> menus = window.menuBar()->actions();
        QStringList titles;
        for (QAction *menu : menus)
            titles << menu->text().remove(QLatin1Char('&'));  // mnemonics are checked elsewhere
        // The top-level menus must appear in exactly this order.
        QCOMPARE(titles, (QStringList{"File", "View", "Edit", "Markers", "Operations", "Transport", "Tools", "Help"}));
        QMenu popup;
        commands.buildPopupMenu(&popup);
        // The context menu starts with Cut and ends with Save Selected As.
        QCOMPARE(popup.actions().first(), commands.cutAction);
        QCOMPARE(popup.actions().last(), commands.saveselectedAction);
        // The scale formats are a radio group.
        commands.smplAction->trigger();
        // Triggering smpl checks it, so ms loses its check.
        QVERIFY(!commands.msAction->isChecked());
    }

    // The rules follow the events in turn; each row is the state after a sequence of events.
    void enableRules_data()
    {
        // A space-separated list of the event words that enableRules handles, applied from left to
        // right.
        QTest::addColumn<QString>("events");
        // The expected names in the order of the names list in enableRules.
        QTest::addColumn<QString>("enabled"); // the governed commands that are enabled after
        // When not playing, every row expects these effects to be enabled.
        const QString effects =
            "FadeIn FadeOut Silence Normalization Reverse Invert AmplifyI AmplifyD";
        // Fresh state: only Play, Stop and the effects are enabled.
        QTest::newRow("start-up") << ""
                                  << "Play Stop " + effects;
        QTest::newRow("selection") << "select"
                                   << "SaveSelected Cut Copy Delete Play Stop " + effects;
        QTest::newRow("selection hidden") << "select deselect"
                                          << "Play Stop " + effects;
        QTest::newRow("history") << "undo"
                                 << "Undo Play Stop " + effects;
        QTest::newRow("clipboard") << "clip"
                                   << "Paste Play Stop " + effects;
        // open clears both undo and redo.
        QTest::newRow("open clears history") << "undo redo open"
                                             << "Play Stop " + effects;
        // close clears the selection and the history but keeps Paste, because the clipboard
        // survives.
        QTest::newRow("close") << "select undo redo clip close"
                               << "Paste Play Stop " + effects;
        // While playing, Play and the effects are off, but the commands that work on the selection
        // stay on.
        QTest::newRow("playing") << "select play"
                                 << "SaveSelected Cut Copy Delete Stop";
        // After stop, Stop is off, unlike at start-up where it is on.
        QTest::newRow("stopped") << "play stop"
                                 << "Play " + effects;
    }
    void enableRules()
    {
        QFETCH(QString, events);
        QFETCH(QString, enabled);
        QMainWindow window;
        TCommandSet commands(&window);
        // historyChanged takes both flags at once, so both are tracked. For example "undo redo"
        // ends with both true, because redo passes on the canUndo set by undo.
        bool canUndo = false, canRedo = false;
        // Each word is compared with every case on its own, and words that match none are ignored.
        for (const QString &event : events.split(' ', Qt::SkipEmptyParts)) {
            if (event == "select")
                commands.State.selectionChanged(true);
            if (event == "deselect")
                commands.State.selectionChanged(false);
            if (event == "undo")
                commands.State.historyChanged(canUndo = true, canRedo);
            if (event == "redo")
                commands.State.historyChanged(canUndo, canRedo = true);
            if (event == "clip")
                commands.State.clipboardChanged(true);
            if (event == "open")
                commands.State.fileOpened();
            if (event == "close")
                commands.State.fileClosed();
            if (event == "play")
                commands.State.playbackChanged(true);
            if (event == "stop")
                commands.State.playbackChanged(false);
        }
        // apply() pushes State into the actions; without it isEnabled would still show the state
        // from construction.
        commands.apply();
        // This order must match TCommandId from 0 upward, because the loop casts each index to a
        // TCommandId.
        const QStringList names{"SaveSelected", "Undo",    "Redo",          "Cut",     "Copy",
                                "Paste",        "Delete",  "Play",          "Stop",    "FadeIn",
                                "FadeOut",      "Silence", "Normalization", "Reverse", "Invert",
                                "AmplifyI",     "AmplifyD"};
        QStringList actual;
        for (int i = 0; i < names.size(); ++i) {
            if (commands.action(static_cast<TCommandId>(i))->isEnabled())
                actual << names[i];
        }
        // The names are joined with spaces, so the test compares both which commands are enabled
        // and their order.
        QCOMPARE(actual.join(' '), enabled);
    }

    void spaceFollowsPlayback()
    {
        QMainWindow window;
        TCommandSet commands(&window);
        const QKeySequence space(Qt::Key_Space);
        // Space moves to Stop once playback starts; apply() is needed after each State change.
        commands.State.playbackChanged(true);
        commands.apply();
        QCOMPARE(commands.stopAction->shortcut(), space);
        QVERIFY(commands.playAction->shortcut().isEmpty());
        commands.State.playbackChanged(false);
        commands.apply();
        // When playback stops, Space returns to Play and Stop is left with no shortcut.
        QCOMPARE(commands.playAction->shortcut(), space);
        QVERIFY(commands.stopAction->shortcut().isEmpty());
    }
};

QTEST_MAIN(TestTCommandSet)
#include "tst_TCommandSet.moc"
