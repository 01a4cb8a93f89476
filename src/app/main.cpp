// Entry point of the editor.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo"));
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Tarvelo"));
    window.resize(800, 500);
    window.show();
    return app.exec();
}
