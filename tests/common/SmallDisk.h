#pragma once
// A real full disk for a test: a small tmpfs mounted on Folder while alive (made if missing).
// Only root may mount one: mounted() says whether it worked, so a test can skip without it.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/mount.h>

class SmallDisk {
public:
    SmallDisk(const QString &Folder, int KiB) : m_folder(QFile::encodeName(Folder))
    {
        const QByteArray options = "size=" + QByteArray::number(KiB) + "k";
        m_mounted = QDir().mkpath(Folder)
            && ::mount("tmpfs", m_folder.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }

private:
    QByteArray m_folder;
    bool m_mounted = false;
};
