#include "core/EngineError.h"
#include "FileSizeLimit.h"
#include "document/ReplacementFile.h"
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

// The user id links are planted as when root runs the tests: another user's.
constexpr uid_t Other = 65534;

// Plants a symbolic link Name -> Target from a second process (as another user when root may
// say so), as someone sharing the folder would.
bool plantLink(const QString &Target, const QString &Name)
{
    QStringList command{QStringLiteral("ln"), QStringLiteral("-s"), Target, Name};
    if (::geteuid() == 0)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
            + command;
    return QProcess::execute(command.takeFirst(), command) == 0;
}

// Sets a value under /proc/sys while alive, and puts the old one back.
class SystemSetting {
public:
    SystemSetting(const QString &Name, const QByteArray &Value) : m_file(Name)
    {
        if (!m_file.open(QIODevice::ReadWrite))
            return;
        m_old = m_file.readAll().trimmed();
        m_file.close();
        m_set = write(Value) && read() == Value;
    }
    ~SystemSetting()
    {
        if (!m_old.isEmpty())
            write(m_old);
    }
    bool set() const { return m_set; }

private:
    bool write(const QByteArray &Value)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            return false;
        const bool ok = m_file.write(Value + '\n') > 0;
        m_file.close();
        return ok;
    }
    QByteArray read()
    {
        if (!m_file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray value = m_file.readAll().trimmed();
        m_file.close();
        return value;
    }
    QFile m_file;
    QByteArray m_old;
    bool m_set = false;
};

// The message a replacement of Target fails with at once, '' when it does not.
QString refusal(const QString &Target, ReplacementFile::Mode How = ReplacementFile::Mode::Replace)
{
    try {
        ReplacementFile replacement(Target, How);
        replacement.Create();
        replacement.Commit();
    } catch (const EngineError &e) {
        return e.message();
    }
    return QString();
}

} // namespace

class tst_ReplacementFile : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString at(const QString &name) const { return m_dir.filePath(name); }

