#pragma once
// Turns SIGINT, SIGTERM and SIGHUP into a Qt signal on the GUI thread (self-pipe), so that an
// interrupted run (tarvelo-cli, the editor) can still cancel its operation, close the document
// and delete its store files. After the first such signal the default handlers are back: a
// second one ends the process at once. Also ignores SIGPIPE, so a closed stdout is a write
// error, not a death.
// One instance per process.
#include <QObject>
#include <QSocketNotifier>
#include <memory>

class SignalWatcher : public QObject {
    Q_OBJECT
public:
    explicit SignalWatcher(QObject *parent = nullptr);
    ~SignalWatcher() override;

signals:
    void interrupted();

private:
    void readSignal();

    int m_fds[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
