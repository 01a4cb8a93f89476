#include "core/EngineError.h"
#include "FileSizeLimit.h"
#include "document/ReplacementFile.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray path(const QString &name)
{
    return QFile::encodeName(name);
}

bool put(const QString &name, const QByteArray &bytes, mode_t mode = 0644)
{
    const int fd = ::open(path(name).constData(), O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok && ::chmod(path(name).constData(), mode) == 0;
}

QByteArray contentOf(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

struct stat statOf(const QString &name)
{
    struct stat info {};
    ::lstat(path(name).constData(), &info);
    return info;
}

// Writes the new content as a save does (through the new file's descriptor) and commits it.
void replace(const QString &target, const QByteArray &bytes)
{
    ReplacementFile replacement(target);
    QVERIFY(QFileInfo(replacement.Name()).fileName().toUtf8().size() <= 255);
    replacement.Create();
    QVERIFY2(replacement.Descriptor() >= 0, qPrintable(replacement.Name()));
    QCOMPARE(::write(replacement.Descriptor(), bytes.constData(), size_t(bytes.size())),
             ssize_t(bytes.size()));
    replacement.Commit();
}

} // namespace

class tst_ReplacementFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString at(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void init()
    {
        QDir dir(m_dir.path());
        dir.removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
    }

    // What the user's file is stays: the file a link (or a chain of links) finally names gets
    // the content, links stay links, the mode stays, every hard link sees the new content.
    void keepsWhatTheTargetIs_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("mode");
        QTest::newRow("plain file, mode 0640") << "plain" << 0640;
        QTest::newRow("plain file, mode 0604") << "plain" << 0604;
        QTest::newRow("link") << "link" << 0600;
        QTest::newRow("chain of two links, one relative") << "chain" << 0644;
        QTest::newRow("link to a file not there yet") << "dangling" << 0;
        QTest::newRow("three hard links") << "hardlinks" << 0640;
    }
    void keepsWhatTheTargetIs()
    {
        QFETCH(QString, layout);
        QFETCH(int, mode);
        QVERIFY(QDir().mkpath(at("real")));
        const QString real = at("real/song.wav");
        const QByteArray fresh("RIFF new content, longer than the old one");
        if (layout != QLatin1String("dangling"))
            QVERIFY(put(real, "old", mode_t(mode)));
        const ino_t inode = statOf(real).st_ino;
        QString target = real;
        if (layout == QLatin1String("link") || layout == QLatin1String("dangling")) {
            target = at("link.wav");
            QVERIFY(QFile::link(real, target));
        } else if (layout == QLatin1String("chain")) {
            QVERIFY(::symlink("real/song.wav", path(at("middle.wav")).constData()) == 0);
            target = at("first.wav");
            QVERIFY(QFile::link(at("middle.wav"), target));
        } else if (layout == QLatin1String("hardlinks")) {
            QVERIFY(::link(path(real).constData(), path(at("second.wav")).constData()) == 0);
            QVERIFY(::link(path(real).constData(), path(at("third.wav")).constData()) == 0);
        }

        replace(target, fresh);

        QCOMPARE(contentOf(real), fresh);
        QCOMPARE(contentOf(target), fresh);
        if (layout == QLatin1String("dangling")) {
            QVERIFY(S_ISREG(statOf(real).st_mode));
        } else {
            QCOMPARE(int(statOf(real).st_mode & 07777), mode);
        }
        if (target != real)
            QVERIFY(S_ISLNK(statOf(target).st_mode));
        if (layout == QLatin1String("chain"))
            QVERIFY(S_ISLNK(statOf(at("middle.wav")).st_mode));
        if (layout == QLatin1String("hardlinks")) {
            QCOMPARE(statOf(real).st_ino, inode);
            QCOMPARE(contentOf(at("second.wav")), fresh);
            QCOMPARE(contentOf(at("third.wav")), fresh);
            QVERIFY(put(real, "x", mode_t(mode)));  // a shorter content cuts the file
            replace(at("third.wav"), "short");
            QCOMPARE(contentOf(at("second.wav")), QByteArray("short"));
        }
        const QStringList left = QDir(at("real")).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{"song.wav"});
    }

    // Any legal name works: the partial file's name is shortened, never the target's.
    void anyLegalNameLength_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("multibyte");
        QTest::newRow("240 bytes") << 240 << false;
        QTest::newRow("241 bytes") << 241 << false;
        QTest::newRow("255 bytes") << 255 << false;
        QTest::newRow("255 bytes of two-byte characters, cut inside none") << 255 << true;
    }
    void anyLegalNameLength()
    {
        QFETCH(int, bytes);
        QFETCH(bool, multibyte);
        QString name = QStringLiteral(".wav");
        const QString filler = multibyte ? QStringLiteral("\u00e4") : QStringLiteral("a");
        while (name.toUtf8().size() + filler.toUtf8().size() <= bytes)
            name.prepend(filler);
        while (name.toUtf8().size() < bytes)
            name.prepend(QLatin1Char('b'));
        QCOMPARE(name.toUtf8().size(), bytes);
        const QString target = at(name);
        QVERIFY(put(target, "old"));
        ReplacementFile replacement(target);
        QVERIFY(!QFileInfo(replacement.Name()).fileName().contains(QChar::ReplacementCharacter));
        replace(target, "new");
        QCOMPARE(contentOf(target), QByteArray("new"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    }

    void readOnlyTargets_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("0644") << 0644 << true << false;
        QTest::newRow("0444") << 0444 << true << true;
        QTest::newRow("0044: nobody may write") << 0044 << true << true;
        QTest::newRow("missing") << 0 << false << false;
    }
    void readOnlyTargets()
    {
        QFETCH(int, mode);
        QFETCH(bool, exists);
        QFETCH(bool, readOnly);
        const QString target = at("file.wav");
        if (exists)
            QVERIFY(put(target, "old", mode_t(mode)));
        QCOMPARE(ReplacementFile::IsReadOnly(target), readOnly);
        const QString link = at("link.wav");
        QVERIFY(QFile::link(target, link));
        QCOMPARE(ReplacementFile::IsReadOnly(link), readOnly);
    }

    // With consent a read-only target with another hard link is overwritten and stays read-only.
    void readOnlyHardLinkedTargetGetsTheContent()
    {
        const QString target = at("file.wav");
        QVERIFY(put(target, "old", 0444));
        QVERIFY(::link(path(target).constData(), path(at("other.wav")).constData()) == 0);
        replace(target, "new");
        QCOMPARE(contentOf(at("other.wav")), QByteArray("new"));
        QCOMPARE(int(statOf(target).st_mode & 07777), 0444);
    }

    // Uncommitted, the new file is removed and the target untouched.
    void abandonedReplacementLeavesTheTarget()
    {
        const QString target = at("file.wav");
        QVERIFY(put(target, "old"));
        {
            ReplacementFile replacement(target);
            replacement.Create();
            QCOMPARE(::write(replacement.Descriptor(), "half", 4), ssize_t(4));
        }
        QCOMPARE(contentOf(target), QByteArray("old"));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"file.wav"});
    }

    // Relative links are followed the way the system follows them: ".." in a link's target
    // leaves the folder the link really lies in. home/music is a link to ../real/music, whose
    // song.wav links to ../other/song.wav: the file meant is real/other/song.wav, not
    // home/other/song.wav. The read-only check looks at that same file.
    void relativeLinkChainResolvedByTheSystem()
    {
        for (const char *folder : {"home/other", "real/music", "real/other"})
            QVERIFY(QDir().mkpath(at(folder)));
        QVERIFY(::symlink("../real/music", path(at("home/music")).constData()) == 0);
        QVERIFY(::symlink("../other/song.wav", path(at("real/music/song.wav")).constData()) == 0);
        QVERIFY(put(at("real/other/song.wav"), "real", 0444));
        QVERIFY(put(at("home/other/song.wav"), "unrelated", 0644));
        const QString target = at("home/music/song.wav");
        QVERIFY(ReplacementFile::IsReadOnly(target));
        QCOMPARE(ReplacementFile(target).Target(),
                 QFileInfo(at("real/other/song.wav")).canonicalFilePath());

        replace(target, "new");
        QCOMPARE(contentOf(at("real/other/song.wav")), QByteArray("new"));
        QCOMPARE(contentOf(at("home/other/song.wav")), QByteArray("unrelated"));
        QVERIFY(S_ISLNK(statOf(at("real/music/song.wav")).st_mode));
    }

    // A target with another hard link is overwritten in place. The room is reserved before the
    // old content changes, so running out of it then leaves the target whole and nothing beside
    // it; failing during the copy keeps the complete new file, and the message says where.
    void failedInPlaceCopy_data()
    {
        QTest::addColumn<bool>("duringCopy");
        QTest::newRow("no room for the new size") << false;
        QTest::newRow("copy fails half way") << true;
    }
    void failedInPlaceCopy()
    {
        QFETCH(bool, duringCopy);
        const QString folder = at("disk");
        std::unique_ptr<SmallDisk> disk;
        if (!duringCopy) {
            disk = std::make_unique<SmallDisk>(folder, 512);
            if (!disk->mounted())
                QSKIP("mounting a small tmpfs needs root");
        }
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + "/linked.wav";
        QVERIFY(put(target, QByteArray(1000, 'o')));
        QVERIFY(::link(path(target).constData(), path(folder + "/other.wav").constData()) == 0);
        const QByteArray fresh(300000, 'n');
        QString message;
        QString name;
        QByteArray targetBeforeCopy;
        {
            ReplacementFile replacement(target);
            name = replacement.Name();
            replacement.Create();
            QCOMPARE(::write(replacement.Descriptor(), fresh.constData(), size_t(fresh.size())),
                     ssize_t(fresh.size()));
            std::unique_ptr<FileSizeLimit> limit;
            replacement.BeforeOverwrite = [&] {
                targetBeforeCopy = contentOf(target);
                if (duringCopy)
                    limit = std::make_unique<FileSizeLimit>(100000);
            };
            try {
                replacement.Commit();
            } catch (const EngineError &e) {
                message = e.message();
            }
        }
        QVERIFY(!message.isEmpty());
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        if (!duringCopy) {
            QCOMPARE(contentOf(target), QByteArray(1000, 'o'));
            QVERIFY(targetBeforeCopy.isEmpty());  // the copy never started
            QCOMPARE(left, (QStringList{"linked.wav", "other.wav"}));
        } else {
            QCOMPARE(targetBeforeCopy, QByteArray(1000, 'o'));
            QVERIFY2(message.contains(name), qPrintable(message));
            QCOMPARE(contentOf(name), fresh);
            QCOMPARE(left.size(), 3);
        }
    }
};

QTEST_GUILESS_MAIN(tst_ReplacementFile)
#include "tst_ReplacementFile.moc"
