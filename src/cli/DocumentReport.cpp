/*
 * Builds the JSON texts the command line prints about a document (info, markers, loudness) and
 * writes the index and label files. Small helpers produce every value: jsonString quotes text,
 * jsonNumber prints a double in its shortest round-trip form, and jsonLevel rounds levels or gives
 * null. writeFile writes a device or pipe directly, and replaces a regular file only once all its
 * bytes are written. Each writer returns an error message, or an empty string on success.
 */
#include "cli/DocumentReport.h"

#include "core/EngineError.h"
#include "audio/LabelText.h"
#include "document/ReplacementFile.h"
#include "document/WaveFile.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

namespace {

QString jsonString(const QString &text)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': out += QLatin1String("\\\""); break;
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        case '\t': out += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

// The shortest text that reads back as the same double.
QString jsonNumber(double value)
{
    char buffer[32];
    // With no format given, to_chars writes the shortest form that reads back exactly; 32 bytes
    // are enough for any double. The buffer has no terminating nul, so result.ptr gives the
    // length.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

// A level to 0.01, or null when there is none.
QString jsonLevel(const std::optional<double> &value)
{
    // An absent level and a non-finite one, such as an infinite decibel figure, both become null.
    if (!value || !std::isfinite(*value))
        return QStringLiteral("null");
    // Rounds to hundredths: -23.456 becomes -2345.6, then -2346, then -23.46. -0.004 rounds to
    // -0.0, which compares equal to 0.0 and is printed as 0, never -0.
    const double rounded = std::round(*value * 100.0) / 100.0;
    return jsonNumber(rounded == 0.0 ? 0.0 : rounded);
}

QString jsonBool(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// {"title":"...",...,"cover":{"mime":"image/png","bytes":1234}}: the fields in keys() order,
// only those set; "cover" only with a picture.
QString tagsJson(const TAudioTags &Tags)
{
    QStringList members;
    // Walking keys() rather than Fields keeps the member order fixed whatever order the tags were
    // set in.
    for (const QString &key : TAudioTags::keys()) {
        if (Tags.Fields.contains(key))
            members << jsonString(key) + QLatin1Char(':') + jsonString(Tags.Fields.value(key));
    }
    if (!Tags.Cover.isEmpty())
        members << QStringLiteral("\"cover\":{\"mime\":%1,\"bytes\":%2}")
                       .arg(jsonString(Tags.CoverMimeType))
                       .arg(Tags.Cover.size());
    return QLatin1Char('{') + members.join(QLatin1Char(',')) + QLatin1Char('}');
}

// "markers":[...],"regions":[...]
QString markerMembers(const Twavefile &Doc)
{
    QStringList markers;
    QStringList regions;
    const auto seconds = [&](int64_t frame) {
        // A sample rate of 0 gives 0 seconds instead of dividing by zero. For example, frame 66150
        // at 44100 Hz gives 1.5.
        return jsonNumber(Doc.SampleRate ? double(frame) / Doc.SampleRate : 0.0);
    };
    // One pass splits the items into the two arrays, keeping the order Items() gives.
    for (const TMarker &item : Doc.Markers.Items()) {
        if (item.IsRegion())
            regions << QStringLiteral("{\"name\":%1,\"start\":%2,\"end\":%3,\"length\":%4,"
                                      "\"start_seconds\":%5,\"end_seconds\":%6}")
                           .arg(jsonString(item.Name))
                           .arg(item.Start)
                           .arg(item.End)
                           .arg(item.Length())
                           .arg(seconds(item.Start), seconds(item.End));
        else
            markers << QStringLiteral("{\"name\":%1,\"frame\":%2,\"seconds\":%3}")
                           .arg(jsonString(item.Name))
                           .arg(item.Start)
                           .arg(seconds(item.Start));
    }
    return QStringLiteral("\"markers\":[%1],\"regions\":[%2]")
        .arg(markers.join(QLatin1Char(',')), regions.join(QLatin1Char(',')));
}

} // namespace

QString DocumentReport::markersJson(const Twavefile &Doc)
{
    return QLatin1Char('{') + markerMembers(Doc) + QLatin1Char('}');
}

QString DocumentReport::infoJson(const Twavefile &Doc)
{
    QStringList peaks;
    // At most the first eight channels' peaks are listed.
    for (int c = 0; c < Doc.Channels && c < 8; ++c)
        peaks << QString::number(Doc.Peaks[c]);
    QStringList fields;
    fields << QStringLiteral("\"source\":") + jsonString(Doc.SourceName)
           << QStringLiteral("\"channels\":%1").arg(Doc.Channels)
           << QStringLiteral("\"rate\":%1").arg(Doc.SampleRate)
           << QStringLiteral("\"samples\":%1").arg(Doc.Samples)
           << QStringLiteral("\"duration\":") + jsonNumber(Doc.Duration)
           << QStringLiteral("\"data_size\":%1").arg(Doc.DataSize)
           << QStringLiteral("\"source_bits\":%1").arg(Doc.SourceBits)
           << QStringLiteral("\"sample_format\":\"%1\"").arg(QLatin1String(Doc.Kind().name()))
           << QStringLiteral("\"peaks\":[%1]").arg(peaks.join(QLatin1Char(',')))
           << QStringLiteral("\"max_peak\":%1").arg(Doc.MaxPeak)
           << QStringLiteral("\"max_level\":%1").arg(Doc.MaxLevel)
           << QStringLiteral("\"modified\":") + jsonBool(Doc.Modified)
           << QStringLiteral("\"can_undo\":") + jsonBool(Doc.CanUndo())
           << QStringLiteral("\"can_redo\":") + jsonBool(Doc.CanRedo())
           << QStringLiteral("\"tags\":") + tagsJson(Doc.Tags) << markerMembers(Doc);
    return QLatin1Char('{') + fields.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString DocumentReport::loudnessJson(const Twavefile &Doc)
{
    const LoudnessFigures &figures = Doc.Loudness;
    // true_peak_frame is printed only when a true peak in decibels exists, and null otherwise.
    const auto truePeak = LoudnessFigures::decibels(figures.TruePeak);
    QStringList fields;
    fields << QStringLiteral("\"start\":%1").arg(Doc.RangeStart)
           << QStringLiteral("\"frames\":%1").arg(figures.Frames)
           << QStringLiteral("\"integrated_lufs\":") + jsonLevel(figures.Integrated)
           << QStringLiteral("\"loudness_range_lu\":") + jsonLevel(figures.Range)
           << QStringLiteral("\"max_momentary_lufs\":") + jsonLevel(figures.MaxMomentary)
           << QStringLiteral("\"max_short_term_lufs\":") + jsonLevel(figures.MaxShortTerm)
           << QStringLiteral("\"true_peak_dbtp\":") + jsonLevel(truePeak)
           << QStringLiteral("\"true_peak_frame\":")
                  + (truePeak ? QString::number(figures.TruePeakFrame) : QStringLiteral("null"))
           << QStringLiteral("\"sample_peak_dbfs\":")
                  + jsonLevel(LoudnessFigures::decibels(figures.SamplePeak));
    // The note explains a null integrated_lufs.
    if (!figures.Integrated)
        fields << QStringLiteral("\"note\":")
                      + jsonString(QStringLiteral(
                          "no integrated loudness: silent or shorter than 400 ms"));
    return QLatin1Char('{') + fields.join(QLatin1Char(',')) + QLatin1Char('}');
}

QString DocumentReport::writeIndex(const Twavefile &Doc, const QString &FileName)
{
    // Each index entry becomes two 16-bit values, Min then Max, in little-endian order: 4 bytes
    // per entry. fromRawData does not copy, so raw has to live until writeFile returns, which it
    // does here.
    std::vector<int16_t> raw;
    raw.reserve(Doc.Index.size() * 2);
    for (const TIndexType &entry : Doc.Index) {
        raw.push_back(qToLittleEndian(entry.Min));
        raw.push_back(qToLittleEndian(entry.Max));
    }
    return writeFile(FileName, QByteArray::fromRawData(reinterpret_cast<const char *>(raw.data()),
                                                       qsizetype(raw.size() * sizeof(int16_t))));
}

QString DocumentReport::writeLabels(const Twavefile &Doc, const QString &FileName)
{
    // The sample rate is passed so the label text can express marker frames in its own units.
    return writeFile(FileName, TLabelText::Format(Doc.Markers, Doc.SampleRate));
}

QString DocumentReport::writeFile(const QString &FileName, const QByteArray &Bytes)
{
    const qint64 bytes = Bytes.size();
    const char *data = Bytes.constData();
    // A device or pipe (/dev/stdout) is written directly; a file is written aside and put in
    // place when complete, so a failed write leaves no empty or partial FILE behind.
    const QFileInfo target(FileName);
    // A path that does not exist takes the replacement route below, the same as an existing
    // regular file.
    if (target.exists() && !target.isFile()) {
        QFile file(FileName);
        if (!file.open(QIODevice::WriteOnly) || file.write(data, bytes) != bytes
            || !file.flush())
            return file.errorString();
        return QString();
    }
    try {
        ReplacementFile replacement(FileName);
        replacement.Create();
        QFile file;
        // QFile borrows the replacement's descriptor with DontCloseHandle, so the descriptor stays
        // with the ReplacementFile. A return before Commit never puts the aside file in place.
        if (!file.open(replacement.Descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            return file.errorString();
        if (file.write(data, bytes) != bytes || !file.flush())
            return file.errorString();
        // The file is closed before Commit so that the content is complete when it is put in
        // place.
        file.close();
        replacement.Commit();
    } catch (const EngineError &error) {
        // Failures of Create and Commit arrive as EngineError and are returned as their message.
        return error.message();
    }
    return QString();
}
