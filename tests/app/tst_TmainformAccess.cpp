// The main window for people who use a screen reader or the keyboard, on any screen and
// palette, driven through the real window offscreen: the accessible tree, the waveform's value,
// the Tab order, access letters in English and German, palette-derived colours, and the
// interaction rules of zoom, following playback, file dialogs and retranslated panels.
#include "app/AccessLetters.h"
#include "AccessibleTree.h"
#include "AppTestEnvironment.h"
#include "app/BottomPanel.h"
#include "app/CommandSet.h"
#include "app/ConvertForm.h"
#include "app/ExportRegionsForm.h"
#include "app/FileCommands.h"
#include "app/FilterForm.h"
#include "app/Icons.h"
#include "translation/InterfaceLanguage.h"
#include "app/LoudnessForm.h"
#include "app/Mainform.h"
#include "app/OggSettingsForm.h"
#include "PromptScript.h"
#include "app/SaveDepthForm.h"
#include "app/SelectionPanel.h"
#include "app/StatusPanels.h"
#include "TestSignal.h"
#include "app/TAboutForm.h"
#include "app/TColorBox.h"
#include "app/TPropertiesForm.h"
#include "app/Tmpegsettings.h"
#include "app/TsettingsForm.h"
#include "view/VUMeter.h"
#include "view/ValueAnnouncer.h"
#include "view/ViewGlobals.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWheelEvent>

namespace {

// Every language switch in these tests reads translations from this one folder. The path is joined
// at compile time from the TARVELO_SOURCE_DIR macro and "/languages".
QStringList languageFolders()
{
    return {QStringLiteral(TARVELO_SOURCE_DIR "/languages")};
}

// Sets only six roles; every other role keeps its QPalette default. Tests apply this palette and
// also build a fresh copy of it as the expected colours, so both sides hold the same values.
QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(24, 24, 26));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Highlight, QColor(61, 174, 233));
    p.setColor(QPalette::Mid, QColor(90, 90, 90));
    return p;
}

// The light counterpart of darkPalette, with the same six roles. Its Window colour is the backdrop
// for the 3:1 outline check in toolIconsReadableOnBothPalettes.
QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(239, 239, 239));
    p.setColor(QPalette::WindowText, QColor(20, 20, 20));
    p.setColor(QPalette::Base, QColor(255, 255, 255));
    p.setColor(QPalette::Text, QColor(10, 10, 10));
    p.setColor(QPalette::Highlight, QColor(48, 140, 198));
    p.setColor(QPalette::Mid, QColor(160, 160, 160));
    return p;
}

// Records the text of every menu entry a menu draws ("Caption\tShortcut" when it shows one).
class MenuItemTexts : public QProxyStyle {
public:
    // The base style is made from the name of the menu's current style, so the menu still paints
    // as before while this proxy watches. The proxy then installs itself on that one menu only.
    explicit MenuItemTexts(QMenu *Menu) : m_menu(Menu)
    {
        setBaseStyle(QStyleFactory::create(Menu->style()->name()));
        Menu->setStyle(this);
    }
    // Passing nullptr hands the menu back to the application style. The destructor dereferences
    // m_menu, so the menu must outlive this object.
    ~MenuItemTexts() override { m_menu->setStyle(nullptr); }
    void drawControl(ControlElement Element, const QStyleOption *Option, QPainter *Painter,
                     const QWidget *Widget) const override
    {
        // Records only CE_MenuItem draws that carry a menu-item option, where Qt joins caption and
        // shortcut with a tab. Drawing is still forwarded, so what appears on screen does not
        // change.
        if (auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(Option);
            item && Element == CE_MenuItem)
            texts << item->text;
        QProxyStyle::drawControl(Element, Option, Painter, Widget);
    }
    // This is mutable because drawControl is const. It only grows, so a menu painted twice lists
    // its entries twice; callers use contains(), which ignores repeats.
    mutable QStringList texts;

private:
    QMenu *m_menu;
};

} // namespace

class TestTmainformAccess : public QObject {
    Q_OBJECT
private:
    // Created once in initTestCase and deleted in cleanupTestCase, so every test shares the same
    // environment and its path() folder.
    AppTestEnvironment *m_env = nullptr;
    // openWindow replaces this before each window, so recorded folders and proposed names never
    // carry over. cleanup queues answers here before the window is destroyed.
    PromptScript m_script;
    // Held by unique_ptr so cleanup can destroy the window between tests with reset().
    std::unique_ptr<Tmainform> m_window;

