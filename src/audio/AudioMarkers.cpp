/*
 * Reads the markers and regions that audio files hold, and builds the forms in which some formats
 * store them. For WAV and AIFF, readFile checks the file's magic header, walks its chunk headers
 * directly and hands the right chunk bodies to TWavMarkerChunks or ReadAiffMarkChunk. FLAC, Ogg
 * and MP3 files are opened with TagLib, and their Vorbis comments or ID3v2 chapter frames are
 * converted to frames. Read then applies cancellation and the MaxMarkers cap. AIFF works both
 * ways: AiffMarkChunk writes each region as a start and an end point, and ReadAiffMarkChunk pairs
 * those points back into regions. The millisecond conversions are shared by ID3 reading, chapter
 * writing and RoundedToMs.
 */
#include "audio/AudioMarkers.h"

#include "audio/ChapterComments.h"
#include "audio/WavMarkerChunks.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QtEndian>
#include <taglib/chapterframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <deque>
#include <vector>
#include <cmath>
#include <limits>

namespace {

// Bodies of marker chunks read at most: a damaged size never costs more memory than this.
constexpr qint64 MaxChunkBytes = 16 << 20;

// to8Bit(true) gives UTF-8 bytes, which fromStdString decodes as UTF-8, so non-ASCII text survives
// the round trip.
QString fromTag(const TagLib::String &Text)
{
    return QString::fromStdString(Text.to8Bit(true));
}

// The Qt string becomes UTF-8 bytes, and TagLib is told they are UTF-8 rather than Latin-1.
TagLib::String toTag(const QString &Text)
{
    return TagLib::String(Text.toStdString(), TagLib::String::UTF8);
}

// Text that is UTF-8 when valid, else Latin-1 (Mac and older tools write 8-bit text).
QString nameText(const QByteArray &Bytes)
{
    // A stateless decoder keeps nothing from earlier calls, so hasError reflects these bytes
    // alone; a lone byte 0xE9 is invalid UTF-8 and so reads as Latin-1 "é".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(Bytes);
    return utf8.hasError() ? QString::fromLatin1(Bytes) : text;
}

// Rounds to the nearest frame: 1500 ms at 44100 Hz gives 66150 frames, and 1 ms gives 44.1, which
// rounds to 44.
int64_t framesOfMs(uint32_t Ms, uint32_t Rate)
{
    return int64_t(std::llround(double(Ms) * Rate / 1000.0));
}

uint32_t msOfFrames(int64_t Frames, uint32_t Rate)
{
    // A rate of 0 is treated as 1 so the division cannot fail; 66151 frames at 44100 Hz is 1500.02
    // ms, which rounds to 1500.
    const double ms = std::round(double(Frames) * 1000.0 / std::max<uint32_t>(Rate, 1));
    // Negative frame counts become 0, and huge ones stop just below the 32-bit maximum that an
    // ID3v2 chapter time can hold.
    return uint32_t(std::clamp(ms, 0.0, double(std::numeric_limits<uint32_t>::max() - 1)));
}

// Walks the chunks of a RIFF/RF64 WAVE or an IFF AIFF file through File, reading only the
// bodies Wanted asks for (their ids); bodies are cut at MaxChunkBytes.
template <typename Take>
void walkChunks(QFile &File, bool BigEndian, Take &&take)
{
    // The first chunk starts after the 12-byte file header (id, size, form type), which readFile
    // has already read and checked.
    qint64 at = 12;
    const qint64 end = File.size();
    uint64_t rf64Data = 0;
    // A full 8-byte chunk header (id plus 32-bit size) must fit before the end of the file.
    while (at + 8 <= end) {
        if (!File.seek(at))
            return;
        const QByteArray header = File.read(8);
        if (header.size() < 8)
            return;
        const QByteArray id = header.left(4);
        // RIFF sizes are little-endian, and IFF (AIFF) sizes are big-endian.
        uint64_t size = BigEndian ? qFromBigEndian<uint32_t>(header.constData() + 4)
                                  : qFromLittleEndian<uint32_t>(header.constData() + 4);
        if (id == "ds64") {
            // A ds64 body carries 64-bit sizes, and its second 8-byte field is the data chunk's
            // size; this read moves the file position, but each chunk is later reached by an
            // explicit seek.
            const QByteArray ds64 = File.read(16);
            if (ds64.size() == 16)
                rf64Data = qFromLittleEndian<uint64_t>(ds64.constData() + 8);
        }
        // In RF64, a data chunk whose 32-bit size is all ones takes its real size from the earlier
        // ds64 chunk.
        if (id == "data" && size == 0xFFFFFFFFu && rf64Data)
            size = rf64Data;
        const qint64 body = at + 8;
        // The callback gets the body's size cut to the bytes left in the file, and it ends the
        // walk by returning false.
        if (!take(id, body, qint64(std::min<uint64_t>(size, uint64_t(end - body)))))
            return;
        if (size > uint64_t(end - body))
            return;  // a damaged size: nothing after it can be found
        // Bodies of odd length carry a pad byte: a 5-byte body at offset 20 puts the next header
        // at 26.
        at = body + qint64(size) + qint64(size % 2);
    }
}

// Reads one chunk body from At; a body over MaxChunkBytes is cut and counted once in Skipped. A
// failed seek gives an empty array, and a short read gives fewer bytes.
QByteArray bodyAt(QFile &File, qint64 At, qint64 Size, int &Skipped)
{
    if (Size > MaxChunkBytes) {
        ++Skipped;
        Size = MaxChunkBytes;
    }
    if (!File.seek(At))
        return {};
    return File.read(Size);
}

TAudioMarkers::ReadResult readWav(QFile &File, int64_t Frames,
                                  const TAudioMarkers::CancelCheck &Cancelled)
{
    TAudioMarkers::ReadResult result;
    QByteArray cue;
    QByteArray adtl;
    // Only the first "cue " chunk and the first LIST chunk whose form type is "adtl" are kept. The
    // LIST body is read from its start, type id included.
    walkChunks(File, false, [&](const QByteArray &id, qint64 body, qint64 size) {
        if (id == "cue " && cue.isEmpty())
            cue = bodyAt(File, body, size, result.Skipped);
        else if (id == "LIST" && adtl.isEmpty() && File.seek(body) && File.read(4) == "adtl")
            adtl = bodyAt(File, body, size, result.Skipped);
        return true;
    });
    // Cancellation is checked once, after the walk and before any parsing.
    if (Cancelled && Cancelled()) {
        result.Cancelled = true;
        return result;
    }
    const TWavMarkerChunks::ReadResult read = TWavMarkerChunks::ReadChunks(cue, adtl, Frames);
    result.Markers = read.Markers;
    result.Skipped += read.Skipped;
    return result;
}

TAudioMarkers::ReadResult readAiff(QFile &File, int64_t Frames,
                                   const TAudioMarkers::CancelCheck &Cancelled)
{
    TAudioMarkers::ReadResult result;
    QByteArray mark;
    // The walk stops at the first MARK chunk. With none, mark stays empty, and ReadAiffMarkChunk
    // returns no markers for a body under 2 bytes.
    walkChunks(File, true, [&](const QByteArray &id, qint64 body, qint64 size) {
        if (id != "MARK")
            return true;
        mark = bodyAt(File, body, size, result.Skipped);
        return false;
    });
    TAudioMarkers::ReadResult read = TAudioMarkers::ReadAiffMarkChunk(mark, Frames, Cancelled);
    // Truncation counted while reading the chunk is added to the parser's own skips.
    read.Skipped += result.Skipped;
    return read;
}

// Flattens every field into one name/value pair per value, so repeated fields all reach
// TChapterComments::Read, which parses them and checks their range. A null comment gives an empty
// result.
TAudioMarkers::ReadResult fromComments(TagLib::Ogg::XiphComment *Comment, uint32_t Rate, int64_t Frames)
{
    TAudioMarkers::ReadResult result;
    if (!Comment)
        return result;
    TChapterComments::Comments comments;
    const TagLib::Ogg::FieldListMap fields = Comment->fieldListMap();
    for (const auto &[name, values] : fields)
        for (const TagLib::String &value : values)
            comments.append({fromTag(name), fromTag(value)});
    result.Markers = TChapterComments::Read(comments, Rate, Frames, &result.Skipped);
    return result;
}

// Each CHAP frame's millisecond times become frames. A chapter starting after Frames is skipped,
// and its end is clamped into [start, Frames]: at 48000 Hz, start 1000 ms and end 500 ms give
// 48000..48000, a plain marker.
TAudioMarkers::ReadResult readId3(TagLib::ID3v2::Tag *Tag, uint32_t Rate, int64_t Frames)
{
    TAudioMarkers::ReadResult result;
    if (!Tag)
        return result;
    QList<TMarker> items;
    for (TagLib::ID3v2::Frame *frame : Tag->frameList("CHAP")) {
        const auto *chapter = dynamic_cast<TagLib::ID3v2::ChapterFrame *>(frame);
        if (!chapter)
            continue;
        const int64_t start = framesOfMs(chapter->startTime(), Rate);
        const int64_t end = framesOfMs(chapter->endTime(), Rate);
        if (start > Frames) {
            ++result.Skipped;
            continue;
        }
        QString name;
        const TagLib::ID3v2::FrameList titles = chapter->embeddedFrameList("TIT2");
        // The name comes from the first TIT2 frame embedded in the chapter; with none, the name
        // stays empty.
        if (!titles.isEmpty())
            name = fromTag(titles.front()->toString());
        items.append({start, std::clamp<int64_t>(end, start, Frames), name});
    }
    result.Markers.AddAll(items);
    return result;
}

}  // namespace

