/*
 * Reads and renders ordinary tags, meaning the text fields named in KeyNames plus one cover
 * picture, held in a TAudioTags. Reading opens a file by name (or an open descriptor through a
 * TagLib stream) with the TagLib class chosen by extension. takeFields maps TagLib property names
 * to keys, and a per-format helper picks the cover. Writing never touches a file: render returns
 * the raw tag blocks or chunks for MP3, WAV, AIFF or FLAC, with markers added through
 * TAudioMarkers, TWavMarkerChunks and TChapterComments, and vorbisComments returns NAME=value
 * strings. Failed reads give empty tags, while a FLAC block too large for its length field throws
 * EngineError.
 */
#include "audio/AudioTags.h"

#include "audio/AudioMarkers.h"
#include "audio/ChapterComments.h"
#include "core/EngineError.h"
#include "audio/WavMarkerChunks.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/tfilestream.h>
#include <taglib/xiphcomment.h>
#include <FLAC/format.h>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <sys/stat.h>

namespace {

// Our keys and TagLib's property names, in display order.
struct KeyName {
    // The key used in Fields and returned by keys().
    const char *key;
    // The TagLib PropertyMap name, which vorbisComments also uses as the field name.
    const char *property;
};
// The table order fixes the order of keys() and the order in which fields are written.
constexpr KeyName KeyNames[] = {
    {"title", "TITLE"},   {"artist", "ARTIST"},      {"album", "ALBUM"},
    {"albumartist", "ALBUMARTIST"}, {"date", "DATE"}, {"track", "TRACKNUMBER"},
    {"disc", "DISCNUMBER"}, {"genre", "GENRE"},    {"comment", "COMMENT"},
    {"composer", "COMPOSER"},
};

// The returned pointer points into storage, so storage must outlive every use of the name.
TagLib::FileName fileName(const QString &Name, QByteArray &storage)
{
    storage = QFile::encodeName(Name);
    return storage.constData();
}

TagLib::String toTag(const QString &Text)
{
    return TagLib::String(Text.toStdString(), TagLib::String::UTF8);
}

QString fromTag(const TagLib::String &Text)
{
    return QString::fromStdString(Text.to8Bit(true));
}

QByteArray fromBytes(const TagLib::ByteVector &Bytes)
{
    // Copies the bytes, so the result outlives the TagLib object that owned them.
    return QByteArray(Bytes.data(), int(Bytes.size()));
}

TagLib::ByteVector toBytes(const QByteArray &Bytes)
{
    return TagLib::ByteVector(Bytes.constData(), static_cast<unsigned int>(Bytes.size()));
}

// Several values of one property are joined into one, e.g. ARTIST ["A", "B"] becomes "A; B".
// Properties that are missing or empty leave their key unset.
void takeFields(TAudioTags &Tags, const TagLib::PropertyMap &Properties)
{
    for (const KeyName &entry : KeyNames) {
        const auto found = Properties.find(entry.property);
        if (found != Properties.end() && !found->second.isEmpty())
            Tags.set(QString::fromLatin1(entry.key), fromTag(found->second.toString("; ")));
    }
}

// Each value is written as a one-element list, so a joined "A; B" goes back as a single string.
// Empty fields are left out.
TagLib::PropertyMap propertiesOf(const TAudioTags &Tags)
{
    TagLib::PropertyMap map;
    for (const KeyName &entry : KeyNames) {
        const QString value = Tags.Fields.value(QString::fromLatin1(entry.key));
        if (!value.isEmpty())
            map.insert(entry.property, TagLib::StringList(toTag(value)));
    }
    return map;
}

// The front cover of an ID3v2 tag, else its first picture.
void takeId3Cover(TAudioTags &Tags, TagLib::ID3v2::Tag *Tag)
{
    if (!Tag)
        return;
    // Picks the first picture until a front cover appears, and stops at the first front cover.
    const TagLib::ID3v2::FrameList frames = Tag->frameList("APIC");
    const TagLib::ID3v2::AttachedPictureFrame *chosen = nullptr;
    for (TagLib::ID3v2::Frame *frame : frames) {
        const auto *picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(frame);
        if (!picture)
            continue;
        if (!chosen || picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            chosen = picture;
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover)
            break;
    }
    if (chosen) {
        Tags.Cover = fromBytes(chosen->picture());
        Tags.CoverMimeType = fromTag(chosen->mimeType());
    }
}

void takeFlacCover(TAudioTags &Tags, const TagLib::List<TagLib::FLAC::Picture *> &Pictures)
{
    // Picks the first picture, replaced only by the first front cover seen; the data is copied, so
    // the file may close afterwards.
    const TagLib::FLAC::Picture *chosen = nullptr;
    for (const TagLib::FLAC::Picture *picture : Pictures) {
        if (!chosen || (picture->type() == TagLib::FLAC::Picture::FrontCover
                        && chosen->type() != TagLib::FLAC::Picture::FrontCover))
            chosen = picture;
    }
    if (chosen) {
        Tags.Cover = fromBytes(chosen->data());
        Tags.CoverMimeType = fromTag(chosen->mimeType());
    }
}

void putId3Tags(TagLib::ID3v2::Tag *Tag, const TAudioTags &Tags)
{
    // setProperties replaces the tag's mapped properties. All APIC frames are then removed, so the
    // tag ends with at most one picture, always typed as the front cover.
    Tag->setProperties(propertiesOf(Tags));
    Tag->removeFrames("APIC");
    if (Tags.Cover.isEmpty())
        return;
    auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setMimeType(toTag(Tags.CoverMimeType));
    frame->setPicture(toBytes(Tags.Cover));
    Tag->addFrame(frame);  // the tag owns its frames
}

TagLib::FLAC::Picture *flacPicture(const TAudioTags &Tags)
{
    // The caller owns the returned picture; the callers here hold it in a unique_ptr.
    auto *picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType(toTag(Tags.CoverMimeType));
    picture->setData(toBytes(Tags.Cover));
    return picture;
}

TAudioTags readTags(const QString &Name, const QString &Extension)
{
    QByteArray storage;
    const TagLib::FileName file = fileName(Name, storage);
    TAudioTags tags;
    if (Extension == QLatin1String("mp3") || Extension == QLatin1String("mp2")) {
        // false skips reading audio properties, since only tags are read.
        TagLib::MPEG::File f(file, false);
        if (f.isValid()) {
            takeFields(tags, f.properties());
            takeId3Cover(tags, f.ID3v2Tag());
        }
    } else if (Extension == QLatin1String("flac")) {
        TagLib::FLAC::File f(file, false);
        if (f.isValid()) {
            takeFields(tags, f.properties());
            takeFlacCover(tags, f.pictureList());
        }
    } else if (Extension == QLatin1String("wav")) {
        TagLib::RIFF::WAV::File f(file, false);
        if (f.isValid()) {
            takeFields(tags, f.properties());
            // WAV and AIFF covers come only from an embedded ID3v2 tag; their other tags may
            // supply fields alone.
            if (f.hasID3v2Tag())
                takeId3Cover(tags, f.ID3v2Tag());
        }
    } else if (Extension == QLatin1String("aiff") || Extension == QLatin1String("aif")
               || Extension == QLatin1String("aifc")) {
        TagLib::RIFF::AIFF::File f(file, false);
        if (f.isValid()) {
            takeFields(tags, f.properties());
            if (f.hasID3v2Tag())
                takeId3Cover(tags, f.tag());
        }
    } else if (Extension == QLatin1String("ogg") || Extension == QLatin1String("oga")) {
        TagLib::Ogg::Vorbis::File f(file, false);
        if (f.isValid() && f.tag()) {
            takeFields(tags, f.properties());
            takeFlacCover(tags, f.tag()->pictureList());
        }
    } else if (Extension == QLatin1String("opus")) {
        TagLib::Ogg::Opus::File f(file, false);
        if (f.isValid() && f.tag()) {
            takeFields(tags, f.properties());
            takeFlacCover(tags, f.tag()->pictureList());
        }
    } else if (Extension == QLatin1String("m4a") || Extension == QLatin1String("m4b")) {
        TagLib::MP4::File f(file, false);
        if (f.isValid() && f.tag()) {
            takeFields(tags, f.properties());
            const TagLib::MP4::CoverArtList covers = f.tag()->item("covr").toCoverArtList();
            if (!covers.isEmpty()) {
                tags.Cover = fromBytes(covers.front().data());
                // Any cover that is not marked PNG is taken to be JPEG.
                tags.CoverMimeType = covers.front().format() == TagLib::MP4::CoverArt::PNG
                                         ? QStringLiteral("image/png")
                                         : QStringLiteral("image/jpeg");
            }
        }
    } else if (Extension == QLatin1String("wma")) {
        TagLib::ASF::File f(file, false);
        if (f.isValid() && f.tag()) {
            takeFields(tags, f.properties());
            const TagLib::ASF::AttributeList pictures = f.tag()->attribute("WM/Picture");
            if (!pictures.isEmpty()) {
                const TagLib::ASF::Picture picture = pictures.front().toPicture();
                tags.Cover = fromBytes(picture.picture());
                tags.CoverMimeType = fromTag(picture.mimeType());
            }
        }
    } else {
        // Any other extension goes through TagLib's own type detection and gives fields only,
        // never a cover.
        const TagLib::FileRef f(file, false);
        if (!f.isNull() && f.file()->isValid())
            takeFields(tags, f.file()->properties());
    }
    // Keeps the MIME type empty whenever there is no cover, so the two always agree.
    if (tags.Cover.isEmpty())
        tags.CoverMimeType.clear();
    return tags;
}

} // namespace