    // Any earlier file of that name is removed first, so each test writes fresh stereo 16-bit
    // samples at 44.1 kHz. The default of 44100 * 90 frames is 90 seconds. On a failed write it
    // returns an empty string.
    QString fixture(const QString &name, int frames = 44100 * 90)
    {
        const QString file = m_env->path(name);
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, 44100, 2, TestSignal::samples(2, frames)))
            return {};
        return file;
    }
    // The command line is the program name plus the file. With no file the window is returned at
    // once. Otherwise the method waits up to 20 s for OnReady and also requires the document's
    // Ready flag.
    bool openWindow(const QString &file)
    {
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        if (file.isEmpty())
            return true;
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }
    TWaveView *view() { return m_window->view(); }
    TCommandSet *cmd() { return m_window->commands(); }
    TSelectionPanel *panel() { return m_window->selectionPanel(); }
    // Reads the Value text of the waveform's accessible interface. Returns an empty string if no
    // interface exists.
    QString valueText()
    {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(view());
        return face ? face->text(QAccessible::Value) : QString();
    }
    // "menu title: entries" of every menu (bar, its menus and submenus, the pop-up) whose
    // entries share an access letter or lack one.
    QStringList letterFaults()
    {
        QStringList faults;
        // A std::function rather than a plain lambda lets the lambda call itself for submenus.
        // Each submenu is reported under its parent entry's text.
        std::function<void(const QString &, const QList<QAction *> &)> check =
            [&](const QString &title, const QList<QAction *> &actions) {
                // A fresh set for each menu, so two different menus may use the same letter.
                QSet<QChar> seen;
                for (QAction *action : actions) {
                    if (action->isSeparator() || action->text().isEmpty())
                        continue;
                    // A null letter means the entry has no access letter at all. It is reported
                    // even when it is the first entry of its menu.
                    const QChar letter = AccessLetters::letter(action->text());
                    if (letter.isNull() || seen.contains(letter))
                        faults << title + ": " + action->text();
                    // Inserted even after a fault, so a third entry with the same letter is
                    // reported too.
                    seen.insert(letter);
                    if (action->menu())
                        check(action->text(), action->menu()->actions());
                }
            };
        // Menu-bar titles are checked first. Recursion then reaches each bar menu and its
        // submenus.
        check("menu bar", m_window->menuBar()->actions());
        for (QMenu *menu : m_window->findChildren<QMenu *>()) {
            // Bar menus have the menu bar among their menu action's associated objects and are
            // skipped here, since the recursion already covered them. Pop-ups and any other menus
            // owned by the window are checked here. A menu without a title is reported as
            // "pop-up".
            if (!menu->menuAction()->associatedObjects().contains(m_window->menuBar()))
                check(menu->title().isEmpty() ? "pop-up" : menu->title(), menu->actions());
        }
        return faults;
    }

