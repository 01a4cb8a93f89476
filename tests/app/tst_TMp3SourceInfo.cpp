// How an MP3 file was encoded, read from synthesised frame headers: the bitrate of the first
// frame, and variable bitrate when an encoder's "Xing" or "VBRI" frame comes first.
#include "app/Mp3SourceInfo.h"

#include <QTest>

namespace {

// A frame header (MPEG-1 layer III, 44.1 kHz, given bitrate index and channel mode) followed by
// side information and Tag at the place a first frame carries it.
QByteArray frame(uint8_t version, int rateIndex, bool mono, const QByteArray &tag)
{
    QByteArray bytes(200, '\0');
    bytes[0] = char(0xFF);
    bytes[1] = char(0xE0 | (version << 3) | (1 << 1) | 1);
    bytes[2] = char((rateIndex << 4) | (0 << 2));
    bytes[3] = char(mono ? 0xC0 : 0x00);
    const int side = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    if (tag == "VBRI")
        bytes.replace(36, 4, tag);
    else if (!tag.isEmpty())
        bytes.replace(4 + side, 4, tag);
    return bytes;
}

QByteArray id3(int size)
{
    QByteArray tag("ID3\x04\x00\x00", 6);
    tag += char((size >> 21) & 0x7F);
    tag += char((size >> 14) & 0x7F);
    tag += char((size >> 7) & 0x7F);
    tag += char(size & 0x7F);
    return tag + QByteArray(size, '\0');
}

} // namespace

class tst_TMp3SourceInfo : public QObject {
    Q_OBJECT
private slots:
    void read_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("bitrate");
        QTest::newRow("constant 128") << frame(3, 9, false, "Info") << true << 0 << 128;
        QTest::newRow("constant 320, no tag frame") << frame(3, 14, false, {}) << true << 0 << 320;
        QTest::newRow("variable, stereo") << frame(3, 9, false, "Xing") << true << 1 << 128;
        QTest::newRow("variable, mono") << frame(3, 5, true, "Xing") << true << 1 << 64;
        QTest::newRow("variable, VBRI") << frame(3, 9, false, "VBRI") << true << 1 << 128;
        QTest::newRow("MPEG-2, 64") << frame(2, 8, false, "Info") << true << 0 << 64;
        QTest::newRow("after an ID3v2 tag") << id3(1000) + frame(3, 11, false, "Info") << true << 0 << 192;
        QTest::newRow("sync bytes inside the tag are skipped")
            << id3(4) .replace(10, 4, QByteArray("\xFF\xFB\x90\x00", 4)) + frame(3, 10, false, {})
            << true << 0 << 160;
        QTest::newRow("a WAV file") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16) << false << 0 << 0;
        QTest::newRow("empty") << QByteArray() << false << 0 << 0;
    }
    void read()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, valid);
        QFETCH(int, mode);
        QFETCH(int, bitrate);
        const TMp3SourceInfo info = TMp3SourceInfo::fromBytes(head);
        QCOMPARE(info.Valid, valid);
        QCOMPARE(info.Mode, mode);
        QCOMPARE(info.Bitrate, bitrate);
    }
};

QTEST_MAIN(tst_TMp3SourceInfo)
#include "tst_TMp3SourceInfo.moc"
