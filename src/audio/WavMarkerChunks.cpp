/*
 * Moves markers in and out of a `cue ` chunk and a `LIST`/`adtl` chunk. Read walks a file's chunks
 * for the first of each and hands their bodies to ReadChunks. ReadChunks takes ids and positions
 * from the cue points, then adds names and region lengths from `labl` and `ltxt` subchunks with
 * matching ids. Write numbers the markers from 1 and writes both chunks with those ids.
 */
#include "audio/WavMarkerChunks.h"

#include <QHash>
#include <QStringDecoder>
#include <QtEndian>
#include <algorithm>
#include <limits>

namespace {

uint32_t le32(const char *p) { return qFromLittleEndian<uint32_t>(p); }

void put32(QByteArray &out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putChunk(QByteArray &out, const char *id, const QByteArray &body)
{
    out.append(id, 4);
    put32(out, static_cast<uint32_t>(body.size()));
    out += body;
    // RIFF chunks start on even offsets, so an odd body gets a zero pad byte that its size field
    // leaves out.
    if (body.size() % 2)
        out.append('\0');
}

// A label's text: UTF-8 when it is valid UTF-8, else Latin-1 (older tools write the local
// 8-bit code page); cut at the first NUL.
QString labelText(QByteArray bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // Stateless decoding flags any invalid sequence, so one bad byte turns the whole label to
    // Latin-1.
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace

TWavMarkerChunks::ReadResult TWavMarkerChunks::ReadChunks(const QByteArray &Cue,
                                                          const QByteArray &AdtlList, int64_t Frames)
{
    ReadResult result;
    // Point id -> position; the count field is not trusted, the chunk's size bounds it.
    QHash<uint32_t, int64_t> points;
    QList<uint32_t> order;
    if (Cue.size() >= 4) {
        // Points are 24 bytes each after the 4-byte count: a 52-byte body holds 2, so a count
        // field of 3 reads 2 and adds one to Skipped.
        const qsizetype available = (Cue.size() - 4) / 24;
        const qsizetype count = std::min<qsizetype>(le32(Cue.constData()), available);
        if (count < qsizetype(le32(Cue.constData())))
            ++result.Skipped;
        for (qsizetype i = 0; i < count; ++i) {
            const char *p = Cue.constData() + 4 + i * 24;
            const uint32_t id = le32(p);
            // The sample offset field at byte 20 is taken as the position; the field at byte 4 is
            // not read.
            const int64_t offset = le32(p + 20);
            // A repeated id keeps its first point, and a position equal to Frames is kept.
            if (points.contains(id) || offset > Frames) {
                ++result.Skipped;
                continue;
            }
            points.insert(id, offset);
            order.append(id);
        }
    }
    QHash<uint32_t, QString> names;
    QHash<uint32_t, int64_t> lengths;
    if (AdtlList.startsWith("adtl")) {
        qsizetype at = 4;
        while (at + 8 <= AdtlList.size()) {
            const QByteArray id = AdtlList.mid(at, 4);
            const qsizetype size = le32(AdtlList.constData() + at + 4);
            const qsizetype body = at + 8;
            if (size > AdtlList.size() - body)
                break;
            if (size >= 4) {
                const uint32_t point = le32(AdtlList.constData() + body);
                if (!points.contains(point)) {
                    ++result.Skipped;
                } else if (id == "labl" && !names.contains(point)) {
                    names.insert(point, labelText(AdtlList.mid(body + 4, size - 4)));
                } else if (id == "ltxt" && size >= 8) {
                    lengths.insert(point, le32(AdtlList.constData() + body + 4));
                    if (!names.contains(point) && size > 20)
                        names.insert(point, labelText(AdtlList.mid(body + 20, size - 20)));
                }
            }
            // Steps over body and pad: a 13-byte body moves the walk 8 + 14 bytes on.
            at = body + size + (size % 2);
        }
    }
    QList<TMarker> items;
    items.reserve(order.size());
    for (const uint32_t id : std::as_const(order)) {
        const int64_t start = points.value(id);
        // A point with no `ltxt` gets length 0 and ends where it starts; a region past Frames is
        // cut back to it.
        const int64_t end = std::min(start + lengths.value(id, 0), Frames);
        items.append({start, end, names.value(id)});
    }
    result.Markers.AddAll(items);  // sorted once: points may come in any order
    return result;
}

TWavMarkerChunks::ReadResult TWavMarkerChunks::Read(const QByteArray &File, int64_t Frames)
{
    if (File.size() < 12 || (!File.startsWith("RIFF") && !File.startsWith("RF64"))
        || File.mid(8, 4) != "WAVE")
        return {};
    QByteArray cue;
    QByteArray adtl;
    qsizetype at = 12;
    while (at + 8 <= File.size()) {
        const QByteArray id = File.mid(at, 4);
        const qsizetype body = at + 8;
        qsizetype size = le32(File.constData() + at + 4);
        // An RF64 data chunk's size lives in ds64; a damaged size ends the walk at the file's end.
        if (size > File.size() - body) {
            if (id != "data")
                break;
            // Only an oversized `data` chunk is cut to the file's end; any other oversized chunk
            // ends the walk, and later chunks are lost.
            size = File.size() - body;
        }
        if (id == "cue " && cue.isEmpty())
            cue = File.mid(body, size);
        else if (id == "LIST" && adtl.isEmpty() && File.mid(body, 4) == "adtl")
            adtl = File.mid(body, size);
        at = body + size + (size % 2);
    }
    return ReadChunks(cue, adtl, Frames);
}

QByteArray TWavMarkerChunks::Write(const TMarkerList &Markers)
{
    QByteArray cue;
    QByteArray adtl("adtl");
    uint32_t count = 0;
    QByteArray points;
    for (const TMarker &item : Markers.Items()) {
        if (item.End > std::numeric_limits<uint32_t>::max())
            continue;
        // Ids count 1, 2, 3 … over the markers kept, so each item's `labl` and `ltxt` name the
        // same point as its cue entry.
        const uint32_t id = ++count;
        put32(points, id);
        put32(points, static_cast<uint32_t>(item.Start));  // position in play order
        points.append("data", 4);
        put32(points, 0);  // chunk start
        put32(points, 0);  // block start
        put32(points, static_cast<uint32_t>(item.Start));
        QByteArray label;
        put32(label, id);
        label += item.Name.toUtf8() + '\0';
        putChunk(adtl, "labl", label);
        if (item.IsRegion()) {
            QByteArray text;
            put32(text, id);
            put32(text, static_cast<uint32_t>(item.Length()));
            text.append("rgn ", 4);
            text.append(8, '\0');  // country, language, dialect, code page
            putChunk(adtl, "ltxt", text);
        }
    }
    if (count == 0)
        return {};
    put32(cue, count);
    cue += points;
    QByteArray out;
    putChunk(out, "cue ", cue);
    putChunk(out, "LIST", adtl);
    return out;
}
