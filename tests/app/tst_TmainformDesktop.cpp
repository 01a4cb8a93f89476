// The main window on today's desktops, through the real window offscreen: the first window
// fits a 1280x800 screen at 1x, 1.5x and 2x (each scale in a child process of this test, since
// Qt reads the scale and the screen once at start), and at the default 817 pixels every status
// field reads whole, the volume slider's ticks stand out on a dark palette and the docked
// marker list shows its Length column.
#include "AppTestEnvironment.h"
#include "PromptScript.h"
#include "TestSignal.h"
#include "app/CommandSet.h"
#include "app/Mainform.h"
#include "app/MarkerCommands.h"
#include "app/MarkerPanel.h"
#include "app/StatusPanels.h"
#include "app/VolumeSlider.h"
#include "document/WaveFile.h"
#include "translation/InterfaceLanguage.h"
#include "view/ViewGlobals.h"
#include "view/WaveView.h"

#include <QApplication>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

namespace {

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(45, 45, 48));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(24, 24, 26));
    p.setColor(QPalette::Text, QColor(235, 235, 235));
    p.setColor(QPalette::Button, QColor(53, 53, 56));
    p.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    p.setColor(QPalette::Highlight, QColor(61, 174, 233));
    p.setColor(QPalette::Mid, QColor(90, 90, 90));
    return p;
}

QStringList languageFolders()
{
    return {QStringLiteral(TARVELO_SOURCE_DIR "/languages")};
}

// Set in the child process that places one window at one scale and reports it.
const char *const kChildVariable = "TARVELO_PLACEMENT_CHILD";

QString rectText(const QRect &Rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(Rect.x()).arg(Rect.y()).arg(Rect.width()).arg(Rect.height());
}

QRect rectFrom(const QJsonObject &Object, const char *Key)
{
    const QJsonObject r = Object.value(QLatin1String(Key)).toObject();
    return QRect(r["x"].toInt(), r["y"].toInt(), r["w"].toInt(), r["h"].toInt());
}

QJsonObject rectJson(const QRect &Rect)
{
    return QJsonObject{{"x", Rect.x()}, {"y", Rect.y()}, {"w", Rect.width()}, {"h", Rect.height()}};
}

} // namespace

