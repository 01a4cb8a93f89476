#include "Icons.h"

#include <QFile>

// Outside any namespace, as the resource initialiser requires.
static void initIconResource()
{
    // The icons are compiled into this static library; registering them here keeps the linker
    // from dropping them from programs that use the library.
    Q_INIT_RESOURCE(icons);
}

QString TIcons::path(const QString &name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

QIcon TIcons::icon(const QString &name)
{
    static const bool registered = (initIconResource(), true);
    Q_UNUSED(registered);
    const QString file = path(name);
    return QFile::exists(file) ? QIcon(file) : QIcon();
}
