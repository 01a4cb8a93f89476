#include "app/Mp3SourceInfo.h"

#include <QFile>
#include <sys/stat.h>

namespace {

// Bytes read from the start of the file: room for a tag with cover art before the first frame.
constexpr qint64 HeadBytes = 256 * 1024;

// Layer III kbit/s by bitrate index: MPEG-1, then MPEG-2 and 2.5.
constexpr int Mpeg1Rates[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int Mpeg2Rates[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

uint8_t at(const QByteArray &bytes, qsizetype i)
{
    return i < bytes.size() ? uint8_t(bytes[i]) : 0;
}

// Where the audio starts: after an ID3v2 tag (10-byte header, sync-safe size, optional footer).
qsizetype afterTag(const QByteArray &bytes)
{
    if (!bytes.startsWith("ID3") || bytes.size() < 10)
        return 0;
    const qsizetype size = (qsizetype(at(bytes, 6) & 0x7F) << 21) | (qsizetype(at(bytes, 7) & 0x7F) << 14)
                           | (qsizetype(at(bytes, 8) & 0x7F) << 7) | qsizetype(at(bytes, 9) & 0x7F);
    return 10 + size + ((at(bytes, 5) & 0x10) ? 10 : 0);
}

} // namespace

TMp3SourceInfo TMp3SourceInfo::fromFile(const QString &FileName)
{
    // Only a regular file is read again: a FIFO's data went to the decoder, and opening it
    // here would wait for a writer on the GUI thread.
    struct stat info {};
    if (::stat(QFile::encodeName(FileName).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromBytes(file.read(HeadBytes));
}

TMp3SourceInfo TMp3SourceInfo::fromBytes(const QByteArray &Head)
{
    for (qsizetype i = afterTag(Head); i + 4 <= Head.size(); ++i) {
        const uint8_t b1 = at(Head, i + 1), b2 = at(Head, i + 2), b3 = at(Head, i + 3);
        const int version = (b1 >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layer = (b1 >> 1) & 3;    // 1 = layer III
        const int rateIndex = b2 >> 4;
        if (at(Head, i) != 0xFF || (b1 & 0xE0) != 0xE0 || version == 1 || layer != 1
            || rateIndex == 0 || rateIndex == 15 || ((b2 >> 2) & 3) == 3)
            continue;
        TMp3SourceInfo info;
        info.Valid = true;
        info.Bitrate = (version == 3 ? Mpeg1Rates : Mpeg2Rates)[rateIndex];
        const bool mono = (b3 >> 6) == 3;
        const qsizetype sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        const QByteArray tag = Head.mid(i + 4 + sideInfo, 4);
        if (tag == "Xing" || Head.mid(i + 36, 4) == "VBRI")
            info.Mode = 1;
        return info;
    }
    return {};
}
