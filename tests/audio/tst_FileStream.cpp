/*
 * Tests TFileStream, built from a path and an exclusive flag: Write appends, WriteAt overwrites
 * bytes already written, Size reports the length so far and Close ends the stream. Each test
 * builds the expected bytes alongside and reads the file back with WriterFiles, or checks that
 * system failures surface as EngineError messages starting with the OS error code.
 */
#include "core/EngineError.h"
#include "FileSizeLimit.h"
#include "audio/FileStream.h"
#include "WriterFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>

namespace {


// Byte i is i * 7 + seed; appendsAndPatches seeds with the current offset so each block differs.
QByteArray pattern(int size, int seed)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = char((i * 7 + seed) & 0xFF);
    return out;
}

} // namespace

class tst_FileStream : public QObject {
    Q_OBJECT
private slots:
    // Small and large appends around the 64 KiB buffer, then patches near both ends.
    void appendsAndPatches()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        QByteArray expected;
        TFileStream stream(path, false);
        for (int size : {44, 4096, 70000, 3, 65536, 131072, 1}) {
            const QByteArray block = pattern(size, expected.size());
            stream.Write(block.constData(), size_t(size));
            expected += block;
            // Size counts every byte handed to Write so far.
            QCOMPARE(stream.Size(), int64_t(expected.size()));
        }
        stream.WriteAt(4, "ABCD", 4);
        expected.replace(4, 4, "ABCD");
        stream.Write("tail", 4);
        expected += "tail";
        // Patches the last two bytes of the tail just written.
        stream.WriteAt(expected.size() - 2, "ZZ", 2);
        expected.replace(expected.size() - 2, 2, "ZZ");
        stream.Close();
        // A second Close must be accepted without error.
        stream.Close();
        QCOMPARE(WriterFiles::read(path), expected);
    }

    void exclusiveRefusesAnExistingFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("taken");
        QVERIFY(WriterFiles::write(path, "keep"));
        try {
            TFileStream stream(path, true);
            QFAIL("an existing file was opened exclusively");
        } catch (const EngineError &e) {
            QVERIFY(e.message().startsWith(QStringLiteral("System error, (OS Code %1):").arg(EEXIST)));
        }
        QCOMPARE(WriterFiles::read(path), QByteArray("keep"));
    }

    void fullDiskFails()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("full.bin");
        const QByteArray block = pattern(4096, 0);
        bool failed = false;
        {
            // Writes past 100 KiB fail: 64 blocks of 4096 are 262144 bytes, so a Write or Close
            // throws with EFBIG; the scope lifts the limit before the check.
            FileSizeLimit limit(100 * 1024);
            QVERIFY(limit.active());
            try {
                TFileStream stream(path, false);
                for (int i = 0; i < 64; ++i)
                    stream.Write(block.constData(), size_t(block.size()));
                stream.Close();
            } catch (const EngineError &e) {
                failed = e.message().startsWith(QStringLiteral("System error, (OS Code %1):").arg(EFBIG));
            }
        }
        QVERIFY(failed);
    }
};

QTEST_GUILESS_MAIN(tst_FileStream)
#include "tst_FileStream.moc"