namespace {

// Dispatches on the lowercased suffix. Within the WAV/AIFF family the magic header decides, so a
// ".wav" file holding an AIFF FORM is read as AIFF. A sample rate of 0, or a path that is not a
// regular file, gives no markers.
TAudioMarkers::ReadResult readFile(const QString &FileName, uint32_t SampleRate, int64_t Frames,
                                   const TAudioMarkers::CancelCheck &Cancelled)
{
    using TAudioMarkers::ReadResult;
    const QFileInfo info(FileName);
    if (!info.isFile() || SampleRate == 0)
        return {};
    const QString extension = info.suffix().toLower();
    // TagLib takes a local 8-bit file name, and name must outlive the TagLib file objects below.
    const QByteArray name = QFile::encodeName(FileName);
    if (extension == QLatin1String("wav") || extension == QLatin1String("aiff")
        || extension == QLatin1String("aif") || extension == QLatin1String("aifc")) {
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray head = file.read(12);
        if (head.size() < 12)
            return {};
        if ((head.startsWith("RIFF") || head.startsWith("RF64")) && head.mid(8, 4) == "WAVE")
            return readWav(file, Frames, Cancelled);
        if (head.startsWith("FORM") && (head.mid(8, 4) == "AIFF" || head.mid(8, 4) == "AIFC"))
            return readAiff(file, Frames, Cancelled);
        return {};
    }
    if (extension == QLatin1String("flac")) {
        // The second argument false skips reading audio properties, since only the tags are
        // needed; these paths get no cancel check until Read runs it.
        TagLib::FLAC::File f(name.constData(), false);
        return f.isValid() ? fromComments(f.xiphComment(false), SampleRate, Frames) : ReadResult{};
    }
    if (extension == QLatin1String("ogg") || extension == QLatin1String("oga")) {
        TagLib::Ogg::Vorbis::File f(name.constData(), false);
        return f.isValid() ? fromComments(f.tag(), SampleRate, Frames) : ReadResult{};
    }
    if (extension == QLatin1String("opus")) {
        TagLib::Ogg::Opus::File f(name.constData(), false);
        return f.isValid() ? fromComments(f.tag(), SampleRate, Frames) : ReadResult{};
    }
    if (extension == QLatin1String("mp3")) {
        TagLib::MPEG::File f(name.constData(), false);
        return f.isValid() ? readId3(f.ID3v2Tag(false), SampleRate, Frames) : ReadResult{};
    }
    return {};
}

}  // namespace

