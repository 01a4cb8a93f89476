#include "audio/LabelText.h"

#include "core/EngineError.h"

#include <QCoreApplication>
#include <QList>
#include <cmath>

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
    frames = std::llround(seconds * rate);
    return true;
}

}  // namespace

TMarkerList TLabelText::Parse(const QByteArray &Text, uint32_t SampleRate)
{
    TMarkerList markers;
    const QList<QByteArray> lines = Text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith('\\'))
            continue;
        const qsizetype tab1 = line.indexOf('\t');
        const qsizetype tab2 = tab1 < 0 ? -1 : line.indexOf('\t', tab1 + 1);
        if (tab2 < 0)
            throw badLine(i + 1);
        int64_t start = 0;
        int64_t end = 0;
        if (!toFrames(line.left(tab1), SampleRate, start)
            || !toFrames(line.mid(tab1 + 1, tab2 - tab1 - 1), SampleRate, end) || end < start)
            throw badLine(i + 1);
        // Names that are not valid UTF-8 still load: the invalid bytes become U+FFFD.
        markers.Add({start, end, QString::fromUtf8(line.mid(tab2 + 1))});
    }
    return markers;
}

QByteArray TLabelText::Format(const TMarkerList &Markers, uint32_t SampleRate)
{
    QByteArray text;
    const double rate = SampleRate ? SampleRate : 1;
    for (const TMarker &item : Markers.Items()) {
        QString name = item.Name;
        name.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        text += QByteArray::number(item.Start / rate, 'f', 6) + '\t'
                + QByteArray::number(item.End / rate, 'f', 6) + '\t' + name.toUtf8() + '\n';
    }
    return text;
}
