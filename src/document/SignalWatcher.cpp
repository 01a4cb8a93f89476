/*
 * Turns SIGINT, SIGTERM and SIGHUP into the Qt signal interrupted through a self-pipe. The
 * constructor opens a non-blocking pipe, watches its read end with a QSocketNotifier and installs
 * onSignal for the watched signals. The handler can only write one byte to g_writeFd, the state it
 * shares with the instance, and then put the default dispositions back. The event loop then runs
 * readSignal. The destructor restores the defaults and clears g_writeFd before it closes both
 * descriptors.
 */
#include "document/SignalWatcher.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_writeFd = -1;
constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};

void restoreDefaults()
{
    for (int sig : Watched)
        std::signal(sig, SIG_DFL);
}

extern "C" void onSignal(int)
{
    const char byte = 1;
    // Nothing can be done about a full pipe here; one byte already waiting is enough.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    restoreDefaults();
}

} // namespace

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    std::signal(SIGPIPE, SIG_IGN);
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;  // the run goes on without an orderly interrupt
    g_writeFd = m_fds[1];
    m_notifier = std::make_unique<QSocketNotifier>(m_fds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalWatcher::readSignal);
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : Watched)
        sigaction(sig, &action, nullptr);
}

SignalWatcher::~SignalWatcher()
{
    if (m_fds[0] < 0)
        return;
    restoreDefaults();
    g_writeFd = -1;
    m_notifier.reset();
    ::close(m_fds[0]);
    ::close(m_fds[1]);
}

void SignalWatcher::readSignal()
{
    char byte;
    // Drains every waiting byte, so signals that arrived close together give a single emission.
    while (::read(m_fds[0], &byte, 1) > 0) {
    }
    emit interrupted();
}