TAudioMarkers::ReadResult TAudioMarkers::Read(const QString &FileName, uint32_t SampleRate,
                                              int64_t Frames, const CancelCheck &Cancelled)
{
    // A cancel noticed after reading also discards the markers, so a cancelled result never
    // carries a partial list.
    ReadResult result = readFile(FileName, SampleRate, Frames, Cancelled);
    if (Cancelled && Cancelled())
        result.Cancelled = true;
    if (result.Cancelled) {
        result.Markers.Clear();
        return result;
    }
    // With 100,005 markers, LeftOut is 5, and the first 100,000 in list order are kept.
    if (result.Markers.Count() > MaxMarkers) {
        // The first in time are kept: the list is sorted, so its head stays sorted.
        result.LeftOut = result.Markers.Count() - MaxMarkers;
        TMarkerList kept;
        kept.AddAll(result.Markers.Items().first(MaxMarkers));
        result.Markers = std::move(kept);
    }
    return result;
}

// Writes one CHAP frame per item with ids "chp1", "chp2", ... in list order, and the TOC lists
// them in that same order. An empty list adds nothing at all, not even a TOC. The tag takes
// ownership of each frame passed to addFrame.
void TAudioMarkers::AddChapters(TagLib::ID3v2::Tag &Tag, const TMarkerList &Markers,
                                uint32_t SampleRate)
{
    if (Markers.IsEmpty())
        return;
    auto *toc = new TagLib::ID3v2::TableOfContentsFrame("toc");
    toc->setIsTopLevel(true);
    toc->setIsOrdered(true);
    int number = 0;
    for (const TMarker &item : Markers.Items()) {
        const TagLib::ByteVector id(QByteArray("chp" + QByteArray::number(++number)).constData());
        // All-ones start and end byte offsets mean the chapter is located by time only, as the
        // ID3v2 chapter format allows.
        auto *chapter = new TagLib::ID3v2::ChapterFrame(
            id, msOfFrames(item.Start, SampleRate), msOfFrames(item.End, SampleRate), 0xFFFFFFFF,
            0xFFFFFFFF);
        auto *title = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::UTF8);
        title->setText(toTag(item.Name));
        chapter->addEmbeddedFrame(title);
        Tag.addFrame(chapter);
        toc->addChildElement(id);
    }
    Tag.addFrame(toc);
}

