/*
 * Reads a just-written audio file back through its open descriptor and throws EngineError with a
 * translated reason when the file disagrees with what the save expected. check compares the
 * descriptor's size first, then picks a reader by extension that walks the container's headers
 * with FileBytes, and last reads the tags back when any were given. The RIFF and AIFF readers
 * share chunksOf and find, and every reader reports through fail, so each failure is the same
 * sentence with a different reason.
 */
#include "document/SaveVerifier.h"

#include "audio/AudioTags.h"
#include "core/EngineError.h"
#include "core/FileBytes.h"

#include <QCoreApplication>
#include <array>
#include <cerrno>
#include <sys/stat.h>

namespace {

QString say(const char *Text)
{
    return QCoreApplication::translate("SaveVerifier", Text);
}

[[noreturn]] void fail(const QString &Reason)
{
    throw EngineError(say("The new file did not read back as written (%1); nothing was replaced.").arg(Reason));
}

struct Chunk {
    QByteArray id;
    int64_t offset = -1;  // of the data, after the chunk's header
    int64_t size = 0;
};

// The chunks of a RIFF or IFF file from byte 12 on, up to Size. DataSize >= 0 (RF64's, from
// its ds64 chunk) stands for a data chunk's size field of 0xFFFFFFFF.
QList<Chunk> chunksOf(int Fd, int64_t Size, bool BigEndian, int64_t DataSize = -1)
{
    QList<Chunk> chunks;
    // Each step reads an 8-byte header, a four-byte id and then a 32-bit size in the file's byte
    // order. It skips the data plus one pad byte when the size is odd, e.g. a 5-byte chunk at 12
    // puts the next at 12+8+5+1 = 26. A short read ends the list rather than failing.
    for (int64_t at = 12; at + 8 <= Size;) {
        const QByteArray header = FileBytes::read(Fd, at, 8);
        if (header.size() < 8)
            break;
        Chunk chunk{header.left(4), at + 8,
                    int64_t(BigEndian ? FileBytes::bigValue(header.mid(4))
                                      : FileBytes::littleValue(header.mid(4)))};
        if (DataSize >= 0 && chunk.id == "data" && chunk.size == 0xFFFFFFFF)
            chunk.size = DataSize;
        chunks << chunk;
        at = chunk.offset + chunk.size + (chunk.size & 1);
    }
    return chunks;
}

const Chunk *find(const QList<Chunk> &Chunks, const char *Id)
{
    for (const Chunk &chunk : Chunks)
        if (chunk.id == Id)
            return &chunk;
    return nullptr;
}

void checkContainer(int Fd, int64_t Size, bool BigEndian)
{
    const QByteArray head = FileBytes::read(Fd, 0, 12);
    const QByteArray form = BigEndian ? "FORM" : "RIFF";
    // The outer size field counts everything after the first 8 bytes, so a 44-byte file must
    // declare 36; a file shorter than 12 bytes gets 0 and fails.
    const uint64_t declared = head.size() < 12 ? 0
        : BigEndian ? FileBytes::bigValue(head.mid(4, 4)) : FileBytes::littleValue(head.mid(4, 4));
    if (head.left(4) != form || int64_t(declared) + 8 != Size)
        fail(say("its header does not match its size"));
}

// An RF64 file's header: "RF64", 0xFFFFFFFF, "WAVE", then the ds64 chunk with the 64-bit
// sizes of the file and of its data. The data size; fails when the file's size disagrees.
int64_t checkRf64(int Fd, int64_t Size)
{
    const QByteArray head = FileBytes::read(Fd, 0, 36);
    // The ds64 size at 16 must hold both 64-bit sizes; the file size at 20 counts from byte 8, and
    // the data size at 28 must not exceed the file.
    if (head.size() < 36 || head.mid(4, 4) != QByteArray(4, '\xFF') || head.mid(8, 8) != "WAVEds64"
        || FileBytes::littleValue(head.mid(16, 4)) < 16
        || FileBytes::littleValue(head.mid(20, 8)) != uint64_t(Size) - 8)
        fail(say("its header does not match its size"));
    const uint64_t dataSize = FileBytes::littleValue(head.mid(28, 8));
    if (dataSize > uint64_t(Size))
        fail(say("its header does not match its size"));
    return int64_t(dataSize);
}

void checkWav(int Fd, const SaveExpectation &E)
{
    const bool rf64 = FileBytes::read(Fd, 0, 4) == "RF64";
    const int64_t dataSize = rf64 ? checkRf64(Fd, E.Size) : -1;
    if (!rf64)
        checkContainer(Fd, E.Size, false);
    const QList<Chunk> chunks = chunksOf(Fd, E.Size, false, dataSize);
    const Chunk *format = find(chunks, "fmt ");
    const Chunk *data = find(chunks, "data");
    // The block align sits 12 bytes into the fmt chunk; without fmt it is 0 and fails. Data must
    // be exactly Frames times it, e.g. 1000 stereo 24-bit frames at align 6 make 6000 bytes.
    const uint64_t blockAlign =
        format ? FileBytes::littleValue(FileBytes::read(Fd, format->offset + 12, 2)) : 0;
    if (!data || blockAlign == 0 || data->offset + data->size > E.Size
        || data->size != E.Frames * int64_t(blockAlign)
        || (E.BlockAlign > 0 && blockAlign != uint64_t(E.BlockAlign)))
        fail(say("its audio is not all there"));
}

void checkAiff(int Fd, const SaveExpectation &E)
{
    checkContainer(Fd, E.Size, true);
    const QList<Chunk> chunks = chunksOf(Fd, E.Size, true);
    const Chunk *common = find(chunks, "COMM");
    const Chunk *sound = find(chunks, "SSND");
    const QByteArray comm = common ? FileBytes::read(Fd, common->offset, 8) : QByteArray();
    if (!sound || comm.size() < 8 || sound->offset + sound->size > E.Size)
        fail(say("its audio is not all there"));
    // COMM starts with channels (2 bytes), frames (4) and bits per sample (2), rounded up to whole
    // bytes, so 24-bit gives 3. SSND's size includes its 8-byte offset and block-size fields,
    // hence the minus 8.
    const int64_t channels = int64_t(FileBytes::bigValue(comm.left(2)));
    const int64_t frames = int64_t(FileBytes::bigValue(comm.mid(2, 4)));
    const int64_t bytes = (int64_t(FileBytes::bigValue(comm.mid(6, 2))) + 7) / 8;
    if (frames != E.Frames || sound->size - 8 < frames * channels * bytes
        || (E.BlockAlign > 0 && channels * bytes != E.BlockAlign))
        fail(say("its audio is not all there"));
}

void checkFlac(int Fd, const SaveExpectation &E)
{
    const QByteArray head = FileBytes::read(Fd, 0, 42);
    if (head.size() < 42 || head.left(4) != "fLaC" || (uchar(head[4]) & 0x7F) != 0)
        fail(say("its audio is not all there"));
    // The 36-bit sample count begins in the low four bits of byte 21, so five bytes are read and
    // masked.
    const int64_t frames = int64_t(FileBytes::bigValue(head.mid(21, 5)) & 0xFFFFFFFFFull);
    // STREAMINFO from byte 18: 20 bits rate, 3 bits channels - 1, 5 bits bits per sample - 1.
    const uint64_t layout = FileBytes::bigValue(head.mid(18, 4));
    // E.g. stereo 24-bit: channel field 1 and bits field 23 give 2 × 3 = 6 bytes per frame.
    const int64_t frameBytes = int64_t((layout >> 9 & 7) + 1) * int64_t(((layout >> 4 & 31) + 1 + 7) / 8);
    // Each metadata block's 4-byte header has a top bit marking the last block and a 24-bit
    // length; the walk stops after the last, leaving offset on the first audio frame, whose sync
    // is required only when frames were written.
    int64_t offset = 4;
    for (bool last = false; !last && offset < E.Size;) {
        const QByteArray header = FileBytes::read(Fd, offset, 4);
        if (header.size() < 4)
            break;
        last = uchar(header[0]) & 0x80;
        offset += 4 + int64_t(FileBytes::bigValue(header.mid(1)));
    }
    const QByteArray sync = FileBytes::read(Fd, offset, 2);
    const bool frameFollows =
        sync.size() == 2 && uchar(sync[0]) == 0xFF && (uchar(sync[1]) & 0xFE) == 0xF8;
    if (frames != E.Frames || offset > E.Size || (E.Frames > 0 && !frameFollows)
        || (E.BlockAlign > 0 && frameBytes != E.BlockAlign))
        fail(say("its audio is not all there"));
}

void checkMp3(int Fd, const SaveExpectation &E)
{
    // A leading ID3v2 tag must end exactly at Origin: bytes 6 to 9 carry 7 bits each, e.g. 0, 0,
    // 2, 1 give 257, plus the 10-byte header makes 267.
    if (E.Origin > 0) {
        const QByteArray tag = FileBytes::read(Fd, 0, 10);
        int64_t size = 0;
        for (int i = 6; i < tag.size(); ++i)
            size = (size << 7) | (uchar(tag[i]) & 0x7F);
        if (tag.size() < 10 || !tag.startsWith("ID3") || size + 10 != E.Origin)
            fail(say("its tags are damaged"));
    }
    if (E.Frames == 0)
        return;
    const QByteArray sync = FileBytes::read(Fd, E.Origin, 2);
    if (sync.size() < 2 || uchar(sync[0]) != 0xFF || (uchar(sync[1]) & 0xE0) != 0xE0)
        fail(say("its audio is not all there"));
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, most significant bit first, starting at 0),
// computed with the page's own CRC field as zeros.
uint32_t oggCrc(const QByteArray &Page)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (qsizetype i = 0; i < Page.size(); ++i) {
        // Bytes 22 to 25 hold the page's stored CRC, so they count as zeros here.
        const uint8_t byte = (i >= 22 && i < 26) ? 0 : uint8_t(Page[i]);
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// One logical stream of pages from byte 0 to the end, each whole with its CRC right, numbered
// in order, the last marked as the end; its granule position is the frames written (for Opus
// after the pre-skip its identification header names).
void checkOgg(int Fd, const SaveExpectation &E)
{
    const bool opus = E.Extension == QLatin1String("opus");
    int64_t at = 0;
    uint64_t serial = 0;
    uint64_t sequence = 0;
    int64_t granule = -1;
    bool ended = false;
    QByteArray identification;
    // Pages must follow one another with no gap: header, then lacing values whose sum is the body
    // length, then the whole page for its CRC. Any page after the one marked as the end fails.
    while (at < E.Size) {
        const QByteArray header = FileBytes::read(Fd, at, 27);
        if (header.size() < 27 || !header.startsWith("OggS") || header[4] != 0 || ended)
            fail(say("its audio is not all there"));
        const int segments = uchar(header[26]);
        const QByteArray lacing = FileBytes::read(Fd, at + 27, segments);
        int body = 0;
        for (const char value : lacing)
            body += uchar(value);
        const QByteArray page = FileBytes::read(Fd, at, 27 + segments + body);
        if (lacing.size() != segments || page.size() != 27 + segments + body
            || oggCrc(page) != FileBytes::littleValue(header.mid(22, 4)))
            fail(say("its audio is not all there"));
        const int flags = uchar(header[5]);
        const uint64_t pageSerial = FileBytes::littleValue(header.mid(14, 4));
        const uint64_t pageSequence = FileBytes::littleValue(header.mid(18, 4));
        // Only the first page may carry the beginning flag, and it fixes the serial; each later
        // page keeps it and numbers itself one past the previous.
        if (at == 0) {
            if (!(flags & 0x02))
                fail(say("its audio is not all there"));
            serial = pageSerial;
            identification = page.mid(27 + segments, 19);
        } else if ((flags & 0x02) || pageSerial != serial || pageSequence != sequence + 1) {
            fail(say("its audio is not all there"));
        }
        sequence = pageSequence;
        ended = flags & 0x04;
        // Overwritten on every page, so only the last page's granule counts.
        granule = int64_t(FileBytes::littleValue(header.mid(6, 8)));
        at += page.size();
    }
    // Opus adds the pre-skip from bytes 10 and 11 of OpusHead, e.g. 48000 frames with pre-skip 312
    // must end at 48312; Vorbis ends at Frames itself.
    int64_t expected = E.Frames;
    if (opus && identification.startsWith("OpusHead") && identification.size() >= 12)
        expected += int64_t(FileBytes::littleValue(identification.mid(10, 2)));
    else if (opus || !identification.startsWith("\x01vorbis"))
        fail(say("its audio is not all there"));
    if (!ended || at != E.Size || granule != expected)
        fail(say("its audio is not all there"));
}

} // namespace

void SaveVerifier::check(int Fd, const SaveExpectation &E)
{
    struct stat info {};
    // The size comes from the descriptor rather than a path; an fstat failure surfaces as the
    // system error, not as a read-back failure.
    if (::fstat(Fd, &info) != 0)
        throw EngineError::fromErrno(errno);
    if (info.st_size != E.Size)
        fail(say("%1 bytes instead of %2").arg(info.st_size).arg(E.Size));
    // An extension outside these six skips the format checks, leaving only the size and tag
    // checks.
    if (E.Extension == QLatin1String("wav"))
        checkWav(Fd, E);
    else if (E.Extension == QLatin1String("aiff"))
        checkAiff(Fd, E);
    else if (E.Extension == QLatin1String("flac"))
        checkFlac(Fd, E);
    else if (E.Extension == QLatin1String("mp3"))
        checkMp3(Fd, E);
    else if (E.Extension == QLatin1String("opus") || E.Extension == QLatin1String("ogg"))
        checkOgg(Fd, E);
    // Tags are compared only when non-empty ones were given; the read must report valid and return
    // equal tags.
    if (E.Tags && !E.Tags->isEmpty()) {
        bool valid = false;
        const TAudioTags back = TAudioTags::read(Fd, E.Extension, &valid);
        if (!valid || back != *E.Tags)
            fail(say("its tags do not read back"));
    }
}
