#pragma once
// CliRecording: tarvelo-cli's --record: one take of the asked length from an input of the
// sound server into the document's workspace (TRecorder, the editor's own path), reported on
// standard output as {"durable": FRAMES} each time more of it is safe on disk. When it ends
// (the length reached, or the take ended by itself: input gone, disk full) finished() hands
// over the take's store; the caller makes it the document. GUI thread only.
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class CliArguments;
class TRecorder;
class Twavefile;

class CliRecording : public QObject {
    Q_OBJECT
public:
    CliRecording(Twavefile &Doc, const CliArguments &Arguments, QObject *parent = nullptr);
    ~CliRecording() override;

    // Opens the input and starts the take. Throws EngineError with the user's message.
    void start();
    // Ends the take early (an interrupt); finished() follows.
    void stop();

signals:
    // The take is complete in TakeFile; Remark says why it ended early or what differs from
    // the format asked for ('' = nothing to say).
    void finished(const QString &TakeFile, const QString &Remark);

private:
    void poll();

    Twavefile &m_doc;
    const CliArguments &m_args;
    std::unique_ptr<TRecorder> m_recorder;
    QTimer m_timer;
    int64_t m_reported = 0;  // durable frames last printed
    bool m_stopAsked = false;
};
