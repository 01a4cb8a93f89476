#pragma once
// BatchRunner: the same steps over many files. Each input gets its own document and StepRunner
// (the steps, then a save to its output by the document's atomic save); up to Jobs run at once,
// each on its own worker. An output that exists is skipped, replaced or given a free name
// " (2)", as chosen once for the run; a file that fails is reported with its reason and the rest
// go on. At the end a report on stderr: each file done, skipped or failed, and the counts;
// finished(status) says 0 when none failed, 1 otherwise. GUI thread only.
#include "cli/CliArguments.h"

#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

class BatchRunner : public QObject {
    Q_OBJECT
public:
    // Throws UsageError when the inputs, the chain or the output pattern cannot be used.
    explicit BatchRunner(const CliArguments &Arguments, QObject *parent = nullptr);
    ~BatchRunner() override;

    void start();
    // No further file starts; the running ones are cancelled.
    void interrupt();

    // The output for input number N (from 1) of Count: Pattern with {name}, {n}, {ext}.
    static QString outputName(const QString &Pattern, const QString &Input, int N, int Count);
    // Name with " (2)", " (3)", ... before its extension: the first that Taken does not hold
    // and that does not exist.
    static QString freeName(const QString &Name, const QStringList &Taken);

    struct Outcome {
        enum class Kind { Done, Skipped, Failed } What = Kind::Done;
        QString Input;
        QString Output;
        QString Reason;
    };
    const std::vector<Outcome> &outcomes() const { return m_outcomes; }

signals:
    void finished(int status);

private:
    struct Job;
    void startNext();
    void jobEnded(Job *job, int status);
    void report();

    CliArguments m_args;        // the steps of every file, the save last
    QStringList m_inputs;
    std::vector<Outcome> m_outcomes;
    std::vector<std::unique_ptr<Job>> m_running;
    size_t m_next = 0;
    int m_jobs = 1;
    bool m_interrupted = false;
    bool m_reported = false;
};
