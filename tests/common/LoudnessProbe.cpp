/*
 * measure runs ffmpeg with the ebur128 filter (peak=true) into a null output and reads the figures
 * from its standard error log. It gives none when ffmpeg fails, times out after 120 seconds, or
 * the summary lacks either figure. writeFloatWav writes a 44-byte RIFF header with format tag 3
 * followed by little-endian floats, the kind of file measure is then run on.
 */
#include "LoudnessProbe.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>

std::optional<LoudnessProbe::Figures> LoudnessProbe::measure(const QString &Path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"),
                                            QStringLiteral("-nostats"), QStringLiteral("-i"),
                                            Path, QStringLiteral("-af"),
                                            QStringLiteral("ebur128=peak=true"),
                                            QStringLiteral("-f"), QStringLiteral("null"),
                                            QStringLiteral("-")});
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return std::nullopt;
    const QString log = QString::fromUtf8(ffmpeg.readAllStandardError());
    // The summary comes last: "I: -14.0 LUFS" … "Peak: -1.2 dBFS".
    const qsizetype summary = log.lastIndexOf(QStringLiteral("Summary:"));
    if (summary < 0)
        return std::nullopt;
    const QString tail = log.mid(summary);
    const auto number = [&tail](const QString &Pattern) -> std::optional<double> {
        const QRegularExpressionMatch m = QRegularExpression(Pattern).match(tail);
        if (!m.hasMatch())
            return std::nullopt;
        return m.captured(1).toDouble();
    };
    const auto integrated = number(QStringLiteral(R"(I:\s+(-?[\d.]+|-inf) LUFS)"));
    const auto peak = number(QStringLiteral(R"(Peak:\s+(-?[\d.]+) dBFS)"));
    if (!integrated || !peak)
        return std::nullopt;
    return Figures{*integrated, *peak};
}

bool LoudnessProbe::writeFloatWav(const QString &Path, int Rate, int Channels,
                                  const std::vector<float> &Samples)
{
    QFile file(Path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const quint32 dataBytes = quint32(Samples.size() * sizeof(float));
    QByteArray header;
    const auto u32 = [&header](quint32 v) {
        char b[4];
        qToLittleEndian(v, b);
        header.append(b, 4);
    };
    const auto u16 = [&header](quint16 v) {
        char b[2];
        qToLittleEndian(v, b);
        header.append(b, 2);
    };
    header.append("RIFF");
    // The RIFF size counts everything after its own 8 bytes: 4 for "WAVE", 24 for the fmt chunk
    // and 8 for the data chunk header make 36, plus the data.
    u32(36 + dataBytes);
    header.append("WAVEfmt ");
    u32(16);
    // Format tag 3 is IEEE float. The byte rate is Rate * Channels * 4, e.g. 48000 * 2 * 4 =
    // 384000.
    u16(3);
    u16(quint16(Channels));
    u32(quint32(Rate));
    u32(quint32(Rate * Channels * 4));
    u16(quint16(Channels * 4));
    u16(32);
    header.append("data");
    u32(dataBytes);
    file.write(header);
    std::vector<char> bytes(dataBytes);
    for (size_t i = 0; i < Samples.size(); ++i)
        qToLittleEndian(Samples[i], &bytes[i * 4]);
    // Returns true only when every sample byte was written.
    return file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}