private slots:
    // Created once for the whole run; each test gets fresh settings from init instead.
    void initTestCase()
    {
        m_env = new AppTestEnvironment;
    }
    void init()
    {
        // Settings and language are reset before every test, so an option or language changed by
        // an earlier test cannot leak in.
        m_env->resetSettings();
        InterfaceLanguage::SetLanguage("en", languageFolders());
    }
    void cleanup()
    {
        if (m_window) {
            // Two No answers are queued for any prompt that may come while the window is
            // destroyed. Then the palette goes back to the default and the language back to
            // English.
            m_script.answers = {QMessageBox::No, QMessageBox::No};
            m_window.reset();
        }
        QApplication::setPalette(QPalette());
        InterfaceLanguage::SetLanguage("en", languageFolders());
    }
    void cleanupTestCase()
    {
        delete m_env;
    }

    // Every control a person can reach has a name in the language shown, in English and German.
    void everyFocusableWidgetHasAName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("volumeName");
        QTest::addColumn<QString>("toolBarName");
        QTest::newRow("English") << "en" << "Volume" << "Tool bar";
        QTest::newRow("German") << "de" << "Lautstärke" << "Werkzeugleiste";
    }
    // The language is switched after the window is built, so names must follow a change at run
    // time, not only the language at construction.
    void everyFocusableWidgetHasAName()
    {
        QFETCH(QString, language);
        QFETCH(QString, volumeName);
        QFETCH(QString, toolBarName);
        // 44100 frames gives a one-second file, enough to fill the window.
        QVERIFY(openWindow(fixture("names.wav", 44100)));
        InterfaceLanguage::SetLanguage(language, languageFolders());
        m_window->show();
        // Waits for exposure so the accessible tree reflects widgets that are actually shown.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        const QStringList nameless = AccessibleTree::NamelessFocusable(m_window.get());
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
        QCOMPARE(QAccessible::queryAccessibleInterface(m_window->VolumeBar)->text(QAccessible::Name),
                 volumeName);
        // Both buttons read "Pick"; their names tell them apart.
        const QString begin = QAccessible::queryAccessibleInterface(panel()->PickStartMS)->text(QAccessible::Name);
        const QString end = QAccessible::queryAccessibleInterface(panel()->PickStopMS)->text(QAccessible::Name);
        QVERIFY(begin != end);
        QAccessibleInterface *wave = QAccessible::queryAccessibleInterface(view());
        // The waveform is exposed as a slider whose name carries the file name, with a description
        // alongside.
        QCOMPARE(wave->role(), QAccessible::Slider);
        QVERIFY(wave->text(QAccessible::Name).contains("names.wav"));
        QVERIFY(!wave->text(QAccessible::Description).isEmpty());
        // The VU meter must report a value and the progress-bar role, not just a name.
        QVERIFY(!QAccessible::queryAccessibleInterface(m_window->VUMeter1)->text(QAccessible::Value).isEmpty());
        QCOMPARE(QAccessible::queryAccessibleInterface(m_window->VUMeter1)->role(), QAccessible::ProgressBar);
        // Takes the first QToolBar found under the window.
        QToolBar *toolBar = m_window->findChild<QToolBar *>();
        QVERIFY(toolBar);
        QCOMPARE(QAccessible::queryAccessibleInterface(toolBar)->text(QAccessible::Name), toolBarName);
    }

    // A screen reader hears the status bar's fields and the large time display by their
    // values, not only their names; no name carries padding blanks (closed menus included),
    // and no button of the tool bar, the ">>" of a narrow window too, is nameless.
    void screenReaderHearsValuesAndPlainNames()
    {
        QVERIFY(openWindow(fixture("values.wav", 44100)));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Frame 22050 is half a second in, so the status fields have something to show.
        view()->SetCursorPosition(22050);
        int filled = 0;
        for (int i = 0; i < 4; ++i) {
            // The four fields are looked up by object names panel0 to panel3.
            auto *field = m_window->statusBar()->findChild<QLabel *>(QStringLiteral("panel%1").arg(i));
            QVERIFY(field);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(field);
            QCOMPARE(face->text(QAccessible::Value), field->text());
            QCOMPARE(face->text(QAccessible::Description), field->text());
            // The name must be set and differ from the shown text, so a reader hears a label and
            // then the value.
            QVERIFY(!face->text(QAccessible::Name).isEmpty());
            QVERIFY(face->text(QAccessible::Name) != field->text());
            filled += field->text().isEmpty() ? 0 : 1;
        }
        // At least two of the four fields must be non-empty, or the comparisons above would only
        // prove that empty equals empty.
        QVERIFY(filled >= 2);
        QAccessibleInterface *time = QAccessible::queryAccessibleInterface(m_window->timedisplay);
        QCOMPARE(time->text(QAccessible::Name), QString("Cursor position"));
        QVERIFY(!m_window->timedisplay->text().isEmpty());
        QCOMPARE(time->text(QAccessible::Value), m_window->timedisplay->text());

        QStringList padded = AccessibleTree::PaddedNames(m_window.get());
        // Each menu is walked by itself, in addition to the window's own tree.
        for (QMenu *menu : m_window->findChildren<QMenu *>())
            padded << AccessibleTree::PaddedNames(menu);
        QVERIFY2(padded.isEmpty(), qPrintable(padded.join(", ")));
        const QStringList nameless = AccessibleTree::NamelessButtons(m_window->findChild<QToolBar *>());
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
    }

    // Every field of every dialog a person can reach with Tab has a name, in both languages,
    // on every page (tabs and stacked pages included, shown or not).
    void everyDialogFieldHasAName_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("English") << "en";
        QTest::newRow("German") << "de";
    }
    // The language is switched before the dialogs below are built, so they are created already in
    // that language.
    void everyDialogFieldHasAName()
    {
        QFETCH(QString, language);
        QVERIFY(openWindow(fixture("dialogs.wav", 44100)));
        InterfaceLanguage::SetLanguage(language, languageFolders());
        // These dialogs are locals parented to the window. They go out of scope at the end of the
        // test, before cleanup resets their parent.
        TConvertForm rate(TConvertForm::Kind::Rate, 44100, 2, m_window.get());
        TConvertForm channels(TConvertForm::Kind::Channels, 44100, 2, m_window.get());
        TLoudnessForm loudness(m_window->document(), m_window.get());
        TColorBox color(0x00ff00, m_window.get());
        TExportRegionsForm exportRegions(QDir::tempPath(), 2, 2, m_window.get());
        TSaveDepthForm depth({TSampleDepth::Int16, TSampleDepth::Int24, TSampleDepth::Float32},
                             TSampleDepth::Int24, true, m_window.get());
        const QList<QWidget *> dialogs = {m_window->filterform(),  m_window->mpegsettings(),
                                          m_window->oggSettings(),
                                          m_window->PropertiesForm(), m_window->settingsForm(),
                                          m_window->AboutForm(),   &rate, &channels, &loudness,
                                          &color, &exportRegions, &depth};
        QStringList nameless;
        for (QWidget *dialog : dialogs) {
            // findChildren is recursive, so fields on hidden tab pages and stacked pages are
            // included.
            for (QWidget *field : dialog->findChildren<QWidget *>()) {
                // Qt's own inner parts (a spin box's line edit, a tab bar's scroll buttons, a
                // combo box's pop-up list) speak through the control they belong to.
                bool inner = field->objectName().startsWith("qt_") || field->focusProxy();
                // Walks up to the dialog. Any combo-box ancestor marks the field as part of that
                // combo box.
                for (QWidget *up = field->parentWidget(); up && up != dialog; up = up->parentWidget())
                    inner = inner || qobject_cast<QComboBox *>(up);
                // Tests the TabFocus bit, so both TabFocus and StrongFocus widgets count as
                // reachable.
                if (!(field->focusPolicy() & Qt::TabFocus) || inner)
                    continue;
                QAccessibleInterface *face = QAccessible::queryAccessibleInterface(field);
                // A missing interface and a name of blanks both count as nameless. Each entry
                // names the dialog's class, the field's class and its object name.
                if (!face || face->text(QAccessible::Name).trimmed().isEmpty())
                    nameless << QString("%1: %2 %3").arg(dialog->metaObject()->className(),
                                                         field->metaObject()->className(),
                                                         field->objectName());
            }
        }
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join("\n")));
    }

    // The tool icons' outlines stand out from the window on a light and on a dark palette: the
    // pixels drawn in the outline colour on the light palette keep a contrast of at least 3:1
    // against the window on both.
    void toolIconsReadableOnBothPalettes_data()
    {
        QTest::addColumn<QString>("name");
        // One row per icon, eighteen in all.
        for (const char *name : {"open", "save", "cut", "copy", "paste", "delete", "undo", "redo",
                                 "zoomin", "fadein", "normalize", "reverse", "invert", "settings",
                                 "properties", "help", "silence", "pause"})
            QTest::newRow(name) << QString(name);
    }
    void toolIconsReadableOnBothPalettes()
    {
        QFETCH(QString, name);
        const QSize size(32, 32);
        // The application palette is set before each icon is requested, so each pixmap is made
        // under that palette.
        QApplication::setPalette(lightPalette());
        const QImage light = TIcons::icon(name).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QApplication::setPalette(darkPalette());
        const QImage dark = TIcons::icon(name).pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        // A pixel counts as outline when it is fully opaque and each channel is within 12 of this
        // colour. Matches are found on the light image only, and the same coordinates are then
        // read in the dark image.
        const QColor outline(0x2f, 0x42, 0x56);
        int outlinePixels = 0;
        // The starting value is above any ratio the checks need, so the first matching pixel sets
        // the running minimum.
        double worstLight = 100, worstDark = 100;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QColor l = light.pixelColor(x, y);
                if (l.alpha() < 255 || std::abs(l.red() - outline.red()) > 12
                    || std::abs(l.green() - outline.green()) > 12 || std::abs(l.blue() - outline.blue()) > 12)
                    continue;
                ++outlinePixels;
                worstLight = std::min(worstLight, ColorContrast(l, lightPalette().color(QPalette::Window)));
                worstDark = std::min(worstDark, ColorContrast(dark.pixelColor(x, y), darkPalette().color(QPalette::Window)));
            }
        // More than ten matching pixels are required, so an icon without this outline cannot pass
        // by having nothing to measure.
        QVERIFY(outlinePixels > 10);
        QVERIFY2(worstLight >= 3.0, qPrintable(QString::number(worstLight)));
        QVERIFY2(worstDark >= 3.0, qPrintable(QString::number(worstDark)));
    }

    // Keys move the cursor and the selection; the value says where they are, in words.
    void waveformValueFollowsKeys()
    {
        QVERIFY(openWindow(fixture("value.wav")));
        // Triggered first; every expected text below is then given in minutes and seconds.
        cmd()->smplAction->trigger();
        QCOMPARE(valueText(), QString("Cursor 0 s; no selection"));
        // 44100 * 60 is frame 2,646,000, exactly 60 s, read as "1 min 00 s".
        view()->SetCursorPosition(44100 * 60);
        QCOMPARE(valueText(), QString("Cursor 1 min 00 s; no selection"));
        // The selection fields take frame numbers: 60 s to 70 s here.
        panel()->selstart->setText(QString::number(44100 * 60));
        panel()->selstop->setText(QString::number(44100 * 70));
        // Unchecked first so the click below always turns the selection on, whatever state it
        // started in.
        panel()->sel->setChecked(false);
        QTest::mouseClick(panel()->sel, Qt::LeftButton);
        // 44100 * 62 + 22050 is 62.5 s, so the cursor reads "1 min 02.5 s" and the selection 10 s
        // long.
        view()->SetCursorPosition(44100 * 62 + 22050);
        QCOMPARE(valueText(), QString("Cursor 1 min 02.5 s; selection 1 min 00 s to 1 min 10 s, 10 s"));
        view()->setFocus();
        // The spy is created before the keys are pressed, so both announcements are counted.
        QSignalSpy announced(view()->Announcer(), &TValueAnnouncer::Announced);
        // Home goes to frame 0 and the selection reads as none afterwards.
        QTest::keyClick(view(), Qt::Key_Home);
        QCOMPARE(valueText(), QString("Cursor 0 s; no selection"));
        // Shift+End selects from 0 to the end of the 90-second file, "1 min 30 s".
        QTest::keyClick(view(), Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(valueText(), QString("Cursor 1 min 30 s; selection 0 s to 1 min 30 s, 1 min 30 s"));
        // Stopped: each key is announced at once.
        QVERIFY(announced.count() >= 2);
        QVERIFY(!view()->Announcer()->Pending());
        // German words and numbers.
        InterfaceLanguage::SetLanguage("de", languageFolders());
        // Delivers the posted LanguageChange events at once, so widgets retranslate before the
        // value is read.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        view()->SetCursorPosition(44100 * 62 + 22050);
        // German uses a decimal comma ("02,5") and the words "Auswahl" and "bis". The Shift+End
        // selection is still in place.
        QCOMPARE(valueText(), QString("Cursor 1 min 02,5 s; Auswahl 0 s bis 1 min 30 s, 1 min 30 s"));
    }

    // Tab: Begin, Pick, End, Pick, Selected, Volume, waveform; the waveform shows its focus.
    void tabOrderAndFocusFrame()
    {
        QVERIFY(openWindow(fixture("tab.wav", 44100)));
        m_window->show();
        // An active window is needed before keyboard focus can be set and moved.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        panel()->selstart->setFocus();
        // QTRY because focus may only arrive after events are processed.
        QTRY_VERIFY(panel()->selstart->hasFocus());
        const QList<QWidget *> expected{panel()->PickStartMS, panel()->selstop, panel()->PickStopMS,
                                        panel()->sel, m_window->VolumeBar, view()};
        for (QWidget *next : expected) {
            // Each Tab goes to whichever widget has focus now, so every step starts from the
            // previous step's result.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // The focus frame is drawn on screen in the highlight colour, never into the picture.
        const QImage shown = view()->grab().toImage();
        const QColor highlight = view()->palette().color(QPalette::Highlight);
        QCOMPARE(shown.pixelColor(shown.width() / 2, 1), highlight);
        QVERIFY(view()->Buffer().pixelColor(view()->width() / 2, 1) != highlight);
    }

    // Every menu's entries have access letters, none twice in a menu, in English and German.
    void accessLettersUniquePerMenu_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("fileTitle");
        QTest::newRow("English") << "en" << "&File";
        QTest::newRow("German") << "de" << "&Datei";
    }
    void accessLettersUniquePerMenu()
    {
        QFETCH(QString, language);
        QFETCH(QString, fileTitle);
        // No file is needed to check the menus' texts.
        QVERIFY(openWindow(QString()));
        InterfaceLanguage::SetLanguage(language, languageFolders());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // The first bar entry, with its "&" marker, confirms the translation was applied before
        // the letters are checked.
        QCOMPARE(m_window->menuBar()->actions().first()->text(), fileTitle);
        const QStringList faults = letterFaults();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));
    }

    // Every menu lists the shortcuts of its entries as it draws them, in English, in German
    // (Qt's own key names: "Strg+Links") and in English again after German.
    void menusShowTheirShortcuts_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QString>("previousMarker");
        QTest::newRow("English") << "en" << QStringList{} << "Ctrl+Left";
        QTest::newRow("German") << "en" << QStringList{"de"} << "Strg+Links";
        QTest::newRow("German from the start") << "de" << QStringList{} << "Strg+Links";
        QTest::newRow("back to English") << "de" << QStringList{"en"} << "Ctrl+Left";
    }
    void menusShowTheirShortcuts()
    {
        QFETCH(QString, first);
        QFETCH(QStringList, languages);
        QFETCH(QString, previousMarker);
        // Set before the window exists, so "from the start" rows build the window in that
        // language. The later switches happen afterwards.
        InterfaceLanguage::SetLanguage(first, languageFolders());
        QVERIFY(openWindow(fixture("keys.wav", 44100)));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        for (const QString &language : languages) {
            InterfaceLanguage::SetLanguage(language, languageFolders());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        }
        // NativeText uses Qt's translated key names, so the German rows expect "Strg+Links".
        QCOMPARE(cmd()->previousMarkerAction->shortcut().toString(QKeySequence::NativeText), previousMarker);
        QStringList missing;
        int shown = 0;
        for (QAction *top : m_window->menuBar()->actions()) {
            QMenu *menu = top->menu();
            if (!menu)
                continue;
            // Installed for this menu only. It is destroyed at the end of each iteration, after
            // the menu is hidden, which gives the menu back its style.
            MenuItemTexts drawn(menu);
            // Making the title active opens its menu; QTRY then waits until the menu is visible.
            m_window->menuBar()->setActiveAction(top);
            QTRY_VERIFY(menu->isVisible());
            // grab() forces a paint, so drawControl records every entry the menu draws.
            menu->grab();
            for (QAction *action : menu->actions()) {
                if (action->shortcut().isEmpty())
                    continue;
                // The expected text is the caption, a tab, then the shortcut in native text,
                // matching how Qt joins them in the menu-item option.
                const QString expected = action->text() + QLatin1Char('\t')
                                         + action->shortcut().toString(QKeySequence::NativeText);
                if (drawn.texts.contains(expected))
                    ++shown;
                else
                    missing << expected;
            }
            // Hidden before the next title is opened, so only one menu is open at a time.
            menu->hide();
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));
        // At least twenty shortcuts must be found, so the test cannot pass on menus that show
        // none.
        QVERIFY(shown >= 20);
    }

    // The running operation's Cancel is reached by Tab and by Esc.
    void cancelIsReachableFromTheKeyboard()
    {
        QVERIFY(openWindow(fixture("cancel.wav", 44100)));
        // Checks the TabFocus bit, so the button is in the Tab chain.
        QVERIFY(m_window->CancelButton->focusPolicy() & Qt::TabFocus);
        QVERIFY(!QAccessible::queryAccessibleInterface(m_window->CancelButton)
                     ->text(QAccessible::Description).isEmpty());
        // One copy of the list: begin() and end() of two temporaries point into two arrays.
        const QList<QAction *> actions = m_window->actions();
        // Esc must be bound to an action on the window itself, not on a child control.
        QVERIFY(std::any_of(actions.begin(), actions.end(), [](QAction *a) {
            return a->shortcut() == QKeySequence(Qt::Key_Escape);
        }));
    }

    // By default the picture takes the palette's colours: dark on a dark system, light on a
    // light one, with readable contrast; the user's own colours when the option is off.
    void colorsFollowThePalette_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << true;
        QTest::newRow("light") << false;
    }
    void colorsFollowThePalette()
    {
        QFETCH(bool, dark);
        const QPalette palette = dark ? darkPalette() : lightPalette();
        // The palette is set before the window is opened, so the window picks up its colours as it
        // is built.
        QApplication::setPalette(palette);
        QVERIFY(openWindow(fixture("colors.wav", 44100)));
        const QImage &picture = view()->Buffer();
        // The middle of the wave area, three rows below the ruler, must show the palette's Base
        // colour.
        const QColor back = picture.pixelColor(view()->WaveWidth() / 2, RulerHeight + 3);
        QCOMPARE(back, palette.color(QPalette::Base));
        // A pixel three in from the top-right corner must match the palette's Window colour.
        QCOMPARE(picture.pixelColor(view()->width() - 3, 3), palette.color(QPalette::Window));
        // These need 3:1 for wave and cursor against the background, and 4.5:1 for text against
        // the scale.
        QVERIFY(ColorContrast(ViewWaveColor, ViewBackColor) >= 3.0);
        QVERIFY(ColorContrast(ViewCursorColor, ViewBackColor) >= 3.0);
        QVERIFY(ColorContrast(ViewTextColor, ViewScaleColor) >= 4.5);
        QCOMPARE(m_window->VUMeter1->BackColor(), palette.color(QPalette::Base));
        // The user's own choice overrides.
        TsettingsForm *form = m_window->settingsForm();
        // Unchecking enables the colour field and repaints the buffer at once with the stored
        // colour 30,30,30, the same for both palette rows.
        form->CheckBoxSystemColors->setChecked(false);
        QVERIFY(form->backColor->isEnabled());
        QCOMPARE(view()->Buffer().pixelColor(view()->WaveWidth() / 2, RulerHeight + 3), QColor(30, 30, 30));
        QVERIFY(!m_window->Settings.followsystem);
    }

    // Following playback turns pages at the zoom the user set, also on the last page.
    void followingKeepsTheZoom()
    {
        QVERIFY(openWindow(fixture("follow.wav")));
        // Four zoom steps; the view length reached after them is the one that must survive paging.
        for (int i = 0; i < 4; ++i)
            cmd()->zoominAction->trigger();
        const uint32_t length = view()->ViewLength;
        const uint32_t samples = m_window->document()->Samples;
        // Two positions are tried: a third of a view before the end, and the end itself. With
        // 44100 * 90 = 3,969,000 frames, both must leave the length unchanged and end the view at
        // frame 3,969,000.
        for (uint32_t position : {samples - length / 3, samples}) {
            view()->Position = position;
            view()->FollowCursor();
            QCOMPARE(view()->ViewLength, length);
            QCOMPARE(view()->ViewEnd, samples);
        }
    }

    // The wheel zooms about the pointer: the frame under it stays under it.
    void wheelZoomsAboutThePointer()
    {
        QVERIFY(openWindow(fixture("wheel.wav")));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // A quarter of the way across the wave area. before is the frame under that column.
        const int x = view()->WaveWidth() / 4;
        const int64_t before = view()->ColumnToFrame(x, view()->WaveWidth());
        // The event goes to the window, so the point is mapped into window coordinates.
        const QPointF at = view()->mapTo(m_window.get(), QPointF(x, 100));
        // Two events of one notch each (+120): one without a modifier, one with Ctrl.
        for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            QWheelEvent event(at, m_window->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                              modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(m_window.get(), &event);
        }
        // The view must be shorter than the file, proving that a zoom in happened.
        QVERIFY(view()->ViewLength < m_window->document()->Samples);
        const int64_t after = view()->ColumnToFrame(x, view()->WaveWidth());
        // The frame under the pointer may move by at most one column's worth of frames plus one.
        QVERIFY2(std::abs(after - before) <= int64_t(view()->FramesPerColumn(view()->WaveWidth())) + 1,
                 qPrintable(QString("%1 -> %2").arg(before).arg(after)));
    }

    // Over a selection edge the pointer shows that the edge can be dragged.
    void pointerShowsSelectionEdges()
    {
        QVERIFY(openWindow(fixture("edges.wav")));
        cmd()->smplAction->trigger();
        // Selects 30 s to 60 s.
        view()->SetSelection(44100 * 30, 44100 * 60, true);
        int x1 = 0, x2 = 0;
        // Fails unless the view reports both edge columns.
        QVERIFY(view()->SelectionColumns(view()->WaveWidth(), x1, x2));
        // Sends a button-less move in the view's own coordinates and returns the cursor shape that
        // results.
        const auto shapeAt = [this](int x) {
            QMouseEvent move(QEvent::MouseMove, QPointF(x, 100), view()->mapToGlobal(QPointF(x, 100)),
                             Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(view(), &move);
            return view()->cursor().shape();
        };
        QCOMPARE(shapeAt(x1), Qt::SizeHorCursor);
        // The end edge is tested one column past x2.
        QCOMPARE(shapeAt(x2 + 1), Qt::SizeHorCursor);
        QCOMPARE(shapeAt((x1 + x2) / 2), Qt::ArrowCursor);
        // Twenty columns left of the start lies outside the selection, so the arrow is expected.
        QCOMPARE(shapeAt(x1 - 20), Qt::ArrowCursor);
    }

    // Open starts in the document's folder; Save As shows the type of the proposed name.
    void fileDialogsStartWhereTheFileIs()
    {
        QVERIFY(QDir().mkpath(m_env->path("songs")));
        // Only a name; no file is written at this path.
        const QString mp3Name = m_env->path("songs/tagged.mp3");
        const QString wav = fixture("songs/tagged.wav", 44100);
        QVERIFY(openWindow(wav));
        cmd()->openAction->trigger();
        // Opening a file must start in the folder holding the current file.
        QCOMPARE(m_script.folders.last(), QFileInfo(wav).absolutePath());
        // The source name is set to an MP3 path, so Save As proposes it.
        m_window->document()->SourceName = mp3Name;
        cmd()->saveasAction->trigger();
        QCOMPARE(m_script.proposed.last(), mp3Name);
        // Type index 2 and the ".mp3" default extension must follow from that name.
        QCOMPARE(m_script.proposedTypes.last(), 2);
        QCOMPARE(m_window->fileCommands()->SaveDialogDefaultExt, QString(".mp3"));
    }

    // Numbers are grouped as the interface language does it; the About box names the formats.
    void numbersAndFormatsInTheLanguageShown_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("count");
        QTest::newRow("English") << "en" << "3,528,000";
        QTest::newRow("German") << "de" << "3.528.000";
    }
    void numbersAndFormatsInTheLanguageShown()
    {
        QFETCH(QString, language);
        QFETCH(QString, count);
        InterfaceLanguage::SetLanguage(language, languageFolders());
        // The static formatter is checked before any window exists, with the language already set.
        QCOMPARE(TPropertiesForm::FormatCount(3528000), count);
        // No file is needed to read the About text.
        QVERIFY(openWindow(QString()));
        const QString about = m_window->AboutForm()->descriptionLabel->text();
        for (const char *format : {"WAV", "MP3", "FLAC", "AIFF"})
            QVERIFY2(about.contains(format), qPrintable(about));
    }

    // Back to English, every status panel is English at once.
    void panelsFollowTheLanguageBack()
    {
        QVERIFY(openWindow(fixture("panels.wav", 44100)));
        InterfaceLanguage::SetLanguage("de", languageFolders());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // The German channel abbreviation "Kan." confirms that the panel was retranslated.
        QVERIFY(m_window->statusPanels()->panel(0).contains("Kan."));
        InterfaceLanguage::SetLanguage("en", languageFolders());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        // The exact English text for the 44.1 kHz stereo fixture, right after switching back, with
        // no other update in between.
        QCOMPARE(m_window->statusPanels()->panel(0), QString("Format: 44100 Hz, 2 Ch."));
    }
};

// Creates the QApplication and runs the slots above in order, calling init and cleanup around each
// test.
QTEST_MAIN(TestTmainformAccess)
#include "tst_TmainformAccess.moc"
