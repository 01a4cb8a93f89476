// At start the window offers unsaved changes that a Tarvelo killed before closing left: each
// answer (recover, discard, decide later) and the real dialog's buttons.
#include "AppTestEnvironment.h"
#include "app/Mainform.h"
#include "app/RecoveryPrompt.h"
#include "document/RecoveryScan.h"
#include "StaleWorkspace.h"
#include "TestSignal.h"
#include "document/WaveFile.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Registers the enum so that it can be a QTest data column and be read with QFETCH.
Q_DECLARE_METATYPE(TRecoveryAnswer)

namespace {

// The frame count of the planted store file. The recovered document's Samples must equal it.
constexpr int Frames = 1000;

// The record is marked modified for Source. Its StoreName is the file name plantStale writes, and
// Channels and SampleRate (1, 44100) match that file.
TWorkspaceRecord unsaved(const QString &Source)
{
    TWorkspaceRecord record;
    record.SourceName = Source;
    record.StoreName = QStringLiteral("~tv0000000B.tmp");
    record.Modified = true;
    record.Channels = 1;
    record.SampleRate = 44100;
    record.Time = QDateTime::currentDateTimeUtc();
    return record;
}

} // namespace

class tst_RecoveryPrompt : public QObject {
    Q_OBJECT
private:
    AppTestEnvironment m_env;
    // Holds the workspaces. init removes and recreates it, so each row starts with only the
    // workspace it plants.
    QString m_temp;

    // A dead editor's workspace holding unsaved changes to /music/song.wav.
    QString plantStale()
    {
        // Returns the stale workspace folder; each row checks whether this folder still exists
        // after the window starts.
        const QString folder = StaleWorkspace::make(m_temp, QStringLiteral("dead01"),
                                                    unsaved(QStringLiteral("/music/song.wav")));
        // The store content that a recovered document must read back sample for sample.
        TestSignal::writeWav16(folder + QStringLiteral("/~tv0000000B.tmp"), 44100, 1,
                               TestSignal::samples(1, Frames));
        return folder;
    }

private slots:
    void init()
    {
        m_env.resetSettings();
        m_temp = m_env.path(QStringLiteral("tmp"));
        QDir(m_temp).removeRecursively();
        QDir().mkpath(m_temp);
    }

    void answers_data()
    {
        QTest::addColumn<TRecoveryAnswer>("answer");
        QTest::addColumn<bool>("recovered");
        QTest::addColumn<bool>("kept");
        // kept tells whether the stale folder survives start-up: only Later leaves it for a later
        // start.
        QTest::newRow("recover") << TRecoveryAnswer::Recover << true << false;
        QTest::newRow("discard") << TRecoveryAnswer::Discard << false << false;
        QTest::newRow("later") << TRecoveryAnswer::Later << false << true;
    }

    void answers()
    {
        QFETCH(TRecoveryAnswer, answer);
        QFETCH(bool, recovered);
        QFETCH(bool, kept);
        const QString stale = plantStale();
        QStringList asked;
        TPrompts prompts;
        // Every other question the window asks gets No.
        prompts.Ask = [](QMessageBox::Icon, const QString &, QMessageBox::StandardButtons) {
            return QMessageBox::No;
        };
        // Records the offer's text and returns the row's answer. asked.size() == 1 then checks
        // that the offer is made exactly once.
        prompts.AskRecover = [&](const TRecoveryOffer &offer) {
            asked << TRecoveryPrompt::Text(offer);
            return answer;
        };
        // The offer is made while the window is being constructed: asked is checked as soon as the
        // constructor returns.
        Tmainform window(QStringList{QStringLiteral("tarvelo")}, prompts);
        QCOMPARE(asked.size(), 1);
        QVERIFY(asked.front().contains(QStringLiteral("\"song.wav\"")));
        Twavefile *doc = window.document();
        if (recovered) {
            // Recovery finishes asynchronously, so the test waits up to 10 s for OnReady.
            QSignalSpy ready(doc, &Twavefile::OnReady);
            QVERIFY(ready.wait(10000));
            QVERIFY(doc->Ready);
            QVERIFY(doc->Modified);
            QCOMPARE(doc->SourceName, QStringLiteral("/music/song.wav"));
            QCOMPARE(doc->Samples, uint32_t(Frames));
            // The recovered document's own store holds the same 16-bit samples that were planted.
            QCOMPARE(TestSignal::readWav16(doc->StoreName), TestSignal::samples(1, Frames));
            QVERIFY(window.windowTitle().startsWith(QStringLiteral("song.wav")));
        } else {
            // Both Discard and Later leave an empty document that has no store.
            QVERIFY(!doc->Ready);
            QVERIFY(doc->StoreName.isEmpty());
        }
        QCOMPARE(QFileInfo::exists(stale), kept);
        // Removes a folder that Later kept, so the next row plants a fresh one.
        QDir(stale).removeRecursively();
    }

    void dialogButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<TRecoveryAnswer>("answer");
        QTest::newRow("Recover") << QStringLiteral("Recover") << TRecoveryAnswer::Recover;
        QTest::newRow("Discard") << QStringLiteral("Discard") << TRecoveryAnswer::Discard;
    }

    void dialogButtons()
    {
        QFETCH(QString, button);
        QFETCH(TRecoveryAnswer, answer);
        TRecoveryOffer offer;
        offer.SourceName = QStringLiteral("/music/song.wav");
        offer.Time = QDateTime::currentDateTimeUtc();
        QString text;
        // AskWithDialog blocks inside the dialog's own event loop. The timer runs from inside that
        // loop and polls every 10 ms.
        QTimer clicker;  // until the dialog is up
        connect(&clicker, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Until the message box is shown there is no active modal widget, so the timer keeps
            // polling.
            if (!box)
                return;
            // Stopped before the click, so a later tick cannot click a second time.
            clicker.stop();
            text = box->text();
            // The button is matched by the visible text given in the row.
            for (QAbstractButton *b : box->buttons())
                if (b->text() == button)
                    b->click();
        });
        clicker.start(10);
        QCOMPARE(TRecoveryPrompt::AskWithDialog(nullptr, offer), answer);
        // The real dialog shows the same text as Text(offer), so the stubbed prompt and the dialog
        // say the same thing.
        QCOMPARE(text, TRecoveryPrompt::Text(offer));
    }
};

QTEST_MAIN(tst_RecoveryPrompt)
#include "tst_RecoveryPrompt.moc"