class TestTmainformDesktop : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;

    QString fixture(const QString &name, int frames)
    {
        const QString file = m_env->path(name);
        QFile::remove(file);
        if (!TestSignal::writeWav16(file, 44100, 2, TestSignal::samples(2, frames)))
            return {};
        return file;
    }
    bool openWindow(const QString &file)
    {
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo", file}, m_script.prompts());
        if (file.isEmpty())
            return true;
        QSignalSpy ready(m_window->document(), &Twavefile::OnReady);
        return ready.wait(20000) && m_window->document()->Ready;
    }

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
        QApplication::setPalette(QPalette());
        InterfaceLanguage::SetLanguage("en", languageFolders());
    }
    void cleanupTestCase() { delete m_env; }

    // The first window (no stored size) lies inside the screen's available area with its status
    // bar shown whole, at every scale of a 1280x800 screen.
    void firstWindowFitsTheScreen_data()
    {
        QTest::addColumn<QString>("scale");
        QTest::newRow("1x") << "1";
        QTest::newRow("1.5x") << "1.5";
        QTest::newRow("2x") << "2";
    }
    void firstWindowFitsTheScreen()
    {
        if (qEnvironmentVariableIsSet(kChildVariable))
            QSKIP("the child places its window only");
        QFETCH(QString, scale);
        QTemporaryDir dir;
        QFile config(dir.filePath("screen.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": 1280,
                      "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
        config.close();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildVariable, "1");
        environment.insert("QT_SCALE_FACTOR", scale);
        environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName());
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {"placeFirstWindow"});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray output = child.readAllStandardOutput();
        QCOMPARE(child.exitCode(), 0);
        const int start = output.indexOf("PLACED ");
        QVERIFY2(start >= 0, output.constData());
        const QJsonObject placed =
            QJsonDocument::fromJson(output.mid(start + 7, output.indexOf('\n', start) - start - 7)).object();
        const QRect area = rectFrom(placed, "area");
        const QRect frame = rectFrom(placed, "frame");
        const QRect status = rectFrom(placed, "status");
        const QRect inner = rectFrom(placed, "inner");
        const QString report = rectText(area) + " holds " + rectText(frame) + "; status "
                               + rectText(status) + " in " + rectText(inner);
        // 1280x800 at this scale, in device-independent pixels.
        QCOMPARE(area.width(), qRound(1280 / scale.toDouble()));
        QVERIFY2(area.contains(frame), qPrintable(report));
        QVERIFY2(QRect(QPoint(), inner.size()).contains(status), qPrintable(report));
        QVERIFY2(status.height() >= placed["statusHint"].toInt(), qPrintable(report));
    }
    // At the default width of 817 pixels, light and dark, in English and German: every status
    // field shows its whole text, the volume slider's ticks stand out from the window, and the
    // docked marker list shows its Length column whole, the long name shortened instead.
    void readableAtTheDefaultWidth_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("language");
        QTest::newRow("light English") << false << "en";
        QTest::newRow("dark English") << true << "en";
        QTest::newRow("light German") << false << "de";
        QTest::newRow("dark German") << true << "de";
    }
    void readableAtTheDefaultWidth()
    {
        QFETCH(bool, dark);
        QFETCH(QString, language);
        if (dark)
            QApplication::setPalette(darkPalette());
        InterfaceLanguage::SetLanguage(language, languageFolders());
        QVERIFY(openWindow(fixture("minute.wav", 44100 * 60)));
        // The offscreen screen is 800 pixels wide: the default width is set here.
        m_window->resize(817, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCOMPARE(m_window->width(), 817);
        m_window->view()->SetCursorPosition(44100 * 59 + 441 * 77);
        TMarkerList markers;
        markers.Add({44100, 44100 * 45, QStringLiteral("A region with a rather long name indeed")});
        QVERIFY(m_window->document()->SetMarkers(markers));
        QCoreApplication::processEvents();

        QStringList cut;
        for (QLabel *field : m_window->statusBar()->findChildren<QLabel *>()) {
            if (!field->objectName().startsWith(QLatin1String("panel")) || field->text().isEmpty())
                continue;
            const int needed = field->fontMetrics().horizontalAdvance(field->text())
                               + 2 * field->frameWidth() + 2 * field->margin();
            if (field->contentsRect().width() + 2 * field->frameWidth() < needed
                || field->geometry().right() > m_window->statusBar()->width())
                cut << QStringLiteral("%1 (%2 of %3)").arg(field->text()).arg(field->width()).arg(needed);
        }
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(", ")));
        QVERIFY(m_window->statusPanels()->panel(3).startsWith(language == "de" ? "Dauer" : "Duration"));

        // Rows whose left edge (where the handle never is) stands out from the window: the
        // eleven ticks, thin lines with the window's colour between them.
        auto *volume = qobject_cast<TVolumeSlider *>(m_window->VolumeBar);
        QVERIFY(volume);
        const QImage slider = volume->grab().toImage();
        const QColor window = volume->palette().color(QPalette::Window);
        int tickRows = 0;
        for (int y = 0; y < slider.height(); ++y)
            tickRows += ColorContrast(slider.pixelColor(1, y), window) >= 3.0 ? 1 : 0;
        QVERIFY2(tickRows >= 11 && tickRows <= slider.height() / 3,
                 qPrintable(QStringLiteral("%1 of %2 rows").arg(tickRows).arg(slider.height())));

        m_window->commands()->markerListAction->setChecked(true);
        TMarkerPanel *list = m_window->markerCommands()->Panel();
        QTRY_VERIFY(list->isVisible());
        QCoreApplication::processEvents();
        QTableWidget *table = list->Table;
        QCOMPARE(table->rowCount(), 1);
        const int lengthRight = table->columnViewportPosition(3) + table->columnWidth(3);
        QVERIFY2(lengthRight <= table->viewport()->width(),
                 qPrintable(QStringLiteral("%1 > %2").arg(lengthRight).arg(table->viewport()->width())));
        QVERIFY(table->columnViewportPosition(3) >= 0);
        QVERIFY(table->columnWidth(3) >= table->horizontalHeader()->sectionSizeHint(3));
    }

    // The child's part: shows the first window and prints where it went.
    void placeFirstWindow()
    {
        if (!qEnvironmentVariableIsSet(kChildVariable))
            QSKIP("run by firstWindowFitsTheScreen in a child process");
        QVERIFY(openWindow(QString()));
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QCoreApplication::processEvents();
        QStatusBar *status = m_window->statusBar();
        const QJsonObject placed{
            {"area", rectJson(m_window->screen()->availableGeometry())},
            {"frame", rectJson(m_window->frameGeometry())},
            {"inner", rectJson(m_window->rect())},
            {"status", rectJson(QRect(status->mapTo(m_window.get(), QPoint()), status->size()))},
            {"statusHint", status->sizeHint().height()}};
        printf("PLACED %s\n", QJsonDocument(placed).toJson(QJsonDocument::Compact).constData());
        fflush(stdout);
    }
};

QTEST_MAIN(TestTmainformDesktop)
#include "tst_TmainformDesktop.moc"