// Each point is a 2-byte id, a 4-byte big-endian frame position and a padded Pascal name. A region
// gives two points, its start named as-is and its end named with EndSuffix.
QByteArray TAudioMarkers::AiffMarkChunk(const TMarkerList &Markers)
{
    QByteArray points;
    uint16_t count = 0;
    const auto add = [&](int64_t position, const QString &name) {
        // Positions above 2^32 - 1 are dropped, and so is everything after 65535 points, since
        // both the id and the count are 16-bit.
        if (position > std::numeric_limits<uint32_t>::max() || count == 0xFFFF)
            return;
        char b[4];
        // Ids run 1, 2, 3, ... in the order the points are added.
        qToBigEndian<uint16_t>(++count, b);
        points.append(b, 2);
        qToBigEndian<uint32_t>(uint32_t(position), b);
        points.append(b, 4);
        // A Pascal string: a count byte, at most 255 bytes of text, padded to an even length.
        QByteArray text = name.toUtf8().left(255);
        points += char(uchar(text.size()));
        points += text;
        // With a 4-byte name, the count byte plus text is 5 bytes, which is odd, so one pad byte
        // follows.
        if ((text.size() + 1) % 2)
            points += '\0';
    };
    for (const TMarker &item : Markers.Items()) {
        add(item.Start, item.Name);
        if (item.IsRegion())
            add(item.End, item.Name + QLatin1String(EndSuffix));
    }
    if (count == 0)
        return {};
    // The body is the 2-byte point count followed by the points. The header's size counts the body
    // but not the trailing pad byte.
    QByteArray body(2, '\0');
    qToBigEndian<uint16_t>(count, body.data());
    body += points;
    QByteArray out("MARK");
    char size[4];
    qToBigEndian<uint32_t>(uint32_t(body.size()), size);
    out.append(size, 4);
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

TAudioMarkers::ReadResult TAudioMarkers::ReadAiffMarkChunk(const QByteArray &Body, int64_t Frames,
                                                          const CancelCheck &Cancelled)
{
    ReadResult result;
    if (Body.size() < 2)
        return result;
    // The declared point count; the loop below also stops when the body runs out.
    const int count = qFromBigEndian<uint16_t>(Body.constData());
    struct Point {
        int64_t at;
        QString name;
    };
    QList<Point> points;
    // One flag per possible 16-bit id, so a repeated id is found in constant time.
    std::vector<bool> ids(0x10000, false);
    qsizetype at = 2;
    int read = 0;
    // Each point needs at least 7 bytes: id, position and the name's count byte.
    for (; read < count && at + 7 <= Body.size(); ++read) {
        const uint16_t id = qFromBigEndian<uint16_t>(Body.constData() + at);
        const int64_t position = qFromBigEndian<uint32_t>(Body.constData() + at + 2);
        const int length = uchar(Body[at + 6]);
        // A name running past the body ends the parse, and the remaining points count as skipped.
        if (at + 7 + length > Body.size())
            break;
        const QString name = nameText(Body.mid(at + 7, length));
        // Moves past the padded name: a length of 4 moves 7 + 4 + 1 = 12 bytes.
        at += 7 + length + ((length + 1) % 2);
        // Only the first point with a given id is kept. Points beyond the audio's length are also
        // skipped.
        if (ids[id] || position > Frames) {
            ++result.Skipped;
            continue;
        }
        ids[id] = true;
        points.append({position, name});
    }
    // Declared points that were never read are counted too: a count of 10 with 7 points read adds
    // 3.
    result.Skipped += count - read;
    if (Cancelled && Cancelled()) {
        result.Cancelled = true;
        return result;
    }
    // End markers by the name of their region, each name's in chunk order.
    const QString suffix = QLatin1String(EndSuffix);
    // Maps each region name (suffix removed) to the indices of its end points, in chunk order.
    QHash<QString, std::deque<qsizetype>> ends;
    for (qsizetype i = 0; i < points.size(); ++i)
        if (points[i].name.endsWith(suffix))
            ends[points[i].name.chopped(suffix.size())].push_back(i);
    // A start takes the first unused end of its name after it in the chunk that lies later in
    // time (the writer puts it right after the start). Ends already passed in the chunk are
    // dropped from the front; a few later ones that lie earlier in time are looked past.
    constexpr int MaxLookAhead = 64;
    // used marks points already turned into a marker, whether as a start or as a taken end.
    std::vector<bool> used(size_t(points.size()), false);
    QList<TMarker> items;
    items.reserve(points.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
        if (used[size_t(i)] || points[i].name.endsWith(suffix))
            continue;
        // With no matching end found, end stays equal to the start, and the item is a plain
        // marker.
        int64_t end = points[i].at;
        const auto found = ends.find(points[i].name);
        if (found != ends.end()) {
            std::deque<qsizetype> &queue = found.value();
            // Ends that come before this start in the chunk, or that are already taken, can never
            // match later starts of this name, so they are dropped from the queue.
            while (!queue.empty() && (queue.front() < i || used[size_t(queue.front())]))
                queue.pop_front();
            int looked = 0;
            // For example, "A" at 100, then "A (end)" at 50 and "A (end)" at 300: the end at 50 is
            // looked past, the one at 300 is taken, giving 100..300, and 50 stays a plain marker.
            // Looking at no more than 64 ends bounds the work per start.
            for (auto j = queue.begin(); j != queue.end() && looked < MaxLookAhead; ++j, ++looked)
                if (!used[size_t(*j)] && points[*j].at > points[i].at) {
                    end = points[*j].at;
                    used[size_t(*j)] = true;
                    break;
                }
        }
        used[size_t(i)] = true;
        items.append({points[i].at, end, points[i].name});
    }
    // End markers without their start stay plain markers.
    for (qsizetype i = 0; i < points.size(); ++i)
        if (!used[size_t(i)])
            items.append({points[i].at, points[i].at, points[i].name});
    result.Markers.AddAll(items);
    return result;
}

// Counts positions that change on a round trip through whole milliseconds. At 48000 Hz, frame 100
// is 2.08 ms, stored as 2, which reads back as 96, so it counts. At 44100 Hz, frame 44 becomes 1
// ms and reads back as 44, so it does not.
qsizetype TAudioMarkers::RoundedToMs(const TMarkerList &Markers, uint32_t SampleRate)
{
    qsizetype rounded = 0;
    for (const TMarker &item : Markers.Items()) {
        rounded += framesOfMs(msOfFrames(item.Start, SampleRate), SampleRate) != item.Start;
        if (item.IsRegion())
            rounded += framesOfMs(msOfFrames(item.End, SampleRate), SampleRate) != item.End;
    }
    return rounded;
}

// A point is kept when Start <= position <= Stop, both ends inclusive. A region is cut to the
// range and kept only if some length remains: region 50..150 with range 100..200 gives 0..50.
TMarkerList TAudioMarkers::InRange(const TMarkerList &Markers, int64_t Start, int64_t Stop)
{
    TMarkerList inside;
    for (const TMarker &item : Markers.Items()) {
        if (!item.IsRegion()) {
            if (item.Start >= Start && item.Start <= Stop)
                inside.Add({item.Start - Start, item.Start - Start, item.Name});
            continue;
        }
        const int64_t a = std::max(item.Start, Start);
        const int64_t b = std::min(item.End, Stop);
        if (b > a)
            inside.Add({a - Start, b - Start, item.Name});
    }
    return inside;
}
