/*
 * A change is sent at once unless it is throttled and the last send was under IntervalMs ago; then
 * it is held and a single-shot timer fires for the remaining time. Every send goes through send,
 * which drops the hold, stops the timer and stamps the time.
 */
#include "view/ValueAnnouncer.h"

#include <QElapsedTimer>

TValueAnnouncer::TValueAnnouncer(std::function<void()> Send, QObject *Parent)
    : QObject(Parent), m_send(std::move(Send))
{
    Clock = [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    };
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (m_pending)
            send();
    });
}

void TValueAnnouncer::Changed(bool Throttled)
{
    // m_last starts far in the past, so the first throttled change is sent at once.
    const int64_t waited = Clock() - m_last;
    if (!Throttled || waited >= IntervalMs) {
        send();
        return;
    }
    m_pending = true;
    // A timer that is already running is left alone, so a burst of changes ends in one send when
    // the first wait runs out.
    if (!m_timer.isActive())
        m_timer.start(int(IntervalMs - waited));
}

void TValueAnnouncer::Flush()
{
    send();
}

void TValueAnnouncer::send()
{
    m_timer.stop();
    m_pending = false;
    m_last = Clock();
    if (m_send)
        m_send();
    emit Announced();
}
