#pragma once
// TValueAnnouncer: passes changes of a value on to assistive technology without flooding it.
// A change is sent at once, except while Throttled (playback moving the cursor 25 times a
// second): then at most one is sent per IntervalMs, the last one held back until the interval
// has passed. Flush sends a held change at once (playback stopped). GUI thread only.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

class TValueAnnouncer : public QObject {
    Q_OBJECT
public:
    // Send is called for every change that is announced.
    explicit TValueAnnouncer(std::function<void()> Send, QObject *Parent = nullptr);

    // Milliseconds between two announcements while throttled.
    int IntervalMs = 1000;
    // Milliseconds of a steady clock; replaceable for tests.
    std::function<int64_t()> Clock;

    void Changed(bool Throttled);
    // Sends at once, whether or not a change is held back.
    void Flush();
    // A change waits for the interval to pass.
    bool Pending() const { return m_pending; }

signals:
    // After every announcement sent.
    void Announced();

private:
    void send();

    std::function<void()> m_send;
    QTimer m_timer;
    int64_t m_last = INT64_MIN / 2;
    bool m_pending = false;
};
