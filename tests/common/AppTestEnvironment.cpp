/*
 * Points XDG_CONFIG_HOME at a temporary folder and turns on QStandardPaths test mode before any
 * QSettings is built, so every later settings object lands in that folder. It then writes the
 * defaults.
 */
#include "AppTestEnvironment.h"

#include <QSettings>
#include <QStandardPaths>

AppTestEnvironment::AppTestEnvironment()
{
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    resetSettings();
}

void AppTestEnvironment::resetSettings()
{
    QSettings settings(QStringLiteral("Velmoria"), QStringLiteral("Tarvelo"));
    // Removing the whole group first drops anything a closed window saved, before the two fixed
    // values go back in.
    settings.remove(QStringLiteral("Settings"));
    settings.beginGroup(QStringLiteral("Settings"));
    settings.setValue(QStringLiteral("updates"), 0);
    // The temp folder sits under m_files and keeps its trailing '/'.
    settings.setValue(QStringLiteral("tempfolder"), m_files.filePath(QStringLiteral("tmp")) + '/');
}
