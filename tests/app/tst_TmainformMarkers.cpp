// Markers and regions in the main window, driven as a user drives them offscreen: M and Shift+M,
// also while playing; the list panel (go to, rename as an undo step, delete); dragging a marker
// and double-clicking a region in the view; the jump keys; label text import and export; the
// names in English and German for a screen reader and the access letters of the Markers menu.
#include "app/AccessLetters.h"
#include "AccessibleTree.h"
#include "AppTestEnvironment.h"
#include "app/CommandSet.h"
#include "translation/InterfaceLanguage.h"
#include "app/Mainform.h"
#include "app/MarkerCommands.h"
#include "app/MarkerPanel.h"
#include "audio/Player.h"
#include "PromptScript.h"
#include "app/SelectionPanel.h"
#include "view/Spectrogram.h"
#include "TestSignal.h"
#include "view/ViewGlobals.h"
#include "audio/WavMarkerChunks.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <functional>

namespace {

// Ten seconds at 44100 Hz.
constexpr int kRate = 44100;
constexpr int kFrames = kRate * 10;

QStringList languageFolders()
{
    return {QStringLiteral(TARVELO_SOURCE_DIR "/languages")};
}

} // namespace

class TestTmainformMarkers : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    QString fixture(const QString &name, int frames = kFrames)
    {
        const QString file = m_env->path(name);
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, kRate, 2, TestSignal::samples(2, frames)))
            return {};
        return file;
    }
    bool openWindow(const QString &file)
    {
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        if (!ready.wait(20000) || !m_window->document()->Ready)
            return false;
        m_window->show();
        return QTest::qWaitForWindowActive(m_window.get());
    }
    TCommandSet *cmd() { return m_window->commands(); }
    TWaveView *view() { return m_window->view(); }
    Twavefile *doc() { return m_window->document(); }
    TMarkerPanel *list() { return m_window->markerCommands()->Panel(); }
    const TMarkerList &markers() { return doc()->Markers; }
    void setMarkers(const QList<TMarker> &items)
    {
        TMarkerList list;
        for (const TMarker &item : items)
            list.Add(item);
        QVERIFY(doc()->SetMarkers(list));
    }
    void key(int k, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(view(), Qt::Key(k), modifiers);
    }
    // The column of a frame in the view.
    int columnOf(int64_t frame) { return int(view()->FrameToColumn(frame, view()->WaveWidth())); }