const QStringList &TAudioTags::keys()
{
    // Built once from KeyNames; the static local's initialization runs only once, even across
    // threads.
    static const QStringList names = [] {
        QStringList list;
        for (const KeyName &entry : KeyNames)
            list << QString::fromLatin1(entry.key);
        return list;
    }();
    return names;
}

bool TAudioTags::set(const QString &Key, const QString &Value)
{
    // Unknown keys are refused with false, and an empty value removes the field instead of storing
    // it.
    if (!keys().contains(Key))
        return false;
    if (Value.isEmpty())
        Fields.remove(Key);
    else
        Fields.insert(Key, Value);
    return true;
}

TAudioTags TAudioTags::read(const QString &FileName)
{
    // TagLib opens the file by its name and seeks: a FIFO or device would block or lose data.
    struct stat info {};
    // Anything that cannot be stat'ed or is not a regular file gives empty tags.
    if (::stat(QFile::encodeName(FileName).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    try {
        return readTags(FileName, QFileInfo(FileName).suffix().toLower());
    } catch (...) {
        // TagLib reports damage by results, not exceptions; anything thrown still must not
        // keep the audio from opening.
        return {};
    }
}

namespace {

void appendLittle32(QByteArray &Out, uint32_t Value)
{
    // Appends the 4 bytes least significant first.
    for (int i = 0; i < 4; ++i)
        Out += char((Value >> (8 * i)) & 0xFF);
}

void appendBig(QByteArray &Out, uint32_t Value, int Bytes)
{
    // Appends Bytes bytes most significant first: 3 gives a FLAC 24-bit length.
    for (int i = Bytes - 1; i >= 0; --i)
        Out += char((Value >> (8 * i)) & 0xFF);
}

// A RIFF (little-endian sizes) or IFF (big-endian) chunk with its pad byte.
QByteArray chunk(const char *Id, const TagLib::ByteVector &Data, bool BigEndian)
{
    // The size field excludes the pad byte: 5 bytes of data give size 5 and 4 + 4 + 5 + 1 = 14
    // bytes in all.
    QByteArray out(Id, 4);
    if (BigEndian)
        appendBig(out, Data.size(), 4);
    else
        appendLittle32(out, Data.size());
    out += fromBytes(Data);
    if (Data.size() % 2)
        out += '\0';
    return out;
}

// A FLAC metadata block, last-block flag clear; none larger than its 24-bit length.
QByteArray flacBlock(int Type, const TagLib::ByteVector &Data)
{
    // A 24-bit length tops out at 16,777,215 bytes.
    if (Data.size() > 0xFFFFFFu)
        throw EngineError(QCoreApplication::translate(
            "TAudioTags", "The tags (with the cover picture) are too large for a FLAC file."));
    // The type byte's high bit, the last-block flag, stays clear; type 4 is a Vorbis comment block
    // and 6 a picture block.
    QByteArray out(1, char(Type));
    appendBig(out, Data.size(), 3);
    return out + fromBytes(Data);
}

// Renders an ID3v2.4 tag. With no markers, AddChapters adds no frames.
QByteArray id3v2Bytes(const TAudioTags &Tags, const TMarkerList &Markers = {}, uint32_t Rate = 0)
{
    TagLib::ID3v2::Tag tag;
    putId3Tags(&tag, Tags);
    TAudioMarkers::AddChapters(tag, Markers, Rate);
    return fromBytes(tag.render(TagLib::ID3v2::v4));
}

// Reads through Stream, using the exact extension only. Any extension not listed, and an Ogg file
// without a tag, set Valid to false.
TAudioTags readSaved(TagLib::IOStream *Stream, const QString &Extension, bool &Valid)
{
    TAudioTags tags;
    if (Extension == QLatin1String("mp3")) {
        TagLib::MPEG::File f(Stream, TagLib::ID3v2::FrameFactory::instance(), false);
        Valid = f.isValid();
        if (Valid) {
            takeFields(tags, f.properties());
            takeId3Cover(tags, f.ID3v2Tag());
        }
    } else if (Extension == QLatin1String("flac")) {
        TagLib::FLAC::File f(Stream, TagLib::ID3v2::FrameFactory::instance(), false);
        Valid = f.isValid();
        if (Valid) {
            takeFields(tags, f.properties());
            takeFlacCover(tags, f.pictureList());
        }
    } else if (Extension == QLatin1String("wav")) {
        TagLib::RIFF::WAV::File f(Stream, false);
        Valid = f.isValid();
        if (Valid) {
            takeFields(tags, f.properties());
            if (f.hasID3v2Tag())
                takeId3Cover(tags, f.ID3v2Tag());
        }
    } else if (Extension == QLatin1String("aiff")) {
        TagLib::RIFF::AIFF::File f(Stream, false);
        Valid = f.isValid();
        if (Valid) {
            takeFields(tags, f.properties());
            if (f.hasID3v2Tag())
                takeId3Cover(tags, f.tag());
        }
    } else if (Extension == QLatin1String("ogg")) {
        TagLib::Ogg::Vorbis::File f(Stream, false);
        Valid = f.isValid() && f.tag();
        if (Valid) {
            takeFields(tags, f.properties());
            takeFlacCover(tags, f.tag()->pictureList());
        }
    } else if (Extension == QLatin1String("opus")) {
        TagLib::Ogg::Opus::File f(Stream, false);
        Valid = f.isValid() && f.tag();
        if (Valid) {
            takeFields(tags, f.properties());
            takeFlacCover(tags, f.tag()->pictureList());
        }
    } else {
        Valid = false;
    }
    if (tags.Cover.isEmpty())
        tags.CoverMimeType.clear();
    return tags;
}

} // namespace

QByteArray TAudioTags::render(const QString &Extension) const
{
    // The same as rendering with no markers at rate 0.
    return render(Extension, {}, 0);
}

QByteArray TAudioTags::render(const QString &Extension, const TMarkerList &Markers,
                              uint32_t SampleRate) const
{
    // Nothing is rendered when there are neither fields, cover nor markers.
    if (isEmpty() && Markers.IsEmpty())
        return {};
    if (Extension == QLatin1String("mp3"))
        return id3v2Bytes(*this, Markers, SampleRate);
    if (Extension == QLatin1String("wav")) {
        // For WAV: a LIST INFO chunk with the text fields, an "ID3 " chunk that also carries the
        // cover, then the marker chunks.
        TagLib::RIFF::Info::Tag info;
        info.setProperties(propertiesOf(*this));
        const TagLib::ByteVector list = info.render();
        QByteArray out = list.isEmpty() ? QByteArray() : chunk("LIST", list, false);
        if (!isEmpty())
            out += chunk("ID3 ", toBytes(id3v2Bytes(*this)), false);
        return out + TWavMarkerChunks::Write(Markers);
    }
    if (Extension == QLatin1String("aiff")) {
        // AIFF uses big-endian chunk sizes; markers follow as a MARK chunk.
        const QByteArray tags = isEmpty() ? QByteArray() : chunk("ID3 ", toBytes(id3v2Bytes(*this)), true);
        return tags + TAudioMarkers::AiffMarkChunk(Markers);
    }
    if (Extension == QLatin1String("flac")) {
        // A comment block starts with the encoder's name, as libFLAC's own does.
        const QByteArray vendor(FLAC__VENDOR_STRING);
        // A comment block with only the vendor string and a zero comment count, built by hand so
        // XiphComment can parse it and then take the fields.
        QByteArray empty;
        appendLittle32(empty, uint32_t(vendor.size()));
        empty += vendor;
        appendLittle32(empty, 0);
        TagLib::Ogg::XiphComment comment(toBytes(empty));
        comment.setProperties(propertiesOf(*this));
        for (const auto &[field, value] : TChapterComments::Write(Markers, SampleRate))
            comment.addField(toTag(field), toTag(value), false);
        // render(false) leaves out the framing bit, which Ogg Vorbis uses but a FLAC block does
        // not.
        QByteArray out = flacBlock(4, comment.render(false));
        if (!Cover.isEmpty()) {
            const std::unique_ptr<TagLib::FLAC::Picture> picture(flacPicture(*this));
            out += flacBlock(6, picture->render());
        }
        return out;
    }
    // Any other extension gives nothing.
    return {};
}

QList<QByteArray> TAudioTags::vorbisComments() const
{
    QList<QByteArray> comments;
    for (const KeyName &entry : KeyNames) {
        const QString value = Fields.value(QString::fromLatin1(entry.key));
        if (!value.isEmpty())
            comments << QByteArray(entry.property) + '=' + value.toUtf8();
    }
    if (!Cover.isEmpty()) {
        const std::unique_ptr<TagLib::FLAC::Picture> picture(flacPicture(*this));
        // The cover goes in as a base64 FLAC picture block under METADATA_BLOCK_PICTURE.
        comments << "METADATA_BLOCK_PICTURE=" + fromBytes(picture->render()).toBase64();
    }
    return comments;
}

QList<QByteArray> TAudioTags::vorbisComments(const TMarkerList &Markers, uint32_t SampleRate) const
{
    QList<QByteArray> comments = vorbisComments();
    // Chapter comments follow the ordinary ones.
    for (const auto &[field, value] : TChapterComments::Write(Markers, SampleRate))
        comments << field.toUtf8() + '=' + value.toUtf8();
    return comments;
}

TAudioTags TAudioTags::read(int Fd, const QString &Extension, bool *Valid)
{
    bool valid = false;
    TAudioTags tags;
    // TagLib's stream closes what it is given: a duplicate of Fd.
    const int duplicate = ::fcntl(Fd, F_DUPFD_CLOEXEC, 0);
    if (duplicate >= 0) {
        try {
            TagLib::FileStream stream(duplicate, true);
            if (stream.isOpen())
                tags = readSaved(&stream, Extension, valid);
            else
                ::close(duplicate);
        } catch (...) {
            valid = false;
        }
    }
    // Valid is optional; a failed dup or an exception leaves it false.
    if (Valid)
        *Valid = valid;
    return tags;
}
