/*
 * Renders the tags once, in the constructor, for the target format. The writer then calls Begin
 * before it writes the audio and Finish after it. For MP3, Begin writes the tag at offset 0 and
 * Origin gives its size, so the audio starts after it. For WAV and AIFF, Finish appends the tag
 * bytes after the audio and rewrites the container size at byte 4. For FLAC, FlacRoom tells the
 * encoder how much header room to reserve, and fillFlacRoom then overwrites that reserved space.
 */
#include "document/TagPlacement.h"

#include "core/EngineError.h"
#include "core/FileBytes.h"
#include "core/WriteAt.h"

#include <QCoreApplication>
#include <limits>

namespace {

QString say(const char *Text)
{
    return QCoreApplication::translate("TagPlacement", Text);
}

// FLAC metadata block types.
constexpr int StreamInfo = 0;
constexpr int Padding = 1;
constexpr int VorbisComment = 4;
constexpr uint32_t MaxBlockLength = 0xFFFFFF;

} // namespace

TagPlacement::TagPlacement(const TAudioTags &Tags, const QString &Extension,
                           const TMarkerList &Markers, uint32_t SampleRate)
    : m_extension(Extension), m_bytes(Tags.render(Extension, Markers, SampleRate))
{
    // A FLAC block length is a 24-bit field, so larger tags cannot fit in one block.
    if (m_extension == QLatin1String("flac") && uint64_t(m_bytes.size()) > MaxBlockLength)
        throw EngineError(QCoreApplication::translate(
            "TAudioTags", "The tags (with the cover picture) are too large for a FLAC file."));
}

int64_t TagPlacement::Origin() const
{
    return m_extension == QLatin1String("mp3") ? m_bytes.size() : 0;
}

uint32_t TagPlacement::FlacRoom() const
{
    return m_extension == QLatin1String("flac") ? uint32_t(m_bytes.size()) : 0;
}

void TagPlacement::Begin(int Fd) const
{
    if (m_extension == QLatin1String("mp3") && !m_bytes.isEmpty())
        WriteAt(Fd, m_bytes.constData(), size_t(m_bytes.size()), 0);
}

int64_t TagPlacement::Finish(int Fd, int64_t End) const
{
    if (m_bytes.isEmpty())
        return End;
    const bool wav = m_extension == QLatin1String("wav");
    if (m_extension == QLatin1String("flac")) {
        fillFlacRoom(Fd);
        return End;
    }
    if (!wav && m_extension != QLatin1String("aiff"))
        return End;
    int64_t size = End;
    // An odd audio end gets a zero pad byte: with End 1001, the pad goes at 1001 and the tags
    // start at 1002.
    if (size % 2) {  // the audio chunk's pad byte
        WriteAt(Fd, "", 1, size);
        ++size;
    }
    WriteAt(Fd, m_bytes.constData(), size_t(m_bytes.size()), size);
    size += m_bytes.size();
    // The container size leaves out the 8-byte chunk ID and size field and must fit in 32 bits.
    if (size - 8 > std::numeric_limits<uint32_t>::max())
        throw EngineError(say("The audio and its tags are too large for one %1 file.")
                              .arg(wav ? QStringLiteral("WAV") : QStringLiteral("AIFF")));
    const QByteArray container = wav ? FileBytes::little(uint32_t(size - 8), 4)
                                     : FileBytes::big(uint32_t(size - 8), 4);
    // RIFF and FORM both keep their size at byte 4, little-endian for WAV and big-endian for AIFF.
    WriteAt(Fd, container.constData(), 4, 4);
    return size;
}

// The encoder wrote its STREAMINFO, its own comment block and a padding block as large as our
// blocks: ours take the place after STREAMINFO, a padding block fills what is left.
void TagPlacement::fillFlacRoom(int Fd) const
{
    const QString damaged = say("The FLAC encoder did not leave room for the tags.");
    if (FileBytes::read(Fd, 0, 4) != "fLaC")
        throw EngineError(damaged);
    int64_t offset = 4;
    int64_t roomStart = -1;
    // Walks the block headers: one byte holding the type, with the last-block flag in its top bit,
    // then a 3-byte big-endian length.
    for (bool last = false; !last;) {
        const QByteArray header = FileBytes::read(Fd, offset, 4);
        if (header.size() < 4)
            throw EngineError(damaged);
        const int type = uchar(header[0]) & 0x7F;
        last = uchar(header[0]) & 0x80;
        const bool first = offset == 4;
        // The first block must be STREAMINFO; after it, only padding and comment blocks are
        // accepted.
        if (first != (type == StreamInfo) || (!first && type != Padding && type != VorbisComment))
            throw EngineError(damaged);
        offset += 4 + int64_t(FileBytes::bigValue(header.mid(1)));
        if (first)
            roomStart = offset;
        if (first && last)
            throw EngineError(damaged);
    }
    // The room runs from the end of STREAMINFO to the end of the metadata. It holds our blocks and
    // a 4-byte padding header: 1000 bytes of room and 600 of tags leave 396 bytes of padding.
    const int64_t rest = offset - roomStart - m_bytes.size() - 4;
    if (rest < 0)
        throw EngineError(damaged);
    QByteArray blocks = m_bytes;
    // The padding is flagged as the last block, since it now ends the metadata.
    blocks += char(Padding | 0x80);
    blocks += FileBytes::big(uint32_t(rest), 3);
    blocks += QByteArray(rest, '\0');
    WriteAt(Fd, blocks.constData(), size_t(blocks.size()), roomStart);
}
