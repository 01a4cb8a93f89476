/*
 * Converts between chapter comments and markers, with times written as text that is exact to the
 * frame. Read groups the fields by the number in their name and turns each group's start and
 * optional end into frames. It skips starts that are malformed or past the end. Write numbers the
 * markers from 1 and writes each time with the fewest decimals that parseTime reads back as the
 * same frame.
 */
#include "audio/ChapterComments.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace {

const QRegularExpression &fieldPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^CHAPTER(\\d{3,})(NAME|END)?$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

constexpr int64_t NanosPerSecond = 1'000'000'000;

// HH:MM:SS.fraction (hours may have more digits, the fraction up to nine) to frames, exactly:
// the time is taken in whole nanoseconds and rounded to the nearest frame; -1 if malformed.
int64_t parseTime(const QString &text, uint32_t rate)
{
    static const QRegularExpression time(
        QStringLiteral("^(\\d{1,6}):([0-5]\\d):([0-5]\\d)(?:\\.(\\d{1,9}))?$"));
    const auto match = time.match(text.trimmed());
    if (!match.hasMatch())
        return -1;
    const int64_t seconds = match.captured(1).toLongLong() * 3600
                            + match.captured(2).toInt() * 60 + match.captured(3).toInt();
    const QString fraction = match.captured(4);
    const int64_t nanos = fraction.isEmpty()
                              ? 0
                              : fraction.toLongLong() * int64_t(std::pow(10, 9 - fraction.size()));
    // At 48000 Hz, 00:01:02.5 is 62 s and 500,000,000 ns: 62.5e9 ns times 48000, plus half a
    // second's nanoseconds, divided by 1e9 gives frame 3,000,000. The 128-bit product keeps
    // six-digit hours from overflowing 64 bits.
    const __int128 total = __int128(seconds) * NanosPerSecond + nanos;
    return int64_t((total * rate + NanosPerSecond / 2) / NanosPerSecond);
}

// Frames as HH:MM:SS.fraction with the fewest decimals (three to nine) that read back as the
// same frame; nine always do below 1 GHz.
QString formatTime(int64_t frames, uint32_t rate)
{
    rate = rate ? rate : 1;
    frames = std::max<int64_t>(frames, 0);
    const int64_t seconds = frames / rate;
    for (int decimals = 3;; ++decimals) {
        const int64_t unit = int64_t(std::pow(10, decimals));
        // The fraction of the second to the nearest 1 / unit.
        const int64_t fraction = int64_t((__int128(frames % rate) * unit + rate / 2) / rate);
        // A fraction that rounds up to a whole second carries into the seconds and leaves fraction
        // % unit at 0. For example, 47999 of 48000 frames gives 1000 thousandths.
        const int64_t whole = seconds + fraction / unit;
        const QString text = QStringLiteral("%1:%2:%3.%4")
                                 .arg(whole / 3600, 2, 10, QLatin1Char('0'))
                                 .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
                                 .arg(whole % 60, 2, 10, QLatin1Char('0'))
                                 .arg(fraction % unit, decimals, 10, QLatin1Char('0'));
        // Frame 1 at 48000 Hz: .000 and .0000 read back as 0, but .00002 reads back as 1, so five
        // decimals are used.
        if (decimals == 9 || parseTime(text, rate) == frames)
            return text;
    }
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
    QHash<qint64, Chapter> chapters;
    for (const auto &[field, value] : Fields) {
        const auto match = fieldPattern().match(field);
        if (!match.hasMatch())
            continue;
        // Numbers of any width: the writer goes past 999 and 9999 with more digits.
        bool ok = false;
        // CHAPTER001 and CHAPTER0001 both give number 1 and so fill one chapter. A number too long
        // for 64 bits fails here and is dropped without being counted as skipped.
        const qint64 number = match.captured(1).toLongLong(&ok);
        if (!ok)
            continue;
        Chapter &chapter = chapters[number];
        const QString kind = match.captured(2).toUpper();
        (kind.isEmpty() ? chapter.start : kind == QLatin1String("NAME") ? chapter.name : chapter.end) = value;
    }
    // In the order of their numbers, then sorted once by time.
    QList<qint64> numbers = chapters.keys();
    std::sort(numbers.begin(), numbers.end());
    QList<TMarker> items;
    items.reserve(numbers.size());
    int skipped = 0;
    for (const qint64 number : std::as_const(numbers)) {
        const Chapter &chapter = chapters[number];
        const int64_t start = parseTime(chapter.start, SampleRate);
        // A missing start parses as -1 and is skipped too; a start equal to Frames is kept.
        if (start < 0 || start > Frames) {
            ++skipped;
            continue;
        }
        // No end makes a point. A malformed end (-1) is clamped up to the start, and an end past
        // Frames down to Frames.
        const int64_t end = chapter.end.isEmpty() ? start : parseTime(chapter.end, SampleRate);
        items.append({start, std::clamp<int64_t>(end, start, Frames), chapter.name});
    }
    TMarkerList markers;
    markers.AddAll(items);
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
        // The NAME field is written for every marker, empty names included; END is written only
        // for regions.
        fields.append({key + QLatin1String("NAME"), item.Name});
        if (item.IsRegion())
            fields.append({key + QLatin1String("END"), formatTime(item.End, SampleRate)});
    }
    return fields;
}
