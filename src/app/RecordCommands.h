#pragma once
// TRecordCommands: the Transport command Record (R; while a take runs R or Space stops it).
// Without a document the take becomes a new document; with one it goes in at the cursor, or
// over the selection (punch-in), as one undo step, in the document's own format. The input,
// channels, rate and kind of a new document come from the settings' Recording page. While
// recording: the input level meter with peak hold and clip light, the elapsed time, the time
// left on the disk holding the workspace and the dropouts found so far in the status bar; every
// other command is disabled until Stop. A take that ends by itself (input gone, disk full) is
// kept and the message says why. GUI thread only.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>

class TCommandSet;
class TRecorder;
class TRecordingMeter;
class TStatusPanels;
class TWaveView;
class Twavefile;
class QAction;
class QWidget;
struct TPrompts;
struct config;

class TRecordCommands : public QObject {
    Q_OBJECT
public:
    TRecordCommands(Twavefile *Document, TWaveView *View, TCommandSet *Commands,
                    TStatusPanels *Status, const TPrompts &Prompts, const config &Settings,
                    QWidget *Window);
    ~TRecordCommands() override;

    // Record's action: starts a take, or stops the running one.
    void toggle();
    bool recording() const { return m_recorder != nullptr; }
    // The running take (null when none), for tests.
    TRecorder *recorder() const { return m_recorder.get(); }
    TRecordingMeter *meter() const { return m_meter; }
    // The status text while recording ("Recording 0:00:12 …").
    QString statusText() const;

private:
    void start();
    void stop();
    void poll();
    // Every command but Record disabled (Enabled false) or back as they were.
    void lockCommands(bool Locked);

    Twavefile *m_document;
    TWaveView *m_view;
    TCommandSet *m_commands;
    TStatusPanels *m_status;
    const TPrompts &m_prompts;
    const config &m_settings;
    QWidget *m_window;
    TRecordingMeter *m_meter = nullptr;
    std::unique_ptr<TRecorder> m_recorder;
    QTimer m_timer;
    QElapsedTimer m_clock;
    int64_t m_start = 0;   // where the take goes in an open document
    int64_t m_stop = 0;    // the end of the range it replaces (m_start: inserted)
    bool m_intoDocument = false;
    qint64 m_bytesLeft = 0;
    std::vector<std::pair<QAction *, bool>> m_locked;  // actions disabled, and whether they were enabled
};
