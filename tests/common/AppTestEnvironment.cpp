#include "AppTestEnvironment.h"

#include <QSettings>
#include <QStandardPaths>

AppTestEnvironment::AppTestEnvironment()
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    QSettings settings(QStringLiteral("Velmoria"), QStringLiteral("Tarvelo"));
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(QStringLiteral("updates"), 0);
    settings.setValue(QStringLiteral("tempfolder"), m_files.filePath(QStringLiteral("tmp")) + '/');
}
