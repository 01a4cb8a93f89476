// Entry point of the editor: one main window; closing it ends the program.
// The command line takes one file name, which the window opens at once.
#include "Mainform.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo"));
    QApplication::setOrganizationName(QStringLiteral("Velmoria"));
    QApplication::setApplicationVersion(QStringLiteral(TARVELO_VERSION));
    Tmainform mainform(QApplication::arguments());
    mainform.show();
    return app.exec();
}
