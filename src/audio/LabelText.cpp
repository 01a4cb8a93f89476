/*
 * Reads, parses and writes label text made of lines holding START and END in seconds, then NAME,
 * separated by tabs. ReadFile loads a size-bounded regular file and reports failure as a returned
 * string rather than an exception. Parse turns text into a TMarkerList and throws on the first
 * malformed line. Take parses, then fits the markers to the audio's length, counting everything it
 * dropped or changed so that Import::Text can describe it. Format writes markers back in the same
 * layout.
 */
#include "audio/LabelText.h"

#include "core/EngineError.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QLocale>
#include <QStringList>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

EngineError badLine(qsizetype number)
{
    return EngineError(QCoreApplication::translate(
                           "TLabelText", "Line %1 of the label file is not START<tab>END<tab>NAME.")
                           .arg(number));
}

// Seconds as written by any tool ('.' decimal point) into frames; false for anything else,
// negative, or not finite.
bool toFrames(const QByteArray &field, uint32_t rate, int64_t &frames)
{
    bool ok = false;
    const double seconds = field.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > 1e9)
        return false;
    // At 44100 Hz, 1.5 s becomes 66150 frames; 0.00001 s becomes 0.441 frames, which rounds to 0.
    frames = std::llround(seconds * rate);
    return true;
}

}  // namespace

TMarkerList TLabelText::Parse(const QByteArray &Text, uint32_t SampleRate, qsizetype *NulNames)
{
    QList<TMarker> items;
    qsizetype nulNames = 0;
    // Splitting on '\n' and then dropping one trailing '\r' accepts both LF and CRLF files.
    const QList<QByteArray> lines = Text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('\\'))
            continue;
        const qsizetype tab1 = line.indexOf('\t');
        // At least two tabs are required. Everything after the second tab, further tabs included,
        // is the name.
        const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf('\t', tab1 + 1);
        if (tab2 < 0)
            throw badLine(i + 1);
        int64_t start = 0;
        int64_t end = 0;
        // A line is rejected when its end lies before its start; an end equal to the start is
        // accepted. The reported line number counts from 1.
        if (!toFrames(line.left(tab1), SampleRate, start)
            || !toFrames(line.mid(tab1 + 1, tab2 - tab1 - 1), SampleRate, end) || end < start)
            throw badLine(i + 1);
        // Names that are not valid UTF-8 still load: the invalid bytes become U+FFFD.
        QByteArray name = line.mid(tab2 + 1);
        if (name.contains('\0')) {
            // All NUL bytes are removed, but a name counts once however many it held.
            name.replace('\0', QByteArray());
            ++nulNames;
        }
        items.append({start, end, QString::fromUtf8(name)});
    }
    if (NulNames)
        *NulNames = nulNames;
    TMarkerList markers;
    markers.AddAll(items);
    return markers;
}

QString TLabelText::ReadFile(const QString &FileName, QByteArray &Text)
{
    Text.clear();
    // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; such files are then refused
    // by the S_ISREG check.
    const int fd = ::open(QFile::encodeName(FileName).constData(),
                          O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    QFile file;  // owns fd from here
    // When QFile cannot adopt the descriptor, it is closed here. After a successful open, every
    // return leaves the closing to QFile.
    if (!file.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file.errorString();
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return QCoreApplication::translate("TLabelText", "it is not a regular file");
    const QString tooLarge =
        QCoreApplication::translate("TLabelText",
                                    "it is larger than %1, more than a label file holds")
            .arg(QLocale().formattedDataSize(MaxFileBytes, 0));
    if (info.st_size > MaxFileBytes)
        return tooLarge;
    // Up to one byte past the bound: a file that grew meanwhile is refused too.
    QByteArray text = file.read(MaxFileBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    if (text.size() > MaxFileBytes)
        return tooLarge;
    Text = std::move(text);
    return {};
}

TLabelText::Import TLabelText::Take(const QByteArray &Text, uint32_t SampleRate, int64_t Frames)
{
    Import taken;
    const TMarkerList parsed = Parse(Text, SampleRate, &taken.NulNames);
    QList<TMarker> items;
    for (TMarker item : parsed.Items()) {
        // With Frames 1000, a point label at 1000 is kept, but a region starting at 1000 is left
        // out.
        if (item.IsRegion() ? item.Start >= Frames : item.Start > Frames) {
            ++taken.PastEnd;
            continue;
        }
        if (item.End > Frames) {
            item.End = Frames;
            ++taken.CutBack;
        }
        // The limit is checked after the end checks, so labels left out for lying past the end do
        // not use up places.
        if (items.size() == MaxLabels) {
            ++taken.OverMax;
            continue;
        }
        items.append(std::move(item));
    }
    taken.Markers.AddAll(items);
    return taken;
}

QString TLabelText::Import::Text() const
{
    QStringList sentences;
    const auto number = [](qsizetype Count) { return QLocale().toString(qlonglong(Count)); };
    if (PastEnd > 0)
        sentences << QCoreApplication::translate(
                         "TLabelText", "Labels starting past the end of the audio, left out: %1.")
                         .arg(number(PastEnd));
    if (CutBack > 0)
        sentences << QCoreApplication::translate(
                         "TLabelText",
                         "Regions reaching past the end of the audio, cut back to it: %1.")
                         .arg(number(CutBack));
    if (NulNames > 0)
        sentences << QCoreApplication::translate(
                         "TLabelText",
                         "Names holding NUL characters, which were left out of them: %1.")
                         .arg(number(NulNames));
    if (OverMax > 0)
        sentences << QCoreApplication::translate(
                         "TLabelText", "Labels past the first %1, left out: %2.")
                         .arg(number(MaxLabels), number(OverMax));
    // Only the counts that are non-zero add a sentence, so nothing to report gives an empty
    // string.
    return sentences.join(QLatin1Char(' '));
}

QByteArray TLabelText::Format(const TMarkerList &Markers, uint32_t SampleRate)
{
    QByteArray text;
    // With a sample rate of 0, positions are divided by 1, so frame numbers are written as if they
    // were seconds.
    const double rate = SampleRate ? SampleRate : 1;
    for (const TMarker &item : Markers.Items()) {
        QString name = item.Name;
        // Tabs and line breaks in the name become spaces, so each written line parses back into
        // exactly three fields.
        name.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        // Six decimals resolve 1 µs. At 44100 Hz that is at most 0.5 µs * 44100 = 0.022 frames of
        // error, so llround in toFrames gives back the same frame.
        text += QByteArray::number(item.Start / rate, 'f', 6) + '\t'
                + QByteArray::number(item.End / rate, 'f', 6) + '\t' + name.toUtf8() + '\n';
    }
    return text;
}
