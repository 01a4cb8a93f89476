// The main window while a file opens: the view draws each decoded stretch of every decoding part
// at once over the file's whole length, the rest hatched; ruler, zoom and selection work;
// nothing edits or plays the document until it is ready; Cancel leaves nothing. Every part of
// the decode is held after a quarter of its range, so "half-way" is a state the test holds, not
// a moment it hopes to catch.
#include "AppTestEnvironment.h"
#include "AudioFixtures.h"
#include "app/CommandSet.h"
#include "document/HistoryDeleter.h"
#include "app/Mainform.h"
#include "audio/OpeningPeaks.h"
#include "audio/ParallelDecode.h"
#include "PromptScript.h"
#include "app/SelectionPanel.h"
#include "TestSignal.h"
#include "view/ViewGlobals.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QAction>
#include <QCheckBox>
#include <QDirIterator>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <condition_variable>
#include <map>
#include <mutex>

namespace {
constexpr int kRate = 44100;
constexpr int kChannels = 2;
// A minute of the test signal as an MP3: decoded on every core, one part per core.
constexpr int kFrames = 60 * kRate;

// Holds every decoding part once it has published a quarter of its range, until released or
// the open is cancelled.
class PartGate {
public:
    explicit PartGate(int Parts) : m_quota(kFrames / IndexBlockFrames / (4 * std::max(Parts, 1)))
    {
        TOpeningPeaks::AfterPublish = [this](int Part, int64_t Block) { passed(Part, Block); };
    }
    ~PartGate()
    {
        release();
        TOpeningPeaks::AfterPublish = nullptr;
    }
    void release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_cv.notify_all();
    }
    void watchCancel(const std::atomic<bool> *Cancel) { m_cancel = Cancel; }
    // Parts held so far.
    int held()
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }

private:
    void passed(int Part, int64_t Block)
    {
        std::unique_lock lock(m_mutex);
        const int64_t first = m_first.try_emplace(Part, Block).first->second;
        if (Block - first + 1 != m_quota)
            return;
        ++m_held;
        while (!m_released && !(m_cancel && m_cancel->load()))
            m_cv.wait_for(lock, std::chrono::milliseconds(10));
    }
    const int64_t m_quota;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::map<int, int64_t> m_first;
    int m_held = 0;
    bool m_released = false;
    const std::atomic<bool> *m_cancel = nullptr;
};
} // namespace

