/*
 * Converts a TWorkspaceRecord to "key=value" lines and back. serialise writes its keys in a fixed
 * order. Each list entry (history, redo, tagundo, tagredo, partial) is followed by its own detail
 * lines ("-markers", "partial-target", "partial-complete"). parse attaches each detail line to the
 * entry of that kind read last, so the order of lines carries meaning. File names go through
 * QFile's local encoding and then percent encoding, so any bytes survive. Tag fields and marker
 * names are UTF-8.
 */
#include "document/WorkspaceRecord.h"

#include <QFile>

namespace {

// Percent encoding leaves no space, '=', ':' or newline in the result, so the value can sit inside
// a line and inside a space- or colon-separated word.
QByteArray encoded(const QString &value)
{
    return QFile::encodeName(value).toPercentEncoding();
}

QString decoded(const QByteArray &value)
{
    return QFile::decodeName(QByteArray::fromPercentEncoding(value));
}

// Value must hold no '\n'; parse would otherwise split it into two entries, the second usually
// lacking a key.
void line(QByteArray &out, const char *key, const QByteArray &value)
{
    out += key;
    out += '=';
    out += value;
    out += '\n';
}

// One tag state as one value: percent-encoded words separated by spaces.
QByteArray tagLine(const TWorkspaceRecord::TTagState &State)
{
    // Depth, cover file and cover type come first, then the fields as key/value word pairs, in
    // QMap's key order. Example: Depth 2, no cover, {"Title": "A B"} gives "2   Title A%20B"; the
    // two empty words keep their places. The state's Markers are not in this value; markerEntry
    // writes them on the next line.
    QByteArrayList words{QByteArray::number(State.Depth), encoded(State.CoverFile),
                         encoded(State.CoverMimeType)};
    for (auto it = State.Fields.cbegin(); it != State.Fields.cend(); ++it)
        words << it.key().toUtf8().toPercentEncoding() << it.value().toUtf8().toPercentEncoding();
    return words.join(' ');
}

TWorkspaceRecord::TTagState tagState(const QByteArray &Value)
{
    // split keeps empty words, so an empty cover file or type still takes its position. Fewer than
    // three words yields a default state.
    const QByteArrayList words = Value.split(' ');
    TWorkspaceRecord::TTagState state;
    if (words.size() < 3)
        return state;
    // A negative or non-numeric depth becomes 0.
    state.Depth = qMax(0, words[0].toInt());
    state.CoverFile = decoded(words[1]);
    state.CoverMimeType = decoded(words[2]);
    // Words are read in pairs; an odd word left at the end is dropped.
    for (qsizetype i = 3; i + 1 < words.size(); i += 2)
        state.Fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(words[i])),
                            QString::fromUtf8(QByteArray::fromPercentEncoding(words[i + 1])));
    return state;
}

// A marker list as one value: "start:end:name" words (the name percent-encoded UTF-8).
QByteArray markerLine(const TMarkerList &Markers)
{
    // Example: Start 100, End 250, name "Intro 1" gives "100:250:Intro%201". The name's ':' and
    // spaces are encoded, so each word splits into exactly three parts.
    QByteArrayList words;
    for (const TMarker &marker : Markers.Items())
        words << QByteArray::number(qlonglong(marker.Start)) + ':'
                + QByteArray::number(qlonglong(marker.End)) + ':'
                + marker.Name.toUtf8().toPercentEncoding();
    return words.join(' ');
}

// A malformed word is skipped.
TMarkerList markerList(const QByteArray &Value)
{
    // An empty value splits into one empty word, which is skipped, so it yields an empty list.
    // Both numbers must parse and the start must not be negative.
    TMarkerList markers;
    for (const QByteArray &word : Value.split(' ')) {
        const QByteArrayList parts = word.split(':');
        bool startOk = false;
        bool endOk = false;
        if (parts.size() != 3)
            continue;
        const qlonglong start = parts[0].toLongLong(&startOk);
        const qlonglong end = parts[1].toLongLong(&endOk);
        if (startOk && endOk && start >= 0)
            markers.Add({start, end, QString::fromUtf8(QByteArray::fromPercentEncoding(parts[2]))});
    }
    return markers;
}

// Writes a "<key>-markers" line for a non-empty list.
void markerEntry(QByteArray &out, const QByteArray &key, const TMarkerList &Markers)
{
    // An empty list writes nothing; parse then leaves that entry with an empty list.
    if (!Markers.IsEmpty())
        line(out, (key + "-markers").constData(), markerLine(Markers));
}

} // namespace

QStringList TWorkspaceRecord::PartialPaths() const
{
    QStringList paths;
    for (const TPartial &partial : Partials)
        paths << partial.Path;
    return paths;
}

