#include "audio/ChapterComments.h"

#include <QHash>
#include <QRegularExpression>
#include <cmath>

namespace {

const QRegularExpression &fieldPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^CHAPTER(\\d{3,})(NAME|END)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// HH:MM:SS.mmm (hours may have more digits, the fraction any number) to frames; -1 if malformed.
int64_t parseTime(const QString &text, uint32_t rate)
{
    static const QRegularExpression time(QStringLiteral("^(\\d+):([0-5]\\d):([0-5]\\d)(?:\\.(\\d{1,9}))?$"));
    const auto match = time.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    const double seconds = match.captured(1).toDouble() * 3600 + match.captured(2).toInt() * 60
                           + match.captured(3).toInt()
                           + (match.capturedLength(4) ? QStringLiteral("0.%1").arg(match.captured(4)).toDouble() : 0);
    if (seconds > 1e9)
        return -1;
    return std::llround(seconds * rate);
}

QString formatTime(int64_t frames, uint32_t rate)
{
    const int64_t ms = std::llround(double(frames) * 1000 / (rate ? rate : 1));
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

}  // namespace

bool TChapterComments::IsChapterField(const QString &Name)
{
    return fieldPattern().match(Name).hasMatch();
}

TMarkerList TChapterComments::Read(const Comments &Fields, uint32_t SampleRate, int64_t Frames,
                                   int *Skipped)
{
    struct Chapter {
        QString start, name, end;
    };
    QHash<int, Chapter> chapters;
    for (const auto &[field, value] : Fields) {
        const auto match = fieldPattern().match(field);
        if (!match.hasMatch())
            continue;
        bool ok = false;
        const int number = match.captured(1).toInt(&ok);
        if (!ok || number > 9999)
            continue;
        Chapter &chapter = chapters[number];
        const QString kind = match.captured(2).toUpper();
        (kind.isEmpty() ? chapter.start : kind == QLatin1String("NAME") ? chapter.name : chapter.end) = value;
    }
    TMarkerList markers;
    int skipped = 0;
    for (auto it = chapters.cbegin(); it != chapters.cend(); ++it) {
        const int64_t start = parseTime(it->start, SampleRate);
        if (start < 0 || start > Frames) {
            ++skipped;
            continue;
        }
        const int64_t end = it->end.isEmpty() ? start : parseTime(it->end, SampleRate);
        markers.Add({start, std::clamp<int64_t>(end, start, Frames), it->name});
    }
    if (Skipped)
        *Skipped = skipped;
    return markers;
}

TChapterComments::Comments TChapterComments::Write(const TMarkerList &Markers, uint32_t SampleRate)
{
    Comments fields;
    int number = 0;
    for (const TMarker &item : Markers.Items()) {
        const QString key = QStringLiteral("CHAPTER%1").arg(++number, 3, 10, QLatin1Char('0'));
        fields.append({key, formatTime(item.Start, SampleRate)});
        fields.append({key + QLatin1String("NAME"), item.Name});
        if (item.IsRegion())
            fields.append({key + QLatin1String("END"), formatTime(item.End, SampleRate)});
    }
    return fields;
}
