// The save's read-back refuses an RF64 file whose ds64 sizes disagree with the file, whatever
// 64-bit values they hold (sizes near 2^63 once overflowed the check), and accepts one whose
// sizes agree.
#include "core/EngineError.h"
#include "document/SaveVerifier.h"

#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Writes the low Count bytes of Value from Offset on, least significant byte first; for Value 28
// and Count 4 that is 1C 00 00 00. The bytes must already exist, because nothing here grows the
// array.
void putLittle(QByteArray &Bytes, int Offset, uint64_t Value, int Count)
{
    for (int i = 0; i < Count; ++i)
        Bytes[Offset + i] = char((Value >> (8 * i)) & 0xFF);
}

// An RF64 file of 2-channel 16-bit audio holding Frames frames, with the ds64 sizes given.
QByteArray rf64(int64_t Frames, uint64_t RiffSize, uint64_t DataSize)
{
    QByteArray bytes("RF64\xFF\xFF\xFF\xFFWAVEds64", 16);
    // Makes room for the ds64 chunk's 4-byte size and its 28-byte body: the RIFF size, the data
    // size and the frame count of 8 bytes each, then a 4-byte table length left at zero.
    bytes.append(QByteArray(4 + 28, '\0'));
    putLittle(bytes, 16, 28, 4);
    putLittle(bytes, 20, RiffSize, 8);
    putLittle(bytes, 28, DataSize, 8);
    putLittle(bytes, 36, uint64_t(Frames), 8);
    bytes.append("fmt ");
    QByteArray format(4 + 16, '\0');
    putLittle(format, 0, 16, 4);
    putLittle(format, 4, 1, 2);       // PCM
    putLittle(format, 6, 2, 2);       // channels
    putLittle(format, 8, 44100, 4);
    putLittle(format, 12, 44100 * 4, 4);
    putLittle(format, 16, 4, 2);      // block align
    putLittle(format, 18, 16, 2);
    bytes.append(format);
    bytes.append("data");
    // The data chunk's own 32-bit size is left all ones, so only the ds64 data size gives its
    // length.
    bytes.append(QByteArray(4, '\xFF'));
    bytes.append(QByteArray(int(Frames * 4), '\x11'));
    return bytes;
}

} // namespace

class tst_SaveVerifier : public QObject {
    Q_OBJECT
private slots:
    void rf64Sizes_data()
    {
        constexpr int64_t Frames = 100;
        // The sizes passed in do not change the length, so this is the file every row writes: 16 +
        // 32 + 24 + 8 + 400 = 480 bytes. Its agreeing RIFF size is 480 - 8 = 472 and its data size
        // is 100 × 4 = 400.
        const uint64_t size = uint64_t(rf64(Frames, 0, 0).size());
        QTest::addColumn<uint64_t>("riffSize");
        QTest::addColumn<uint64_t>("dataSize");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("sizes agree") << size - 8 << uint64_t(Frames * 4) << true;
        QTest::newRow("RIFF size 2^63 - 1") << uint64_t(INT64_MAX) << uint64_t(Frames * 4) << false;
        QTest::newRow("RIFF size 2^64 - 1") << UINT64_MAX << uint64_t(Frames * 4) << false;
        QTest::newRow("data size 2^63") << size - 8 << (uint64_t(1) << 63) << false;
        // 471 instead of 472: a mismatch of a single byte must be refused too.
        QTest::newRow("RIFF size one short") << size - 9 << uint64_t(Frames * 4) << false;
    }
    void rf64Sizes()
    {
        QFETCH(uint64_t, riffSize);
        QFETCH(uint64_t, dataSize);
        QFETCH(bool, accepted);
        constexpr int64_t Frames = 100;
        const QByteArray bytes = rf64(Frames, riffSize, dataSize);
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("out.wav"));
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
        // Closing flushes QFile's buffer before the raw descriptor reads the file.
        file.close();
        // check takes a POSIX descriptor, not a file name, so the file is opened again read-only.
        const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        SaveExpectation expected;
        expected.Extension = QStringLiteral("wav");
        expected.Size = bytes.size();
        expected.Frames = Frames;
        expected.BlockAlign = 4;
        QString error;
        try {
            SaveVerifier::check(fd, expected);
        } catch (const EngineError &e) {
            error = e.message();
        }
        ::close(fd);
        if (accepted)
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY2(error.contains(QStringLiteral("does not match its size")), qPrintable(error));
    }
};

QTEST_GUILESS_MAIN(tst_SaveVerifier)
#include "tst_SaveVerifier.moc"