// The store's markers must follow the "store" line, and each entry's markers must follow that
// entry's line, because parse relies on this order.
QByteArray TWorkspaceRecord::serialise() const
{
    QByteArray out;
    line(out, "version", "1");
    line(out, "source", encoded(SourceName));
    line(out, "store", encoded(StoreName));
    markerEntry(out, "store", Markers);
    // Each entry's markers follow its own line.
    for (qsizetype i = 0; i < History.size(); ++i) {
        line(out, "history", encoded(History[i]));
        // When HistoryMarkers is shorter than History, the extra entries get no markers line and
        // parse gives them empty lists.
        if (size_t(i) < HistoryMarkers.size())
            markerEntry(out, "history", HistoryMarkers[size_t(i)]);
    }
    for (qsizetype i = 0; i < Redo.size(); ++i) {
        line(out, "redo", encoded(Redo[i]));
        if (size_t(i) < RedoMarkers.size())
            markerEntry(out, "redo", RedoMarkers[size_t(i)]);
    }
    line(out, "modified", Modified ? "1" : "0");
    line(out, "channels", QByteArray::number(Channels));
    line(out, "rate", QByteArray::number(SampleRate));
    line(out, "sourcebits", QByteArray::number(SourceBits));
    line(out, "sourcefloat", SourceFloat ? "1" : "0");
    // When omitted, parse leaves SaveDepth as ''.
    if (!SaveDepth.isEmpty())
        line(out, "savedepth", SaveDepth.toLatin1());
    line(out, "tags", tagLine(Tags));
    for (const TTagState &state : TagUndo) {
        line(out, "tagundo", tagLine(state));
        markerEntry(out, "tagundo", state.Markers);
    }
    for (const TTagState &state : TagRedo) {
        line(out, "tagredo", tagLine(state));
        markerEntry(out, "tagredo", state.Markers);
    }
    // Stored in UTC with milliseconds.
    line(out, "time", Time.toUTC().toString(Qt::ISODateWithMs).toLatin1());
    // Each partial's details follow its own line.
    for (const TPartial &partial : Partials) {
        line(out, "partial", encoded(partial.Path));
        if (!partial.Target.isEmpty())
            line(out, "partial-target", encoded(partial.Target));
        if (partial.Complete)
            line(out, "partial-complete", "1");
    }
    if (!Take.isEmpty())
        line(out, "take", encoded(Take));
    return out;
}

TWorkspaceRecord TWorkspaceRecord::parse(const QByteArray &Text)
{
    TWorkspaceRecord record;
    // The trailing newline leaves an empty last entry, which the check below skips.
    for (const QByteArray &entry : Text.split('\n')) {
        const qsizetype equals = entry.indexOf('=');
        // Lines without '=' or with an empty key are skipped.
        if (equals <= 0)
            continue;
        // Only the first '=' splits, so a value may itself contain '='.
        const QByteArray key = entry.left(equals);
        const QByteArray value = entry.mid(equals + 1);
        if (key == "source")
            record.SourceName = decoded(value);
        else if (key == "store")
            record.StoreName = decoded(value);
        else if (key == "store-markers")
            record.Markers = markerList(value);
        else if (key == "history") {
            record.History << decoded(value);
            // Resizing keeps HistoryMarkers as long as History, so a following "history-markers"
            // line lands on the entry just read through back(). A markers line before any entry is
            // dropped.
            record.HistoryMarkers.resize(size_t(record.History.size()));
        } else if (key == "history-markers" && !record.HistoryMarkers.empty())
            record.HistoryMarkers.back() = markerList(value);
        else if (key == "modified")
            record.Modified = value == "1";
        else if (key == "channels")
            record.Channels = uint16_t(value.toUInt());
        else if (key == "rate")
            record.SampleRate = value.toUInt();
        else if (key == "sourcebits")
            record.SourceBits = qBound(0, value.toInt(), 64);
        else if (key == "sourcefloat")
            record.SourceFloat = value == "1";
        else if (key == "savedepth")
            record.SaveDepth = QString::fromLatin1(value);
        else if (key == "time")
            record.Time = QDateTime::fromString(QString::fromLatin1(value), Qt::ISODateWithMs);
        else if (key == "tags")
            record.Tags = tagState(value);
        else if (key == "tagundo")
            record.TagUndo.push_back(tagState(value));
        else if (key == "tagredo")
            record.TagRedo.push_back(tagState(value));
        else if (key == "redo") {
            record.Redo << decoded(value);
            // Same pairing as for History above.
            record.RedoMarkers.resize(size_t(record.Redo.size()));
        } else if (key == "redo-markers" && !record.RedoMarkers.empty())
            record.RedoMarkers.back() = markerList(value);
        else if (key == "tagundo-markers" && !record.TagUndo.empty())
            record.TagUndo.back().Markers = markerList(value);
        else if (key == "tagredo-markers" && !record.TagRedo.empty())
            record.TagRedo.back().Markers = markerList(value);
        else if (key == "partial")
            record.Partials.push_back({decoded(value), QString(), false});
        else if (key == "partial-target" && !record.Partials.empty())
            record.Partials.back().Target = decoded(value);
        else if (key == "partial-complete" && !record.Partials.empty())
            record.Partials.back().Complete = value == "1";
        else if (key == "take")
            record.Take = decoded(value);
    }
    return record;
}
