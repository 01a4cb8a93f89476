/*
 * Tests FileCopy::copy, which takes a source descriptor and offset, a target descriptor and offset
 * and a byte count, and returns how many bytes it copied. Each row writes a 3 MiB pattern as the
 * source, opens the target read-write, copies, then reads the target back to check its size and
 * bytes. Descriptors live in Fd and are closed before the target is read. A source that cannot be
 * read makes copy throw EngineError.
 */
#include "core/EngineError.h"
#include "core/FileCopy.h"
#include "WriterFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <unistd.h>

namespace {

// An open descriptor, closed on every way out of a test.
struct Fd {
    // Holds -1 when open failed; only a valid descriptor is closed.
    int fd;
    explicit Fd(const QString &path, int flags)
        : fd(::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, 0600)) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// 3 MiB of bytes that tell where they came from.
QByteArray pattern()
{
    QByteArray bytes(3 << 20, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF);
    return bytes;
}

} // namespace

// Byte ranges copied between files: in the kernel within one file system, through a buffer
// between two (the source in /dev/shm, when there is one), stopping where the source ends.
class tst_FileCopy : public QObject {
    Q_OBJECT
private slots:
    void copiesTheRange_data()
    {
        QTest::addColumn<bool>("otherFileSystem");
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<qint64>("copied");
        QTest::newRow("same folder, odd offsets") << false << qint64(44) << qint64(7)
                                                  << qint64(3000001) << qint64(3000001);
        // Ten bytes remain after the offset, so asking for 100 copies 10.
        QTest::newRow("same folder, past the source's end") << false << qint64(3 << 20) - 10
                                                            << qint64(0) << qint64(100) << qint64(10);
        QTest::newRow("other file system, several buffers") << true << qint64(1) << qint64(44)
                                                            << qint64(3 << 20) - 1
                                                            << qint64(3 << 20) - 1;
        QTest::newRow("nothing") << false << qint64(0) << qint64(0) << qint64(0) << qint64(0);
    }
    void copiesTheRange()
    {
        QFETCH(bool, otherFileSystem);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(qint64, bytes);
        QFETCH(qint64, copied);
        if (otherFileSystem && !QFileInfo(QStringLiteral("/dev/shm")).isWritable())
            QSKIP("no /dev/shm here");
        QTemporaryDir dir;
        QTemporaryDir shm(QStringLiteral("/dev/shm/tst_FileCopy-XXXXXX"));
        const QString source = (otherFileSystem ? shm.path() : dir.path()) + "/source";
        const QString target = dir.filePath("target");
        const QByteArray data = pattern();
        QVERIFY(WriterFiles::write(source, data));
        {
            Fd in(source, O_RDONLY);
            Fd out(target, O_RDWR | O_CREAT);
            QVERIFY(in.fd >= 0 && out.fd >= 0);
            QCOMPARE(FileCopy::copy(in.fd, from, out.fd, to, bytes), copied);
        }
        const QByteArray written = WriterFiles::read(target);
        // The copy writes at offset to, so the file ends at to + copied; a zero copy leaves the
        // new file empty.
        QCOMPARE(written.size(), copied ? to + copied : 0);
        QVERIFY(written.mid(to) == data.mid(from, copied));
    }

    void unreadableSourceThrows()
    {
        QTemporaryDir dir;
        Fd out(dir.filePath("target"), O_RDWR | O_CREAT);
        // The target is opened again write-only and passed as the source, so reading from it
        // fails.
        Fd in(dir.filePath("target"), O_WRONLY);
        QVERIFY_THROWS_EXCEPTION(EngineError, FileCopy::copy(in.fd, 0, out.fd, 0, 10));
    }
};

QTEST_MAIN(tst_FileCopy)
#include "tst_FileCopy.moc"
