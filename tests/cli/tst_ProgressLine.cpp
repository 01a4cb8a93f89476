// The progress line of tarvelo-cli: drawn on stderr only when it is a terminal and --quiet is
// not given, and always removed again.
#include "CliProcess.h"
#include "TestSignal.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct PtyRun {
    int status = -1;
    QByteArray terminal;  // everything written to the terminal (stdout and stderr)
};

// Runs tarvelo-cli with stdout and stderr on a pseudo-terminal.
PtyRun runOnTerminal(const QStringList &arguments)
{
    QList<QByteArray> bytes{QByteArray(TARVELO_CLI)};
    for (const QString &a : arguments)
        bytes << a.toLocal8Bit();
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);

    PtyRun run;
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0)
        return run;
    if (pid == 0) {
        ::unsetenv("QT_QPA_PLATFORM");
        ::unsetenv("DISPLAY");
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(master, buffer, sizeof buffer)) > 0)  // EIO once the child has gone
        run.terminal.append(buffer, n);
    ::close(master);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

class tst_ProgressLine : public QObject {
    Q_OBJECT
private slots:
    void shownOnTerminal_data()
    {
        QTest::addColumn<bool>("quiet");
        QTest::newRow("terminal") << false;
        QTest::newRow("--quiet") << true;
    }
    void shownOnTerminal()
    {
        QFETCH(bool, quiet);
        QTemporaryDir dir;
        const QString input = dir.filePath("44100-2-16.wav");
        QVERIFY(TestSignal::writeWav16(input, 44100, 2, TestSignal::samples(2, 5000)));
        QStringList arguments{input, "reverse", "info"};
        if (quiet)
            arguments.prepend("--quiet");

        const PtyRun run = runOnTerminal(arguments);
        QCOMPARE(run.status, 0);
        // The info line is on the terminal either way, never inside a progress line.
        QVERIFY(run.terminal.contains("{\"source\":"));
        if (quiet) {
            QVERIFY(!run.terminal.contains('\r' + QByteArray("open")));
            QVERIFY(!run.terminal.contains("\033[K"));
            return;
        }
        // Each step starts its line at once: name, bar, percent, elapsed time; then clears it.
        for (const char *step : {"open", "reverse"}) {
            const QRegularExpression line(QStringLiteral("\r%1 +\\[[#-]{30}\\] +\\d+%  \\d+:\\d\\d\\.\\d")
                                              .arg(QLatin1String(step)));
            QVERIFY2(line.match(QString::fromLatin1(run.terminal)).hasMatch(), run.terminal.constData());
        }
        QVERIFY(run.terminal.contains("\r\033[K{\"source\":"));
    }
};

QTEST_GUILESS_MAIN(tst_ProgressLine)
#include "tst_ProgressLine.moc"
