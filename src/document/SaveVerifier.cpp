#include "SaveVerifier.h"

#include "AudioTags.h"
#include "EngineError.h"
#include "FileBytes.h"

#include <QCoreApplication>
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
    if (head.size() < 36 || head.mid(4, 4) != QByteArray(4, '\xFF') || head.mid(8, 8) != "WAVEds64"
        || FileBytes::littleValue(head.mid(16, 4)) < 16
        || int64_t(FileBytes::littleValue(head.mid(20, 8))) + 8 != Size)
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
    const int64_t frames = int64_t(FileBytes::bigValue(head.mid(21, 5)) & 0xFFFFFFFFFull);
    // STREAMINFO from byte 18: 20 bits rate, 3 bits channels - 1, 5 bits bits per sample - 1.
    const uint64_t layout = FileBytes::bigValue(head.mid(18, 4));
    const int64_t frameBytes = int64_t((layout >> 9 & 7) + 1) * int64_t(((layout >> 4 & 31) + 1 + 7) / 8);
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

} // namespace

void SaveVerifier::check(int Fd, const SaveExpectation &E)
{
    struct stat info {};
    if (::fstat(Fd, &info) != 0)
        throw EngineError::fromErrno(errno);
    if (info.st_size != E.Size)
        fail(say("%1 bytes instead of %2").arg(info.st_size).arg(E.Size));
    if (E.Extension == QLatin1String("wav"))
        checkWav(Fd, E);
    else if (E.Extension == QLatin1String("aiff"))
        checkAiff(Fd, E);
    else if (E.Extension == QLatin1String("flac"))
        checkFlac(Fd, E);
    else if (E.Extension == QLatin1String("mp3"))
        checkMp3(Fd, E);
    if (E.Tags && !E.Tags->isEmpty()) {
        bool valid = false;
        const TAudioTags back = TAudioTags::read(Fd, E.Extension, &valid);
        if (!valid || back != *E.Tags)
            fail(say("its tags do not read back"));
    }
}
