/*
 * Keeps the caller's recent-file list, held by reference so it must outlive this object, in step
 * with the Open Recent menu. The constructor cleans the list; add and openEntry change it and then
 * call rebuild. rebuild recreates one action per entry, each capturing its path and calling
 * openEntry.
 */
#include "app/RecentFiles.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMenu>

TRecentFiles::TRecentFiles(QStringList &Entries, QMenu *Menu,
                           std::function<void(const QString &)> Open,
                           std::function<void(const QString &)> Tell, QObject *Parent)
    : QObject(Parent), m_entries(Entries), m_menu(Menu), m_open(std::move(Open)),
      m_tell(std::move(Tell))
{
    // Empty names and duplicates are dropped, and the list is cut to MaxEntries from the end, so
    // the newest entries at the front stay.
    m_entries.removeAll(QString());
    m_entries.removeDuplicates();
    while (m_entries.size() > MaxEntries)
        m_entries.removeLast();
    rebuild();
}

void TRecentFiles::add(const QString &FileName)
{
    if (FileName.isEmpty())
        return;
    // The absolute path makes one file reached through different relative names match a single
    // entry; removeAll then prepend moves it to the top without a duplicate.
    const QString path = QFileInfo(FileName).absoluteFilePath();
    m_entries.removeAll(path);
    m_entries.prepend(path);
    while (m_entries.size() > MaxEntries)
        m_entries.removeLast();
    rebuild();
}

void TRecentFiles::openEntry(const QString &FileName)
{
    // A missing file is dropped and the menu rebuilt before the message, so the menu is already
    // correct while the message shows.
    if (!QFileInfo::exists(FileName)) {
        m_entries.removeAll(FileName);
        rebuild();
        m_tell(QCoreApplication::translate(
                   "main", "The file \"%1\" no longer exists and was removed from the recent files.")
                   .arg(FileName));
        return;
    }
    m_open(FileName);
}

void TRecentFiles::rebuild()
{
    if (!m_menu)
        return;
    m_menu->clear();
    for (int i = 0; i < m_entries.size(); ++i) {
        const QString file = m_entries[i];
        // "&1 take.wav" … "1&0 take.wav": the number chooses the entry from the keyboard.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QStringLiteral("1&0");
        QAction *entry = m_menu->addAction(number + QLatin1Char(' ')
                                           + QFileInfo(file).fileName().replace(QLatin1Char('&'),
                                                                                QStringLiteral("&&")));
        entry->setToolTip(file);
        entry->setData(file);
        connect(entry, &QAction::triggered, this, [this, file] { openEntry(file); });
    }
    m_menu->setEnabled(!m_entries.isEmpty());
}
