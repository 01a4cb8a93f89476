#pragma once
// Isolation for tests that create the main window: the settings go to a temporary folder with
// the start-up update check switched off, so no test reads or writes the user's settings or
// reaches the network. Create one before the first window, keep it for the whole test run.
#include <QTemporaryDir>

class AppTestEnvironment {
public:
    AppTestEnvironment();
    // Back to the defaults (as a first start), with the update check off. Windows save their
    // settings when they close, so tests that need the defaults call this first.
    void resetSettings();
    // Folder for fixtures and saved files.
    QString path(const QString &name) const { return m_files.filePath(name); }

private:
    QTemporaryDir m_config;
    QTemporaryDir m_files;
};
