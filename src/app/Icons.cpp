#include "app/Icons.h"

#include "app/ThemedIconEngine.h"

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
    QFile file(path(name));
    if (!file.open(QIODevice::ReadOnly))
        return QIcon();
    // The program's own icon keeps its colours everywhere (desktop, task bar); the tool icons
    // follow the palette.
    if (name == QLatin1String("tarvelo"))
        return QIcon(file.fileName());
    return QIcon(new TThemedIconEngine(file.readAll()));
}
