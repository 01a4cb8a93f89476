/*
 * Runs one chain of steps over many input files for the command line. The constructor gathers the
 * inputs and moves the save step to the end of the steps. start names every output up front, and
 * startNext keeps up to m_jobs files running, each with its own document, progress line and
 * StepRunner. jobEnded records each result and frees a slot. report prints a line per file and a
 * summary once all are through or the batch is interrupted, then emits finished.
 */
#include "cli/BatchRunner.h"

#include "cli/ChainText.h"
#include "cli/ProgressLine.h"
#include "cli/StepRunner.h"
#include "cli/UsageError.h"
#include "document/WaveFile.h"
#include "document/Workspace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

void printError(const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

QStringList listedInputs(const QString &Path)
{
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        throw UsageError(QStringLiteral("cannot read the file list %1: %2").arg(Path, file.errorString()));
    QStringList inputs;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
        // Trimming also drops the CR of CRLF lines, and empty lines are ignored.
        const QString name = line.trimmed();
        if (!name.isEmpty())
            inputs << name;
    }
    return inputs;
}

} // namespace

// One file under way: its document, its steps and their runner.
struct BatchRunner::Job {
    size_t index = 0;  // its outcome's place
    Outcome outcome;
    CliArguments args;
    // Members are destroyed in reverse order, so the runner goes before the progress line and the
    // document it works on.
    std::unique_ptr<Twavefile> doc;
    std::unique_ptr<ProgressLine> progress;
    std::unique_ptr<StepRunner> runner;
};

BatchRunner::BatchRunner(const CliArguments &Arguments, QObject *parent)
    : QObject(parent), m_args(Arguments)
{
    // Inputs keep this order: the main input, the further ones, then the list file's lines.
    if (!m_args.input.isEmpty())
        m_inputs << m_args.input;
    m_inputs += m_args.moreInputs;
    if (!m_args.batchList.isEmpty())
        m_inputs += listedInputs(m_args.batchList);
    if (m_inputs.isEmpty())
        throw UsageError(QStringLiteral("no input file"));
    if (!m_args.chainFile.isEmpty()) {
        if (!m_args.steps.empty())
            throw UsageError(QStringLiteral("steps on the command line and --chain: give one of them"));
        m_args.steps = ChainText::parse(ChainText::read(m_args.chainFile)).steps;
    }
    // The save: the chain's (or the command line's) last step, its target the pattern unless
    // --out gives one; else a save with the options in force at the end of the command line.
    CliStep save = m_args.finalOptions;
    // Only a trailing save is taken out; a save elsewhere stays an ordinary step.
    if (!m_args.steps.empty() && m_args.steps.back().kind == CliStep::Kind::Save) {
        save = m_args.steps.back();
        m_args.steps.pop_back();
    }
    if (!m_args.outPattern.isEmpty())
        save.path = m_args.outPattern;
    if (save.path.isEmpty())
        throw UsageError(QStringLiteral("a batch needs --out PATTERN or a chain ending in save PATTERN"));
    const QString suffix = QFileInfo(save.path).suffix().toLower();
    const QStringList formats{QStringLiteral("wav"), QStringLiteral("aiff"), QStringLiteral("mp3"),
                              QStringLiteral("flac"), QStringLiteral("opus"), QStringLiteral("ogg")};
    // The suffix is lower-cased, so "x/{name}.WAV" passes; "x/{name}.{ext}" has suffix "{ext}" and
    // passes only through the endsWith test.
    if (!formats.contains(suffix) && !save.path.endsWith(QLatin1String(".{ext}")))
        throw UsageError(QStringLiteral("--out: '%1' must end in .wav, .aiff, .mp3, .flac, .opus, "
                                        ".ogg or .{ext}")
                             .arg(save.path));
    // From here on the save is always the last step; start and startNext reach its path through
    // steps.back().
    m_args.steps.push_back(save);
    // A jobs value of 0 or less means the ideal thread count, and never fewer than 1.
    m_jobs = m_args.jobs > 0 ? m_args.jobs : std::max(1, QThread::idealThreadCount());
}

BatchRunner::~BatchRunner() = default;

QString BatchRunner::outputName(const QString &Pattern, const QString &Input, int N, int Count)
{
    const QFileInfo input(Input);
    // At least two digits, more when Count needs them: with 150 inputs, input 7 is "007"; with 5
    // inputs, it is "05".
    const int digits = std::max(2, int(QString::number(Count).size()));
    QString name = Pattern;
    name.replace(QLatin1String("{name}"), input.completeBaseName());
    name.replace(QLatin1String("{ext}"), input.suffix());
    name.replace(QLatin1String("{n}"), QStringLiteral("%1").arg(N, digits, 10, QLatin1Char('0')));
    return name;
}

QString BatchRunner::freeName(const QString &Name, const QStringList &Taken)
{
    const QFileInfo info(Name);
    // A name with no folder has path ".", so "song.wav" tries "./song (2).wav", then "(3)" and on,
    // skipping names that are on disk or already given out.
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    for (int k = 2;; ++k) {
        const QString candidate =
            QStringLiteral("%1 (%2).%3").arg(stem).arg(k).arg(info.suffix());
        if (!Taken.contains(candidate) && !QFileInfo::exists(candidate))
            return candidate;
    }
}

