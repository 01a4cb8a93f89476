// The sample store: opening and creating, window moves, clamping of block calls, and every
// refusal with its message.
#include "core/DiskSpace.h"
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "TestSignal.h"
#include "core/WaveFormat.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <functional>
#include <unistd.h>

namespace {

// The message of the EngineError that `fn` throws; "(nothing thrown)" otherwise.
QString failureOf(const std::function<void()> &fn)
{
    // Only EngineError is caught; any other exception passes out of the test. A call that returns
    // normally gives the fixed text below.
    try {
        fn();
    } catch (const EngineError &error) {
        return error.message();
    }
    return QStringLiteral("(nothing thrown)");
}

QString osError(int code)
{
    // The exact text EngineError gives for an errno value, so the expectations follow the
    // platform's own wording of it.
    return EngineError::fromErrno(code).message();
}

} // namespace

class tst_TLargeFile : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A file of exactly `bytes` bytes: a header (when it fits) and then the byte pattern i & 0xFF.
    QString rawFile(const QString &name, int bytes)
    {
        // Byte i holds i & 0xFF, so every sample's value follows from its offset alone, and the
        // first 44 bytes fill the header's place.
        QByteArray data(bytes, '\0');
        for (int i = 0; i < bytes; ++i)
            data[i] = char(i & 0xFF);
        QFile file(path(name));
        // An empty name comes back when the file cannot be opened for writing.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(data);
        return file.fileName();
    }

    // A store of `count` samples whose sample i is (i * 7) as int16.
    QString patternStore(const QString &name, int count)
    {
        std::vector<int16_t> samples(count);
        // int16_t(i * 7) wraps once i * 7 passes 32767, from i = 4682 on. The checks compute their
        // expectations with the same cast, so both sides wrap alike.
        for (int i = 0; i < count; ++i)
            samples[i] = int16_t(i * 7);
        TestSignal::writeWav16(path(name), 44100, 1, samples);
        return path(name);
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    // Runs after every test function and sets the override back to -1, so a free-space figure
    // faked by one test does not reach the next.
    void cleanup() { DiskSpace::setOverride(-1); }

    // The count is the bytes after the 44-byte header, halved and rounded down: 45 gives 0, 47
    // gives 1, and 44 + 524288 + 2 gives 262145.
    void openCounts_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<uint>("count");
        QTest::newRow("header only") << 44 << 0u;
        QTest::newRow("45 bytes") << 45 << 0u;
        QTest::newRow("46 bytes") << 46 << 1u;
        QTest::newRow("47 bytes, odd byte ignored") << 47 << 1u;
        QTest::newRow("one window and a bit") << 44 + 524288 + 2 << 262145u;
    }
    void openCounts()
    {
        QFETCH(int, bytes);
        QFETCH(uint, count);
        const QString name = rawFile(QStringLiteral("raw.wav"), bytes);
        TLargeFile store(name, false, 0);
        QCOMPARE(store.Count(), int64_t(count));
        QVERIFY(!store.Writable());
        QCOMPARE(store.FileName(), name);
        if (count > 0) {
            // the last sample: bytes 44 + 2 * (count - 1) and the next one
            const int offset = 44 + 2 * int(count - 1);
            // The sample is read as little-endian from those two bytes. With one sample the offset
            // is 44, the bytes are 0x2C and 0x2D, and the result is 0x2D2C.
            const int16_t expected = int16_t((offset & 0xFF) | ((offset + 1) & 0xFF) << 8);
            QCOMPARE(store.ReadSample(count - 1), expected);
            QCOMPARE(store.PeekSample(count - 1), expected);
        }
        // Reading one past the last index throws, and the message gives the valid range; with no
        // samples that range reads [0..-1].
        QCOMPARE(failureOf([&] { store.ReadSample(count); }),
                 QStringLiteral("Index %1 out of bounds [0..%2]").arg(count).arg(int(count) - 1));
    }

    void emptyStoreMessages()
    {
        TLargeFile store(rawFile(QStringLiteral("empty.wav"), 44), false, 0);
        QCOMPARE(failureOf([&] { store.ReadSample(0); }),
                 QStringLiteral("Index 0 out of bounds [0..-1]"));
        QCOMPARE(failureOf([&] { store.PeekSample(-1); }),
                 QStringLiteral("Index -1 out of bounds [0..-1]"));
        int16_t buffer[4];
        // A block read on an empty store returns 0 bytes instead of throwing.
        QCOMPARE(store.ReadBlock(buffer, 0, 4), int64_t(0));
    }

    void tooSmall()
    {
        // One byte short of the 44-byte header.
        const QString name = rawFile(QStringLiteral("small.wav"), 43);
        QCOMPARE(failureOf([&] { TLargeFile store(name, false, 0); }),
                 QStringLiteral("Invalid WAV file: file too small."));
    }

    void missingFile()
    {
        QCOMPARE(failureOf([&] { TLargeFile store(path(QStringLiteral("none.wav")), false, 0); }),
                 osError(ENOENT));
        // The message for ENOENT starts with its code, 2, followed by a CR LF pair.
        QVERIFY(osError(ENOENT).startsWith(QStringLiteral("System error, (OS Code 2):\r\n")));
    }

    // The only limit is the folder's free space, checked before the file is made; the message
    // says how much is needed and how much there is.
    void notEnoughDiskSpace_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<qint64>("free");
        // Each row gives the size needed and the free bytes; one byte less than the 1044 needed is
        // already refused.
        QTest::newRow("one byte short") << qint64(1044) << qint64(1043);
        QTest::newRow("past 4 GB") << qint64(5000000044LL) << qint64(4000000000LL);
    }
    void notEnoughDiskSpace()
    {
        QFETCH(qint64, size);
        QFETCH(qint64, free);
        const QString name = path(QStringLiteral("full.wav"));
        DiskSpace::setOverride(free);
        const QLocale locale;
        // Both figures appear in the current locale's data-size format, after the folder that
        // would hold the file.
        QCOMPARE(failureOf([&] { TLargeFile store(name, true, size); }),
                 QStringLiteral("Not enough disk space. The temporary folder %1 has %2 free; "
                                "%3 are needed.")
                     .arg(m_dir.path(), locale.formattedDataSize(free),
                          locale.formattedDataSize(size)));
        // The refusal comes before the file is created, so nothing is left behind.
        QVERIFY(!QFile::exists(name));
    }
    void enoughDiskSpace()
    {
        const QString name = path(QStringLiteral("fits.wav"));
        // Free space equal to the size needed is enough; 1044 bytes hold (1044 - 44) / 2 = 500
        // samples.
        DiskSpace::setOverride(1044);
        TLargeFile store(name, true, 1044);
        QCOMPARE(store.Count(), int64_t(500));
    }

    // Sample positions past 2^31 and bytes past 2^32: a sparse float store of 10 GB (no blocks but
    // the few written) is read and written at such indexes through every call.
    void positionsPast32Bits()
    {
        const QString name = path(QStringLiteral("sparse.wav"));
        // 2600000000 × 4 = 10.4e9 bytes, well past 2^32, and sample indexes go past 2^31 =
        // 2147483648.
        const int64_t samples = 2600000000LL;  // past 2^31 samples, 10.4 GB of floats
        {
            QFile file(name);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const TWaveHeader header = MakeWaveHeader(48000, 2, samples * 4, TStoreKind::Float32);
            // The data size does not fit in 32 bits, so the header's DataSize holds all ones.
            QCOMPARE(header.DataSize, 0xFFFFFFFFu);
            file.write(reinterpret_cast<const char *>(&header), sizeof header);
            // resize extends the file without writing sample data; if it fails, the test is
            // skipped rather than failed.
            if (!file.resize(44 + samples * 4))
                QSKIP("the file system cannot hold a sparse 10 GB file");
        }
        // The header counts as complete for the full file length even though its 32-bit size is
        // saturated.
        QVERIFY(IsCompleteStoreHeader(MakeWaveHeader(48000, 2, samples * 4, TStoreKind::Float32),
                                      44 + samples * 4));
        TLargeFile store(name, false, 0);
        QCOMPARE(store.Kind(), TStoreKind(TStoreKind::Float32));
        QCOMPARE(store.Count(), samples);
        const int64_t far = samples - 3;
        const float values[3] = {0.5f, -1.25f, 3.0f};
        {
            const int fd = ::open(QFile::encodeName(name).constData(), O_WRONLY);
            QVERIFY(fd >= 0);
            // The three floats are written with pwrite, outside the store, at byte 44 + far × 4,
            // which is past 2^32.
            QCOMPARE(::pwrite(fd, values, sizeof values, off_t(44 + far * 4)), ssize_t(sizeof values));
            ::close(fd);
        }
        float got[4] = {};
        // Four samples are asked from three before the end, so only 12 bytes come back.
        QCOMPARE(store.ReadBlock(got, far, 4), int64_t(12));  // clamped at the end
        QCOMPARE(std::vector<float>(got, got + 3), std::vector<float>(values, values + 3));
        // ReadSample gives the 16-bit scale, where 0.5 becomes 16384; the -1.25 read below is
        // beyond full scale and becomes -32768.
        QCOMPARE(store.ReadSample(far), int16_t(16384));
        QCOMPARE(store.PeekSample(far + 1), int16_t(-32768));  // clipped on the 16-bit scale
        // This sample was never written, so it reads as zero.
        QCOMPARE(store.ReadSample(int64_t(1) << 31), int16_t(0));
        QCOMPARE(failureOf([&] { store.ReadSample(samples); }),
                 QStringLiteral("Index %1 out of bounds [0..%2]").arg(samples).arg(samples - 1));
    }

    void freeSpaceOfRealFolder()
    {
        QVERIFY(DiskSpace::available(m_dir.path()) > 0);
        // A folder that does not exist reports 0 free bytes instead of an error.
        QCOMPARE(DiskSpace::available(QStringLiteral("/no/such/folder/")), int64_t(0));
    }

    // Whatever was planted under a store's name is never followed, truncated or written: a link
    // to another file, a second name of another file, a file with content.
    void plantedNameNeverFollowed_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("symbolic link") << QStringLiteral("symlink");
        QTest::newRow("dangling symbolic link") << QStringLiteral("dangling");
        QTest::newRow("hard link") << QStringLiteral("hardlink");
        QTest::newRow("file with content") << QStringLiteral("content");
    }

    void plantedNameNeverFollowed()
    {
        QFETCH(QString, kind);
        const QString victim = rawFile(QStringLiteral("victim-") + kind, 300);
        // The victim's bytes before anything is tried, compared again at the end.
        const QByteArray before = [&] {
            QFile file(victim);
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();
        const QString name = path(QStringLiteral("planted-") + kind + QStringLiteral(".tmp"));
        // There are four plantings: a symbolic link to the victim, a link to a name that does not
        // exist yet, a second hard name for the victim, and a copy holding the victim's 300 bytes.
        if (kind == QLatin1String("symlink"))
            QVERIFY(QFile::link(victim, name));
        else if (kind == QLatin1String("dangling"))
            QVERIFY(QFile::link(path(QStringLiteral("not-yet-") + kind), name));
        else if (kind == QLatin1String("hardlink"))
            QCOMPARE(::link(QFile::encodeName(victim).constData(),
                            QFile::encodeName(name).constData()), 0);
        else
            QVERIFY(QFile::copy(victim, name));

        // Both a writable store and OpenReserved must refuse the planted name with a system error,
        // for each of the four kinds.
        QVERIFY(failureOf([&] { TLargeFile store(name, true, 44 + 100); })
                    .startsWith(QStringLiteral("System error")));
        QVERIFY(failureOf([&] { ::close(TLargeFile::OpenReserved(name, O_WRONLY)); })
                    .startsWith(QStringLiteral("System error")));
        QFile file(victim);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        // The dangling link's target must not have been created through it.
        QVERIFY(!QFile::exists(path(QStringLiteral("not-yet-") + kind)));
    }

    void createWritable()
    {
        // A reserved name: the empty file the temporary-name reservation leaves.
        const QString name = rawFile(QStringLiteral("reserved.wav"), 0);
        // The name starts out readable by group and others, so the check below shows that the
        // store takes those bits away.
        QFile::setPermissions(name, QFile::Permissions(0x6666));  // readable by everybody
        {
            // 44 + 20 bytes make 10 samples, which read back as zeros before anything is written.
            TLargeFile store(name, true, 44 + 20);
            QVERIFY(store.Writable());
            QCOMPARE(store.Count(), int64_t(10));
            for (uint32_t i = 0; i < 10; ++i)
                QCOMPARE(store.ReadSample(i), int16_t(0));  // zero-filled
            const TWaveHeader header = MakeWaveHeader(8000, 1, 20);
            store.WriteHeader(&header);
            store.WriteSample(9, -5);
        }
        const QFileInfo info(name);
        // 44 header bytes plus 20 data bytes give 64.
        QCOMPARE(info.size(), 64);  // the file stays after the store is gone
        QCOMPARE(int(info.permissions() & (QFile::ReadGroup | QFile::ReadOther)), 0);
        QCOMPARE(TestSignal::readWav16(name).back(), int16_t(-5));
        TLargeFile reopened(name, false, 0);
        TWaveHeader header;
        reopened.ReadHeader(&header);
        QCOMPARE(header.nSamplesPerSec, 8000u);
        // The RIFF size counts everything after its own 8 bytes: 64 - 8 = 56.
        QCOMPARE(header.RiffSize, 56u);
    }

    void readOnlyRefusals()
    {
        TLargeFile store(patternStore(QStringLiteral("ro.wav"), 100), false, 0);
        // WriteSample and WriteHeader refuse with a fixed message, while WriteBlock gives the OS
        // error EACCES.
        QCOMPARE(failureOf([&] { store.WriteSample(0, 1); }),
                 QStringLiteral("Cannot write to read-only file"));
        const TWaveHeader header = MakeWaveHeader(8000, 1, 200);
        QCOMPARE(failureOf([&] { store.WriteHeader(&header); }),
                 QStringLiteral("Cannot write to read-only file"));
        const int16_t buffer[2] = {1, 2};
        QCOMPARE(failureOf([&] { store.WriteBlock(buffer, 0, 2); }), osError(EACCES));
        QCOMPARE(store.ReadSample(1), int16_t(7));  // still readable afterwards
    }

    void readBlock_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("bytes");
        // The rows follow the clamping. Near the end, 10 samples remain, giving 20 bytes. From
        // 262100, 40000 are asked but only 37900 remain, giving 75800 bytes. At or past the end
        // the result is 0.
        const int count = 300000;  // a little more than two windows
        QTest::newRow("start") << 0 << 100 << 200;
        QTest::newRow("near the end") << count - 10 << 100 << 20;
        QTest::newRow("at the end") << count << 1 << 0;
        QTest::newRow("past the end") << count + 5 << 1 << 0;
        QTest::newRow("nothing") << 5 << 0 << 0;
        QTest::newRow("across windows") << 262100 << 40000 << 75800;
        QTest::newRow("everything") << 0 << count << 2 * count;
    }
    void readBlock()
    {
        QFETCH(int, index);
        QFETCH(int, wanted);
        QFETCH(int, bytes);
        TLargeFile store(patternStore(QStringLiteral("blocks.wav"), 300000), false, 0);
        // The buffer has at least one element, so the check below has a slot even when nothing is
        // asked for; -1 marks entries the call did not write.
        std::vector<int16_t> buffer(std::max(wanted, 1), int16_t(-1));
        QCOMPARE(store.ReadBlock(buffer.data(), index, wanted), int64_t(bytes));
        for (int i = 0; i < bytes / 2; ++i)
            QCOMPARE(buffer[i], int16_t((index + i) * 7));
        if (bytes / 2 < int(buffer.size()))
            QCOMPARE(buffer[bytes / 2], int16_t(-1));  // nothing written past the copied part
        // A null buffer makes the call return 0 bytes.
        QCOMPARE(store.ReadBlock(nullptr, 0, 10), int64_t(0));

        // The streaming read clamps and copies the same way.
        std::vector<int16_t> streamed(buffer.size(), int16_t(-1));
        // ReadStream must copy the same samples and return the same byte count as ReadBlock for
        // every row.
        QCOMPARE(store.ReadStream(streamed.data(), index, wanted), int64_t(bytes));
        QVERIFY(streamed == buffer);
        QCOMPARE(store.ReadStream(nullptr, 0, 10), int64_t(0));
    }

    void streamSeesMappedWrites()
    {
        TLargeFile store(path(QStringLiteral("stream.wav")), true, 44 + 2 * 300000);
        store.WriteSample(299999, 1234);
        int16_t value = 0;
        // A write through the store is visible to ReadStream at once. Of 5 samples asked from the
        // last index only one exists, so 2 bytes come back.
        QCOMPARE(store.ReadStream(&value, 299999, 5), int64_t(2));
        QCOMPARE(value, int16_t(1234));
    }

    void windowsAcrossTheFile()
    {
        const int count = 600000;
        const QString name = path(QStringLiteral("windows.wav"));
        {
            TLargeFile store(name, true, 44 + 2 * int64_t(count));
            // Backwards and forwards, so that the window moves both ways.
            for (int i = count - 1; i >= 0; i -= 997)
                store.WriteSample(i, int16_t(i));
            std::vector<int16_t> block(50000);
            for (int i = 0; i < 50000; ++i)
                block[i] = int16_t(-i);
            // Only 25000 of the 50000 fit before the end. The last 25000 samples therefore hold 0
            // down to -24999, replacing the single writes made there.
            store.WriteBlock(block.data(), count - 25000, 50000);  // clamped at the end
            const TWaveHeader header = MakeWaveHeader(44100, 2, 2 * count);
            store.WriteHeader(&header);
        }
        TLargeFile store(name, false, 0);
        QCOMPARE(store.Count(), int64_t(count));
        // The loop starts 30 steps of 997 (29910 samples) below the last one, so it stays clear of
        // the block's 25000 samples. Every index it visits was written with its own value.
        for (int i = count - 1 - 997 * 30; i >= 0; i -= 997) {
            QCOMPARE(store.ReadSample(i), int16_t(i));
            // Peek and Read must agree at the mirrored index count - 1 - i, so the reads jump
            // between both ends of the file.
            QCOMPARE(store.PeekSample(count - 1 - i), store.ReadSample(count - 1 - i));
        }
        // block[0] is -0, which is 0.
        QCOMPARE(store.ReadSample(count - 25000), int16_t(0));
        QCOMPARE(store.ReadSample(count - 1), int16_t(-24999));
        TWaveHeader header;
        store.ReadHeader(&header);
        QCOMPARE(header.nChannels, uint16_t(2));
    }

    void copyFrom_data()
    {
        QTest::addColumn<int>("srcIndex");
        QTest::addColumn<int>("cnt");
        QTest::addColumn<int>("dstIndex");
        QTest::addColumn<int>("copied");
        // source 40000 samples, target 30000
        QTest::newRow("inside") << 100 << 20000 << 50 << 20000;
        // Traced rows: past the source, 39000 + 5000 runs 4000 beyond 40000, leaving 1000. Past
        // the target, 30000 - 25000 leaves 5000 of room. Past both, 2000 remain in the source but
        // only 500 of room, so 500 are copied.
        QTest::newRow("past the source") << 39000 << 5000 << 0 << 1000;
        QTest::newRow("past the target") << 0 << 40000 << 25000 << 5000;
        QTest::newRow("past both") << 38000 << 9000 << 29500 << 500;
        QTest::newRow("source exhausted") << 40000 << 10 << 0 << 0;
        QTest::newRow("nothing") << 0 << 0 << 0 << 0;
    }
    void copyFrom()
    {
        QFETCH(int, srcIndex);
        QFETCH(int, cnt);
        QFETCH(int, dstIndex);
        QFETCH(int, copied);
        TLargeFile source(patternStore(QStringLiteral("source.wav"), 40000), false, 0);
        // A new store per row: a writable store never reuses a file that has content.
        const QString targetName = path(QStringLiteral("target.wav"));
        // Removes the previous row's target; on a missing name QFile::remove just returns false.
        QFile::remove(targetName);
        // 44 + 60000 bytes hold the 30000-sample target.
        TLargeFile target(targetName, true, 44 + 60000);
        target.CopyFrom(&source, srcIndex, cnt, dstIndex);
        for (int i = 0; i < 30000; ++i) {
            const bool inside = i >= dstIndex && i < dstIndex + copied;
            // Inside the copied span, target sample i holds source sample srcIndex + (i -
            // dstIndex); everything else stays zero.
            const int16_t expected = inside ? int16_t((srcIndex + i - dstIndex) * 7) : 0;
            if (target.ReadSample(i) != expected)
                QFAIL(qPrintable(QStringLiteral("sample %1").arg(i)));
        }
    }

    void copyFromNil()
    {
        // A null source is refused with a message of its own.
        TLargeFile target(path(QStringLiteral("nil.wav")), true, 100);
        QCOMPARE(failureOf([&] { target.CopyFrom(nullptr, 0, 10, 0); }),
                 QStringLiteral("Source file is nil"));
    }
};

QTEST_GUILESS_MAIN(tst_TLargeFile)
#include "tst_TLargeFile.moc"
