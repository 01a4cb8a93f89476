/*
 * Tracks the dpi of the screen under a widget's window. Follow binds once to the window (the
 * widget's own native one or its top-level's) and hands its current screen to watchScreen.
 * watchScreen moves the dpi-change hookup to that screen and reports a differing value through
 * take, which stores the value before calling Changed.
 */
#include "view/ScreenDpiWatcher.h"

#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QtMath>

TScreenDpiWatcher::TScreenDpiWatcher(QWidget *Widget, std::function<void(int Dpi)> Changed)
    : QObject(Widget), m_widget(Widget), m_changed(std::move(Changed)), m_dpi(Widget->logicalDpiY())
{
}

void TScreenDpiWatcher::Follow()
{
    QWindow *window = m_widget->windowHandle() ? m_widget->windowHandle()
                                               : m_widget->window()->windowHandle();
    if (!window || m_window == window)
        return;
    m_window = window;
    connect(window, &QWindow::screenChanged, this, &TScreenDpiWatcher::watchScreen);
    watchScreen(window->screen());
}

void TScreenDpiWatcher::watchScreen(QScreen *Screen)
{
    if (!Screen)
        return;
    disconnect(m_screenConnection);
    m_screenConnection = connect(Screen, &QScreen::logicalDotsPerInchChanged, this,
                                 [this](qreal Dpi) { take(qRound(Dpi)); });
    const int dpi = qRound(Screen->logicalDotsPerInchY());
    if (dpi != m_dpi)
        take(dpi);
}

void TScreenDpiWatcher::take(int Dpi)
{
    m_dpi = Dpi;
    if (m_changed)
        m_changed(Dpi);
}
