#pragma once
// TScreenDpiWatcher: follows the logical dots per inch of the screen a widget's window is on
// (the window moved to another screen, or the screen's scale changed) and reports each new
// value once. GUI thread; lives as the widget's child.
#include <QMetaObject>
#include <QObject>
#include <functional>

class QScreen;
class QWidget;
class QWindow;

class TScreenDpiWatcher : public QObject {
    Q_OBJECT
public:
    // Changed(Dpi) follows every new value; Dpi() starts at Widget's logical dpi.
    TScreenDpiWatcher(QWidget *Widget, std::function<void(int Dpi)> Changed);
    int Dpi() const { return m_dpi; }
    // Starts following the widget's window (call from its showEvent; a window already followed
    // changes nothing).
    void Follow();

private:
    void watchScreen(QScreen *Screen);
    void take(int Dpi);

    QWidget *m_widget;
    std::function<void(int)> m_changed;
    int m_dpi = 96;
    QWindow *m_window = nullptr;
    QMetaObject::Connection m_screenConnection;
};