void BatchRunner::start()
{
    // The outputs are named before anything runs, so two inputs never meet in one output.
    QStringList taken;
    const CliStep &save = m_args.steps.back();
    for (int k = 0; k < m_inputs.size(); ++k) {
        Outcome outcome;
        outcome.Input = m_inputs[k];
        QString output = outputName(save.path, m_inputs[k], k + 1, int(m_inputs.size()));
        // A clash is a file already on disk, or an output that an earlier input of this batch got.
        if (QFileInfo::exists(output) || taken.contains(output)) {
            if (m_args.existing == QLatin1String("rename")) {
                output = freeName(output, taken);
            } else if (m_args.existing == QLatin1String("skip") || taken.contains(output)) {
                outcome.What = Outcome::Kind::Skipped;
                outcome.Reason = QCoreApplication::translate("BatchRunner", "%1 exists").arg(output);
            }
        }
        outcome.Output = output;
        // Skipped outputs are recorded as well, so no later input can take them.
        taken << output;
        m_outcomes.push_back(outcome);
    }
    startNext();
}

void BatchRunner::startNext()
{
    while (!m_interrupted && int(m_running.size()) < m_jobs && m_next < m_outcomes.size()) {
        Outcome &outcome = m_outcomes[m_next++];
        if (outcome.What == Outcome::Kind::Skipped)
            continue;
        auto job = std::make_unique<Job>();
        job->outcome = outcome;
        job->args = m_args;
        job->args.input = outcome.Input;
        job->args.steps.back().path = outcome.Output;
        job->doc = std::make_unique<Twavefile>();
        if (!m_args.tempFolder.isEmpty())
            job->doc->TempFolder = m_args.tempFolder;
        job->doc->SetWorkspaceMaker(TWorkspaceMaker::Cli);
        job->progress = std::make_unique<ProgressLine>(job->doc->Progress, false);
        job->runner = std::make_unique<StepRunner>(*job->doc, job->args, *job->progress);
        job->runner->setErrorsPrinted(false);
        Job *raw = job.get();
        // Queued, so jobEnded runs from the event loop after the runner's emit has returned, not
        // inside it.
        connect(job->runner.get(), &StepRunner::finished, this,
                [this, raw](int status) { jobEnded(raw, status); }, Qt::QueuedConnection);
        // m_next is already past this outcome, hence the minus one.
        raw->index = m_next - 1;
        m_running.push_back(std::move(job));
        // Creates the output's folder first, so patterns with subfolders work.
        QFileInfo(outcome.Output).absoluteDir().mkpath(QStringLiteral("."));
        raw->runner->start();
    }
    // Reports once nothing runs and nothing is left to start; after an interrupt, the last
    // jobEnded gets here.
    if (m_running.empty() && (m_next >= m_outcomes.size() || m_interrupted))
        report();
}

void BatchRunner::jobEnded(Job *job, int status)
{
    Outcome &outcome = m_outcomes[job->index];
    if (status == 0) {
        outcome.What = Outcome::Kind::Done;
    } else {
        outcome.What = Outcome::Kind::Failed;
        outcome.Reason = job->runner->failure();
        if (outcome.Reason.isEmpty())
            outcome.Reason = QCoreApplication::translate("BatchRunner", "failed");
    }
    const auto it = std::find_if(m_running.begin(), m_running.end(),
                                 [job](const std::unique_ptr<Job> &j) { return j.get() == job; });
    // The document and its runner go once this call is through: they emitted it.
    std::shared_ptr<Job> ended(std::move(*it));
    m_running.erase(it);
    QTimer::singleShot(0, this, [ended] {});
    startNext();
}

void BatchRunner::interrupt()
{
    m_interrupted = true;
    for (const std::unique_ptr<Job> &job : m_running)
        job->runner->interrupt();
    // Files not yet started become skipped, and moving m_next to the end keeps startNext from
    // starting any.
    for (size_t k = m_next; k < m_outcomes.size(); ++k)
        if (m_outcomes[k].What != Outcome::Kind::Skipped) {
            m_outcomes[k].What = Outcome::Kind::Skipped;
            m_outcomes[k].Reason =
                QCoreApplication::translate("BatchRunner", "the batch was interrupted");
        }
    m_next = m_outcomes.size();
    if (m_running.empty())
        report();
}

void BatchRunner::report()
{
    // Both interrupt and startNext can reach here; the flag keeps it to one report and one
    // finished signal.
    if (m_reported)
        return;
    m_reported = true;
    int done = 0, skipped = 0, failed = 0;
    for (const Outcome &o : m_outcomes) {
        switch (o.What) {
        case Outcome::Kind::Done:
            ++done;
            printError(QStringLiteral("tarvelo-cli: ")
                       + QCoreApplication::translate("BatchRunner", "done: %1 -> %2").arg(o.Input, o.Output));
            break;
        case Outcome::Kind::Skipped:
            ++skipped;
            printError(QStringLiteral("tarvelo-cli: ")
                       + QCoreApplication::translate("BatchRunner", "skipped: %1: %2").arg(o.Input, o.Reason));
            break;
        case Outcome::Kind::Failed:
            ++failed;
            printError(QStringLiteral("tarvelo-cli: ")
                       + QCoreApplication::translate("BatchRunner", "failed: %1: %2").arg(o.Input, o.Reason));
            break;
        }
    }
    printError(QStringLiteral("tarvelo-cli: ")
               + QCoreApplication::translate("BatchRunner", "%1 files: %2 done, %3 skipped, %4 failed")
                     .arg(m_outcomes.size())
                     .arg(done)
                     .arg(skipped)
                     .arg(failed));
    // Skipped files do not fail the batch; any failure or an interrupt gives status 1.
    const int status = failed > 0 || m_interrupted ? 1 : 0;
    // Emitted from the event loop, after report has returned to its caller.
    QTimer::singleShot(0, this, [this, status] { emit finished(status); });
}