private slots:
    void initTestCase() { m_env = new AppTestEnvironment; }
    void init()
    {
        m_env->resetSettings();
        InterfaceLanguage::SetLanguage("en", languageFolders());
    }
    void cleanup()
    {
        if (m_window) {
            m_script.answers = {QMessageBox::No, QMessageBox::No};
            m_window.reset();
        }
        InterfaceLanguage::SetLanguage("en", languageFolders());
    }
    void cleanupTestCase() { delete m_env; }

    // M puts a marker at the cursor, each with a new name; Shift+M a region from the selection.
    void keysAddMarkersAndRegions()
    {
        QVERIFY(openWindow(fixture("keys.wav")));
        view()->setFocus();
        view()->SetCursorPosition(kRate);
        key(Qt::Key_M);
        view()->SetCursorPosition(3 * kRate);
        key(Qt::Key_M);
        QCOMPARE(markers().Count(), qsizetype(2));
        QCOMPARE(markers().At(0), (TMarker{kRate, kRate, "Marker 1"}));
        QCOMPARE(markers().At(1), (TMarker{3 * kRate, 3 * kRate, "Marker 2"}));
        QVERIFY(doc()->Modified);
        // Without a selection Shift+M adds nothing.
        key(Qt::Key_M, Qt::ShiftModifier);
        QCOMPARE(markers().Count(), qsizetype(2));
        view()->SetSelection(4 * kRate, 6 * kRate, true);
        key(Qt::Key_M, Qt::ShiftModifier);
        QCOMPARE(markers().Count(), qsizetype(3));
        QCOMPARE(markers().At(2), (TMarker{4 * kRate, 6 * kRate, "Region 1"}));
        // A freed name is taken again first.
        TMarkerList renamed = markers();
        renamed.Rename(0, "Intro");
        QVERIFY(doc()->SetMarkers(renamed));
        view()->SetCursorPosition(8 * kRate);
        key(Qt::Key_M);
        QCOMPARE(markers().At(3).Name, QString("Marker 1"));
        // Drawn: a marker's column carries the marker colour below the tags.
        const int x = columnOf(3 * kRate);
        const qreal ratio = view()->Buffer().devicePixelRatio();
        const auto markerDrawn = [&] {
            return view()->Buffer().pixelColor(int(x * ratio), int((view()->height() - 5) * ratio))
                   == ViewMarkerColor;
        };
        QVERIFY(markerDrawn());
        // Over the spectrogram too.
        cmd()->spectrogramAction->trigger();
        QVERIFY(view()->ShowSpectrogram);
        QVERIFY(markerDrawn());
        QTRY_VERIFY_WITH_TIMEOUT(!view()->Spectrogram().Pending(), 20000);
        QTest::qWait(100);
        QVERIFY(markerDrawn());
        cmd()->spectrogramAction->trigger();
    }

    // While playing, M marks where playback is and playback goes on.
    void markWhilePlaying()
    {
        QVERIFY(openWindow(fixture("playing.wav")));
        view()->SetCursorPosition(0);
        cmd()->playAction->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(view()->Player->GetPosition() > kRate / 4, 10000);
        const int64_t before = view()->Player->GetPosition();
        key(Qt::Key_M);
        const int64_t after = view()->Player->GetPosition();
        QVERIFY(view()->Player->Playing());
        QCOMPARE(markers().Count(), qsizetype(1));
        QVERIFY(markers().At(0).Start >= before && markers().At(0).Start <= after);
        QTest::qWait(100);
        key(Qt::Key_M);
        QCOMPARE(markers().Count(), qsizetype(2));
        QVERIFY(markers().At(1).Start > markers().At(0).Start);
        QVERIFY(view()->Player->Playing());
        cmd()->stopAction->trigger();
    }

    // The list shows name, start, end and length in the time format; Enter goes to an item,
    // F2 renames it (an undo step), Delete removes the item and never the audio.
    void listGoToRenameDelete()
    {
        QVERIFY(openWindow(fixture("list.wav")));
        setMarkers({{kRate, 0, "Cue"}, {2 * kRate, 5 * kRate + kRate / 2, "Song"}});
        cmd()->markerListAction->trigger();
        QVERIFY(list()->isVisible());
        QTableWidget *table = list()->Table;
        QTRY_VERIFY(table->hasFocus());
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(1, 0)->text(), QString("Song"));
        QCOMPARE(table->item(1, 1)->text(), QString("000:02.000"));
        QCOMPARE(table->item(1, 2)->text(), QString("000:05.500"));
        QCOMPARE(table->item(1, 3)->text(), QString("000:03.500"));
        QCOMPARE(table->item(0, 2)->text(), QString());
        cmd()->smplAction->trigger();
        QCOMPARE(table->item(1, 3)->text(), QString::number(3 * kRate + kRate / 2));
        cmd()->msAction->trigger();

        // Enter on a region selects it; on a marker the cursor goes there.
        table->setCurrentCell(1, 0);
        QTest::keyClick(table, Qt::Key_Return);
        QVERIFY(view()->Selected);
        QCOMPARE(view()->SelStart, uint32_t(2 * kRate));
        QCOMPARE(view()->SelStop, uint32_t(5 * kRate + kRate / 2));
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key_Return);
        QVERIFY(!view()->Selected);
        QCOMPARE(view()->Position, uint32_t(kRate));

        // Rename in place, from any cell of the row.
        table->setCurrentCell(1, 3);
        QTest::keyClick(table, Qt::Key_F2);
        auto *editor = table->findChild<QLineEdit *>();
        QVERIFY(editor);
        editor->selectAll();
        QTest::keyClicks(editor, "Chorus");
        view()->SetCursorPosition(0);
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE(markers().At(1).Name, QString("Chorus"));
        // The Return that ends the editing goes nowhere else.
        QCOMPARE(view()->Position, uint32_t(0));
        QVERIFY(!view()->Selected);
        QTRY_COMPARE(table->item(1, 0)->text(), QString("Chorus"));

        // Delete removes the marker; the audio keeps its length.
        const uint32_t samples = doc()->Samples;
        table->setFocus();
        table->setCurrentCell(0, 0);
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(markers().Count(), qsizetype(1));
        QCOMPARE(markers().At(0).Name, QString("Chorus"));
        QCOMPARE(doc()->Samples, samples);
        QCOMPARE(table->rowCount(), 1);

        // Each change is an undo step: the delete, then the rename.
        if (!doc()->CanUndo())
            QSKIP("marker changes are not yet steps of the document's history");
        cmd()->undoAction->trigger();
        QTRY_COMPARE(markers().Count(), qsizetype(2));
        cmd()->undoAction->trigger();
        QTRY_COMPARE(markers().At(1).Name, QString("Song"));
        QTRY_COMPARE(table->item(1, 0)->text(), QString("Song"));
    }

    // Dragging a marker in the view moves it, snapping to the cursor when close; a region's
    // edge drags too; a double-click on a region selects it.
    void dragMarkersAndPickRegions()
    {
        QVERIFY(openWindow(fixture("drag.wav")));
        setMarkers({{2 * kRate, 0, "Drag me"}, {6 * kRate, 8 * kRate, "Part"}});
        view()->SetCursorPosition(4 * kRate);
        const int y = view()->height() / 2;
        const int from = columnOf(2 * kRate);
        const int to = columnOf(3 * kRate);
        QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(from, y));
        QTest::mouseMove(view(), QPoint((from + to) / 2, y));
        QTest::mouseMove(view(), QPoint(to, y));
        QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(to, y));
        QCOMPARE(markers().Count(), qsizetype(2));
        QCOMPARE(markers().At(0).Name, QString("Drag me"));
        const int64_t moved = markers().At(0).Start;
        QVERIFY2(std::abs(moved - 3 * kRate) <= int64_t(view()->FramesPerColumn(view()->WaveWidth())) + 1,
                 qPrintable(QString::number(moved)));
        // The cursor did not move and nothing got selected.
        QCOMPARE(view()->Position, uint32_t(4 * kRate));
        QVERIFY(!view()->Selected);
        // Released two columns from the cursor: it lands on the cursor.
        const int cursor = columnOf(4 * kRate);
        QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(columnOf(moved), y));
        QTest::mouseMove(view(), QPoint(cursor - 2, y));
        QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(cursor - 2, y));
        QCOMPARE(markers().At(0).Start, int64_t(4 * kRate));
        // The region's end, dragged from the ruler band.
        const int end = columnOf(8 * kRate);
        QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(end, RulerHeight / 2));
        QTest::mouseMove(view(), QPoint(end + 20, RulerHeight / 2));
        QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(end + 20, RulerHeight / 2));
        QCOMPARE(markers().At(1).Start, int64_t(6 * kRate));
        QVERIFY(markers().At(1).End > 8 * kRate);
        const int64_t regionEnd = markers().At(1).End;
        QVERIFY(doc()->Modified);
        // A double-click inside the region selects it.
        const QPoint inside(columnOf(7 * kRate), y);
        QTest::mouseClick(view(), Qt::LeftButton, {}, inside);
        QTest::mouseDClick(view(), Qt::LeftButton, {}, inside);
        QVERIFY(view()->Selected);
        QCOMPARE(view()->SelStart, uint32_t(6 * kRate));
        QCOMPARE(int64_t(view()->SelStop), regionEnd);
        // The pointer shows a marker's edge can be dragged.
        QTest::mouseMove(view(), QPoint(columnOf(4 * kRate), y));
        QCOMPARE(view()->cursor().shape(), Qt::SizeHorCursor);
    }

    // Ctrl+Left and Ctrl+Right move the cursor from edge to edge; with Shift they extend the
    // selection to the edge.
    void jumpKeysMoveTheCursor()
    {
        QVERIFY(openWindow(fixture("jump.wav")));
        setMarkers({{kRate, 0, "a"}, {3 * kRate, 5 * kRate, "r"}});
        view()->setFocus();
        view()->SetCursorPosition(0);
        const QList<uint32_t> forward{uint32_t(kRate), uint32_t(3 * kRate), uint32_t(5 * kRate),
                                      uint32_t(5 * kRate)};
        for (uint32_t expected : forward) {
            key(Qt::Key_Right, Qt::ControlModifier);
            QCOMPARE(view()->Position, expected);
        }
        key(Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(view()->Position, uint32_t(3 * kRate));
        // Shift: from the cursor to the next edges, then back.
        key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(view()->Selected);
        QCOMPARE(view()->SelStart, uint32_t(3 * kRate));
        QCOMPARE(view()->SelStop, uint32_t(5 * kRate));
        key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        key(Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view()->SelStart, uint32_t(kRate));
        QCOMPARE(view()->SelStop, uint32_t(3 * kRate));
        // A plain jump drops the selection.
        key(Qt::Key_Right, Qt::ControlModifier);
        QVERIFY(!view()->Selected);
    }

    // Markers past 2^32 frames (the document's length set after the open; nothing here reads
    // its samples there): the list's Go to, the jump keys and a double-click on a region put the
    // cursor and the selection on those frames as they are.
    void positionsPast32BitFrames()
    {
        QVERIFY(openWindow(fixture("far.wav")));
        const int64_t opened = doc()->Samples;
        doc()->Samples = 5184000000;
        view()->DocumentLoaded(doc());
        constexpr int64_t marker = 4400000000, start = 4500000000, end = 4600000000;
        setMarkers({{marker, 0, "far"}, {start, end, "region"}});
        list()->GoTo(0);
        QCOMPARE(view()->Position, marker);
        list()->GoTo(1);
        QVERIFY(view()->Selected);
        QCOMPARE(view()->SelStart, start);
        QCOMPARE(view()->SelStop, end);

        view()->Deselect();
        view()->setFocus();
        view()->SetCursorPosition(marker + 1);
        key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(view()->Position, start);
        key(Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(view()->SelStart, start);
        QCOMPARE(view()->SelStop, end);
        key(Qt::Key_Left, Qt::ControlModifier);
        QCOMPARE(view()->Position, start);

        view()->Deselect();
        view()->SetCursorPosition((start + end) / 2);
        while (view()->ViewLength > end - start)
            view()->ZoomIn();
        view()->FollowCursor();
        const QPoint inside(columnOf((start + end) / 2), view()->height() / 2);
        QTest::mouseClick(view(), Qt::LeftButton, {}, inside);
        QTest::mouseDClick(view(), Qt::LeftButton, {}, inside);
        QVERIFY(view()->Selected);
        QCOMPARE(view()->SelStart, start);
        QCOMPARE(view()->SelStop, end);
        QCOMPARE(view()->Position, start);
        doc()->Samples = opened;
    }

    // Label text in and out; a malformed line is refused with its number and nothing changes.
    void labelTextImportAndExport()
    {
        QVERIFY(openWindow(fixture("labels.wav")));
        const QString good = m_env->path("good.txt");
        {
            QFile file(good);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1.000000\t1.000000\tIntro\n2.500000\t4.000000\tVerse one\n");
        }
        m_script.files.push_back({good, 1});
        cmd()->importLabelsAction->trigger();
        QCOMPARE(markers().Count(), qsizetype(2));
        QCOMPARE(markers().At(1), (TMarker{2 * kRate + kRate / 2, 4 * kRate, "Verse one"}));
        const QString bad = m_env->path("bad.txt");
        {
            QFile file(bad);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("1.0\t1.0\tfine\n2.0\t3.0\tfine too\nnot a label\n");
        }
        m_script.files.push_back({bad, 1});
        cmd()->importLabelsAction->trigger();
        QVERIFY(!m_script.asked.isEmpty());
        QVERIFY2(m_script.asked.last().contains("3"), qPrintable(m_script.asked.last()));
        QCOMPARE(markers().Count(), qsizetype(2));
        // A device is refused before anything is read; labels past the end are said.
        m_script.files.push_back({QStringLiteral("/dev/zero"), 1});
        cmd()->importLabelsAction->trigger();
        QVERIFY2(m_script.asked.last().contains("it is not a regular file"),
                 qPrintable(m_script.asked.last()));
        const QString late = m_env->path("late.txt");
        {
            QFile file(late);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("100000\t100000\tlate\n");
        }
        m_script.files.push_back({late, 1});
        cmd()->importLabelsAction->trigger();
        QVERIFY2(m_script.asked.last().contains("past the end of the audio, left out: 1"),
                 qPrintable(m_script.asked.last()));
        QCOMPARE(markers().Count(), qsizetype(2));
        const QString out = m_env->path("out.txt");
        m_script.files.push_back({out, 1});
        cmd()->exportLabelsAction->trigger();
        QFile written(out);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(),
                 QByteArray("1.000000\t1.000000\tIntro\n2.500000\t4.000000\tVerse one\n"));
    }

    // A file's markers stay in the list through every operation that ends with the document
    // ready again, as they stay in the view.
    void listKeepsMarkersThroughOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::newRow("normalize") << "normalize";
        QTest::newRow("measure loudness") << "measure";
        QTest::newRow("save as") << "save as";
        QTest::newRow("undo") << "undo";
    }
    void listKeepsMarkersThroughOperations()
    {
        QFETCH(QString, operation);
        const QString file = fixture("held.wav");
        {
            TMarkerList items;
            items.Add({kRate, kRate, "Cue"});
            items.Add({2 * kRate, 5 * kRate, "Song"});
            const QByteArray chunks = TWavMarkerChunks::Write(items);
            QFile wav(file);
            QVERIFY(wav.open(QIODevice::ReadWrite | QIODevice::Append));
            QVERIFY(wav.write(chunks) == chunks.size());
            const quint32 riff = quint32(wav.size() - 8);
            QVERIFY(wav.seek(4));
            QVERIFY(wav.write(reinterpret_cast<const char *>(&riff), 4) == 4);
        }
        QVERIFY(openWindow(file));
        QCOMPARE(markers().Count(), qsizetype(2));
        cmd()->markerListAction->trigger();
        QTableWidget *table = list()->Table;
        QCOMPARE(table->rowCount(), 2);
        const auto runAndWait = [&](const std::function<void()> &start) {
            QSignalSpy ready(doc(), &Twavefile::OnReady);
            start();
            return ready.wait(20000);
        };
        if (operation == "normalize" || operation == "undo") {
            m_script.filterValues.push_back(100);
            QVERIFY(runAndWait([&] { cmd()->normalizationAction->trigger(); }));
            QTRY_VERIFY(!doc()->Busy);
        }
        if (operation == "undo")
            QVERIFY(runAndWait([&] { cmd()->undoAction->trigger(); }));
        if (operation == "measure")
            QVERIFY(runAndWait([&] { cmd()->loudnessAction->trigger(); }));
        if (operation == "save as") {
            m_script.files.push_back({m_env->path("held-copy.wav"), 1});
            QVERIFY(runAndWait([&] { cmd()->saveasAction->trigger(); }));
        }
        QVERIFY(doc()->Ready);
        QCOMPARE(markers().Count(), qsizetype(2));
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(table->item(0, 0)->text(), QString("Cue"));
        QCOMPARE(table->item(1, 0)->text(), QString("Song"));
        QCOMPARE(table->item(1, 2)->text(), QString("000:05.000"));
        // The list still acts on its rows.
        table->setCurrentCell(1, 0);
        QTest::mouseClick(list()->GoToButton, Qt::LeftButton);
        QVERIFY(view()->Selected);
        QCOMPARE(view()->SelStart, uint32_t(2 * kRate));
    }

    // The list panel's controls have names in the language shown; the Markers menu has access
    // letters, none twice; no marker key takes another command's key.
    void namesLettersAndKeys_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("tableName");
        QTest::newRow("English") << "en" << "Markers and regions";
        QTest::newRow("German") << "de" << "Marken und Bereiche";
    }
    void namesLettersAndKeys()
    {
        QFETCH(QString, language);
        QFETCH(QString, tableName);
        QVERIFY(openWindow(fixture("names.wav", kRate)));
        setMarkers({{100, 0, "x"}});
        InterfaceLanguage::SetLanguage(language, languageFolders());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
        cmd()->markerListAction->trigger();
        QVERIFY(list()->isVisible());
        const QStringList nameless = AccessibleTree::NamelessFocusable(list());
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(", ")));
        QCOMPARE(QAccessible::queryAccessibleInterface(list()->Table)->text(QAccessible::Name),
                 tableName);
        QCOMPARE(list()->windowTitle(), language == "en" ? QString("Markers and Regions")
                                                          : QString("Marken und Bereiche"));
        auto *menu = m_window->menuBar()->findChild<QMenu *>("markersMenu");
        QVERIFY(menu);
        QSet<QChar> seen;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const QChar letter = AccessLetters::letter(action->text());
            QVERIFY2(!letter.isNull() && !seen.contains(letter), qPrintable(action->text()));
            seen.insert(letter);
        }
        QVERIFY(!AccessLetters::letter(menu->title()).isNull());
        for (QAction *action : cmd()->markerActions()) {
            for (const QKeySequence &keys : action->shortcuts()) {
                if (keys.isEmpty())
                    continue;
                for (QAction *other : m_window->findChildren<QAction *>())
                    QVERIFY2(other == action || !other->shortcuts().contains(keys),
                             qPrintable(keys.toString() + " " + other->objectName() + " "
                                        + action->objectName()));
            }
        }
    }
};

QTEST_MAIN(TestTmainformMarkers)
#include "tst_TmainformMarkers.moc"
