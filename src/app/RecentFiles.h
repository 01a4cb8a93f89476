#pragma once
// TRecentFiles: File > Open Recent. The settings' list of the last files opened (newest first, at
// most MaxEntries) shown as a menu; choosing an entry opens it, and an entry whose file is gone
// is removed with a message. GUI thread only.
#include <QObject>
#include <QStringList>
#include <functional>

class QMenu;

class TRecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxEntries = 10;

    // Entries is the settings' list, kept up to date here; Open opens a file, Tell shows a
    // message. Menu is filled now and after every change.
    TRecentFiles(QStringList &Entries, QMenu *Menu, std::function<void(const QString &)> Open,
                 std::function<void(const QString &)> Tell, QObject *Parent = nullptr);

    // A file was opened: it goes to the top.
    void add(const QString &FileName);
    // The menu's entry for FileName was chosen.
    void openEntry(const QString &FileName);

private:
    void rebuild();

    QStringList &m_entries;
    QMenu *m_menu;
    std::function<void(const QString &)> m_open;
    std::function<void(const QString &)> m_tell;
};
