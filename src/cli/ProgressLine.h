#pragma once
// The one-line progress display on stderr while a step runs: step name, a bar and the percent
// read from the document's Progress, and the elapsed time. Shown only when stderr is a terminal
// and not disabled; otherwise every call does nothing. GUI thread only.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <atomic>

class ProgressLine : public QObject {
    Q_OBJECT
public:
    // `progress`: the 0..100 counter to poll; must outlive this object.
    ProgressLine(const std::atomic<int> &progress, bool enabled, QObject *parent = nullptr);
    ~ProgressLine() override;

    // Starts showing `step`; the clock starts now.
    void begin(const QString &step);
    // Removes the line (before anything else is printed on stderr, and at the end of a step).
    void end();
    // The text of the line, without the leading carriage return (0 ≤ percent ≤ 100).
    static QString format(const QString &step, int percent, qint64 elapsedMs);

private:
    void draw();

    const std::atomic<int> &m_progress;
    bool m_enabled;
    bool m_shown = false;
    QString m_step;
    QElapsedTimer m_clock;
    QTimer m_timer;
};