class TestTmainformOpening : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment *m_env = nullptr;
    PromptScript m_script;
    std::unique_ptr<Tmainform> m_window;
    QString m_source;
    const int m_parts = std::max(ParallelDecode::AvailableCores(), 1);

    // Opens the source in a fresh window and waits until every part is held and shown.
    bool openHalf(PartGate &Gate)
    {
        m_script = PromptScript();
        m_window = std::make_unique<Tmainform>(QStringList{"tarvelo"}, m_script.prompts());
        m_window->resize(900, 500);
        m_window->show();
        Gate.watchCancel(&m_window->document()->CancelRequested);
        if (!m_window->openfile(m_source))
            return false;
        TWaveView *view = m_window->view();
        const auto parts = [this] { return m_window->document()->Opening->Stretches().size(); };
        return QTest::qWaitFor([&] { return Gate.held() == m_parts; }, 30000)
            && QTest::qWaitFor([&] { return !view->OpeningProgress() && parts() == size_t(m_parts); }, 5000);
    }
    // Store files anywhere in the temporary folder.
    QStringList stores() const
    {
        THistoryDeleter::Flush();
        QStringList found;
        QDirIterator it(m_env->path("tmp"), {"~tv*.tmp"}, QDir::Files | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }
    // Whether column X of the view's picture holds a pixel of the waveform's colour.
    bool waveAt(int X) const
    {
        const QImage &image = m_window->view()->Buffer();
        for (int y = RulerHeight + 1; y < image.height(); ++y)
            if (image.pixelColor(X, y) == ViewWaveColor)
                return true;
        return false;
    }
    // Whether column X shows anything but the background below the ruler (the hatching).
    bool markedAt(int X) const
    {
        const QImage &image = m_window->view()->Buffer();
        for (int y = RulerHeight + 1; y < image.height(); ++y)
            if (image.pixelColor(X, y) != ViewBackColor)
                return true;
        return false;
    }

private slots:
    void initTestCase()
    {
        m_env = new AppTestEnvironment;
        const QString run = m_env->path("run");
        QVERIFY(QDir().mkpath(run));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        if (!TestSignal::haveTool(QStringLiteral("lame")))
            QSKIP("the fixture tool is missing (./test.sh installs it)");
        m_source = AudioFixtures::make(m_env->path(QString()), QStringLiteral("44100-2-16.mp3"),
                                       kRate, kChannels, kFrames, QStringLiteral("lame"),
                                       {"--quiet", "-b", "128", "{in}", "{out}"});
        QVERIFY(!m_source.isEmpty());
    }
    void init() { m_env->resetSettings(); }
    void cleanup() { m_window.reset(); }
    void cleanupTestCase() { delete m_env; }

    void paintWhileOpeningShowsDecodedStretches()
    {
        PartGate gate(m_parts);
        QVERIFY(openHalf(gate));
        Twavefile *doc = m_window->document();
        TWaveView *view = m_window->view();
        QVERIFY(doc->Busy);
        QVERIFY(!doc->Ready);
        // The whole length, from the file's first frame, before it is decoded.
        const int64_t estimate = view->ShownSamples();
        QVERIFY(estimate >= kFrames && estimate <= kFrames + 2 * 1152);
        QCOMPARE(int64_t(view->ViewLength), estimate);
        // Each part's decoded quarter drawn, the rest hatched: the start of every part's range
        // shows the waveform, the end of it none.
        const int width = view->WaveWidth();
        QVERIFY(view->DecodedColumns() < width * 2 / 5);
        for (int k = 0; k < m_parts; ++k) {
            const int start = width * k / m_parts + 2;
            const int end = width * (k + 1) / m_parts - 3;
            QVERIFY2(waveAt(start), qPrintable(QStringLiteral("part %1").arg(k)));
            QVERIFY2(!waveAt(end), qPrintable(QStringLiteral("part %1").arg(k)));
            QVERIFY2(markedAt(end), "the stretch not yet decoded is not hatched");
        }

        // A selection in the decoded part: shown and reported, yet nothing may edit or play.
        const int y = view->height() / 2;
        QTest::mousePress(view, Qt::LeftButton, {}, QPoint(width / 50, y));
        QTest::mouseMove(view, QPoint(width / 10, y));
        QTest::mouseRelease(view, Qt::LeftButton, {}, QPoint(width / 10, y));
        QVERIFY(view->Selected);
        QVERIFY(m_window->selectionPanel()->sel->isChecked());
        const uint32_t selStart = view->SelStart, selStop = view->SelStop;
        const uint32_t position = view->Position;
        QVERIFY(selStart < selStop);
        for (int i = 0; i <= int(TCommandId::AmplifyD); ++i) {
            const auto id = TCommandId(i);
            if (id != TCommandId::Stop)
                QVERIFY2(!m_window->commands()->action(id)->isEnabled(),
                         qPrintable(m_window->commands()->action(id)->text()));
        }
        // Zoom works on the length being opened.
        m_window->commands()->zoominAction->trigger();
        QVERIFY(int64_t(view->ViewLength) < estimate);
        m_window->commands()->zoomfullAction->trigger();
        QCOMPARE(int64_t(view->ViewLength), estimate);

        // The rest decoded: the document is ready, shown whole at its final length, the cursor
        // and the selection on their frames, editing back.
        QSignalSpy ready(doc, &Twavefile::OnReady);
        gate.release();
        QVERIFY(ready.wait(60000));
        QVERIFY(doc->Ready);
        QCOMPARE(view->DecodedColumns(), width);
        QCOMPARE(int64_t(view->ViewLength), doc->Samples);
        QVERIFY(view->Selected);
        QCOMPARE(view->SelStart, selStart);
        QCOMPARE(view->SelStop, selStop);
        QCOMPARE(view->Position, position);
        QVERIFY(m_window->commands()->cutAction->isEnabled());
        QVERIFY(m_window->commands()->fadeinAction->isEnabled());
    }

    void cancelMidwayLeavesNothing()
    {
        PartGate gate(m_parts);
        QVERIFY(openHalf(gate));
        Twavefile *doc = m_window->document();
        TWaveView *view = m_window->view();
        QVERIFY(!stores().isEmpty());
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->WaveWidth() / 20, view->height() / 2));
        QVERIFY(view->Position > 0);
        QSignalSpy ready(doc, &Twavefile::OnReady);
        QTest::mouseClick(m_window->CancelButton, Qt::LeftButton);
        QVERIFY(ready.wait(20000));
        QVERIFY(!doc->Ready);
        QVERIFY(!doc->Busy);
        QCOMPARE(doc->Samples, int64_t(0));
        QCOMPARE(view->ShownSamples(), int64_t(0));
        QCOMPARE(view->DecodedColumns(), 0);
        QCOMPARE(view->ViewLength, uint32_t(0));
        QVERIFY(!view->Selected);
        QCOMPARE(view->Position, uint32_t(0));
        QTRY_COMPARE(stores(), QStringList());
        QCOMPARE(m_window->windowTitle(), QString("Tarvelo"));
        // Back to the commands of a window without a document.
        QVERIFY(m_window->commands()->fadeinAction->isEnabled());
        QVERIFY(!m_window->commands()->cutAction->isEnabled());
    }
};

QTEST_MAIN(TestTmainformOpening)
#include "tst_TmainformOpening.moc"