private slots:
    void init()
    {
        ReplacementFile::BeforeCommit = nullptr;
        QDir dir(m_dir.path());
        dir.removeRecursively();
        QVERIFY(QDir().mkpath(m_dir.path()));
        QVERIFY(::chmod(path(m_dir.path()).constData(), 0700) == 0);
    }
    void cleanup() { ReplacementFile::BeforeCommit = nullptr; }

    // A target that is no regular file (reached through a link or not) is refused before
    // anything is written, and the message says what it is; the node stays what it was.
    void nodesThatAreNoFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("throughLink");
        QTest::addColumn<QString>("said");
        QTest::newRow("FIFO") << "fifo" << false << "is a FIFO (named pipe)";
        QTest::newRow("link to a FIFO") << "fifo" << true << "is a FIFO (named pipe)";
        QTest::newRow("link to a character device") << "device" << true
                                                    << "is a character device";
        QTest::newRow("folder") << "folder" << false << "is a folder";
    }
    void nodesThatAreNoFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, throughLink);
        QFETCH(QString, said);
        QVERIFY(QDir().mkpath(at("nodes")));
        const QString node = at("nodes/node.wav");
        if (kind == QLatin1String("fifo")) {
            QVERIFY(::mkfifo(path(node).constData(), 0666) == 0);
        } else if (kind == QLatin1String("device")) {
            // A stand-in for /dev/null: the same device, made where the test may break it.
            if (::mknod(path(node).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
                QSKIP("making a character device needs root");
        } else {
            QVERIFY(QDir().mkpath(node));
        }
        const mode_t type = statOf(node).st_mode & S_IFMT;
        const QString target = throughLink ? at("link.wav") : node;
        if (throughLink)
            QVERIFY(QFile::link(node, target));
        const QString message = refusal(target);
        QVERIFY2(message.contains(said) && message.contains(node), qPrintable(message));
        QCOMPARE(statOf(node).st_mode & S_IFMT, type);
        QCOMPARE(QDir(at("nodes")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                             | QDir::NoDotAndDotDot),
                 QStringList{"node.wav"});
    }

    // A FIFO that takes the target's place while the new file is written is not replaced.
    void nodeAppearingBeforeTheCommit()
    {
        const QString target = at("late.wav");
        ReplacementFile::BeforeCommit = [&](const QString &) {
            QVERIFY(::mkfifo(path(target).constData(), 0666) == 0);
        };
        const QString message = refusal(target);
        QVERIFY2(message.contains("is a FIFO"), qPrintable(message));
        QVERIFY(S_ISFIFO(statOf(target).st_mode));
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                              | QDir::NoDotAndDotDot),
                 QStringList{"late.wav"});
    }

    // A replacement that may not replace anything: whatever holds the name, from before or
    // planted by another process between the check and the commit, stays as it is, and no link
    // at the name is followed (a private file, a new file inside a private folder).
    void neverReplacesAnything_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("planted");  // between the check and the commit
        QTest::newRow("a file") << "file" << false;
        QTest::newRow("link to a private file") << "victim" << false;
        QTest::newRow("link into a private folder") << "private" << false;
        QTest::newRow("link to a private file, planted") << "victim" << true;
        QTest::newRow("link into a private folder, planted") << "private" << true;
    }
    void neverReplacesAnything()
    {
        QFETCH(QString, what);
        QFETCH(bool, planted);
        QVERIFY(QDir().mkpath(at("shared")));
        QVERIFY(QDir().mkpath(at("private")));
        QVERIFY(::chmod(path(m_dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(path(at("shared")).constData(), 01777) == 0);
        QVERIFY(::chmod(path(at("private")).constData(), 0700) == 0);
        const QString victim = at("private/secret");
        QVERIFY(put(victim, "secret", 0600));
        const QString target = at("shared/01 piece.wav");
        const QString pointed = what == QLatin1String("victim") ? victim : at("private/new.wav");
        const auto plant = [&] {
            if (what == QLatin1String("file"))
                QVERIFY(put(target, "theirs"));
            else
                QVERIFY(plantLink(pointed, target));
        };
        QString message;
        if (planted) {
            ReplacementFile::BeforeCommit = [&](const QString &) { plant(); };
            message = refusal(target, ReplacementFile::Mode::Never);
        } else {
            plant();
            message = refusal(target, ReplacementFile::Mode::Never);
        }
        QVERIFY2(message.contains("exists already") && message.contains(target),
                 qPrintable(message));
        QCOMPARE(contentOf(victim), QByteArray("secret"));
        QCOMPARE(int(statOf(victim).st_mode & 07777), 0600);
        QVERIFY(!QFileInfo::exists(at("private/new.wav")));
        if (what == QLatin1String("file"))
            QCOMPARE(contentOf(target), QByteArray("theirs"));
        else
            QVERIFY(S_ISLNK(statOf(target).st_mode));
        QCOMPARE(QDir(at("shared")).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                              | QDir::NoDotAndDotDot),
                 QStringList{"01 piece.wav"});
    }

    // With fs.protected_symlinks on, the system refuses to follow another user's link in a
    // sticky folder others may write: so does the save, whether the link leads to a file or to
    // a name not there yet. The file stays; nothing is made.
    void protectedSymlinksApply_data()
    {
        QTest::addColumn<bool>("dangling");
        QTest::newRow("link to a file") << false;
        QTest::newRow("link to a name not there yet") << true;
    }
    void protectedSymlinksApply()
    {
        QFETCH(bool, dangling);
        if (::geteuid() != 0)
            QSKIP("planting another user's link needs root");
        const SystemSetting protection(QStringLiteral("/proc/sys/fs/protected_symlinks"), "1");
        if (!protection.set())
            QSKIP("fs.protected_symlinks cannot be set here");
        QVERIFY(QDir().mkpath(at("shared")));
        QVERIFY(QDir().mkpath(at("private")));
        QVERIFY(::chmod(path(m_dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(path(at("shared")).constData(), 01777) == 0);
        const QString victim = at("private/root-only");
        QVERIFY(put(victim, "root's", 0600));
        const QString pointed = dangling ? at("private/new.wav") : victim;
        const QString target = at("shared/song.wav");
        QVERIFY(QFile::link(pointed, target));
        QVERIFY(::lchown(path(target).constData(), Other, Other) == 0);
        QFile shell(target);
        QVERIFY(!shell.open(QIODevice::ReadOnly));  // what the system itself does

        const QString message = refusal(target);
        QVERIFY2(!message.isEmpty(), "the save followed the link");
        QCOMPARE(contentOf(victim), QByteArray("root's"));
        QVERIFY(!QFileInfo::exists(at("private/new.wav")));
        QVERIFY(!ReplacementFile::IsReadOnly(target));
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
