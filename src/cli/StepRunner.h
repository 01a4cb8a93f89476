#pragma once
// Drives one document through the command line's steps: opens INPUT, then starts each step as
// one document operation and waits for its OnReady (through the event loop, never a nested
// one) before the next. Synchronous steps (info, index, tag, the marker steps) run in between. On every way out —
// success, failed operation, usage error, interrupt — the document is closed, which deletes its
// store files, and finished(status) is emitted: 0 all done, 1 an operation failed, 2 usage error.
// GUI thread only.
#include "cli/CliArguments.h"
#include "document/SilenceOperations.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <memory>

class CliRecording;
class ProgressLine;
class Twavefile;

class StepRunner : public QObject {
    Q_OBJECT
public:
    StepRunner(Twavefile &Doc, const CliArguments &Arguments, ProgressLine &Progress,
               QObject *parent = nullptr);
    ~StepRunner() override;

    // Starts opening the input; the rest follows from the event loop.
    void start();
    // Asks the running operation to cancel; the run ends when it has ended (status 1).
    void interrupt();
    // A batch reports the failure itself: not printed when it happens.
    void setErrorsPrinted(bool Printed) { m_printErrors = Printed; }
    // Why the run failed, as it would have been printed ('' while none).
    QString failure() const { return m_failure; }

signals:
    void finished(int status);

private:
    // --record: the take is recorded, then made the document as an opened file would be.
    void startRecording();
    void recorded(const QString &TakeFile, const QString &Remark);
    void onReady();
    void onMessage(const QString &Text);
    void operationEnded();
    void runNextStep();
    // Starts the document operation of `step`; false when it ran synchronously or did nothing.
    bool startStep(const CliStep &step);
    void checkInside(const CliStep &step) const;
    void writeInfo();
    // find-silence, split-silence: what was found added to the markers (one step), the count
    // said on standard output.
    void markSilences(const CliStep &step);
    // The MP3 settings and FLAC level in force where `step` stands, for its save or export.
    void useSaveOptions(const CliStep &step);
    // import-labels: the label file's items added to the markers (one undo step). Throws
    // EngineError naming a malformed line or why the file cannot be read.
    void importLabels(const QString &FileName);
    // One line on standard output; throws RunFailure when it cannot be written.
    void writeLine(const QString &text);
    // With --times: "tarvelo-cli: time STEP SECONDS" on stderr for the step just ended.
    void reportTime(const QString &step) const;
    void fail(int status, const QString &message);
    void finish(int status);

    Twavefile &m_doc;
    const CliArguments &m_args;
    ProgressLine &m_progress;
    size_t m_next = 0;         // index of the next step to run
    QString m_running;         // name of the operation waited for; '' when none
    bool m_loaded = false;     // OnLoaded came for the open
    bool m_messageSeen = false;// OnMessage came for the running operation
    bool m_interrupted = false;
    bool m_finished = false;
    bool m_printErrors = true;
    QString m_failure;
    QElapsedTimer m_clock;     // started when a step starts
    std::unique_ptr<CliRecording> m_recording;
    // What the running find-silence or split-silence finds, and the range it looks at: made
    // into markers once the operation has ended.
    SilenceOperations::Found m_silences;
    std::pair<int64_t, int64_t> m_silenceRange;
};
