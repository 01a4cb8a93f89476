/*
 * Every query runs ffprobe or ffmpeg as a child process through runCapture. runCapture returns
 * standard output only on a normal exit with code 0 within 120 seconds, and an empty array
 * otherwise. Empty output parses as an empty JSON object. So a failure shows up as a default
 * StreamInfo, an empty tag map, false or empty samples, never as an error. rms works on samples
 * already decoded, such as decode16's.
 */
#include "AudioProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <cstring>

namespace AudioProbe {

namespace {

QByteArray runCapture(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // 120000 ms: a hung or slow tool counts as failed.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    return process.readAllStandardOutput();
}

} // namespace

StreamInfo probe(const QString &Path)
{
    StreamInfo info;
    const QByteArray json = runCapture(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-select_streams", "a:0", "-show_streams", "-of", "json", Path});
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value("streams").toArray();
    if (streams.isEmpty())
        return info;
    const QJsonObject s = streams.first().toObject();
    info.codec = s.value("codec_name").toString();
    info.channels = s.value("channels").toInt();
    // ffprobe gives sample_rate, bit_rate, duration and bits_per_raw_sample as JSON strings, hence
    // toString before converting. A missing key becomes 0.
    info.sampleRate = s.value("sample_rate").toString().toInt();
    info.bitRate = s.value("bit_rate").toString().toLongLong();
    info.duration = s.value("duration").toString().toDouble();
    info.bitsPerRawSample = s.value("bits_per_raw_sample").toString().toInt();
    return info;
}

QMap<QString, QString> tags(const QString &Path)
{
    const QByteArray json = runCapture(
        QStringLiteral("ffprobe"),
        {"-v", "error", "-show_format", "-show_streams", "-of", "json", Path});
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    QMap<QString, QString> found;
    // Keys are lower-cased and later inserts overwrite earlier ones, so a stream tag wins over a
    // container tag of the same name.
    const auto take = [&found](const QJsonObject &Tags) {
        for (auto it = Tags.begin(); it != Tags.end(); ++it)
            found.insert(it.key().toLower(), it.value().toString());
    };
    take(root.value("format").toObject().value("tags").toObject());
    // Only the first stream whose codec_type is audio gives tags.
    for (const QJsonValue &stream : root.value("streams").toArray())
        if (stream.toObject().value("codec_type").toString() == QLatin1String("audio")) {
            take(stream.toObject().value("tags").toObject());
            break;
        }
    return found;
}

bool hasCover(const QString &Path)
{
    const QByteArray json = runCapture(
        QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-of", "json", Path});
    for (const QJsonValue &stream :
         QJsonDocument::fromJson(json).object().value("streams").toArray())
        if (stream.toObject().value("disposition").toObject().value("attached_pic").toInt() == 1)
            return true;
    return false;
}

QByteArray decodeRaw(const QString &Path, const QString &RawFormat)
{
    // "-" sends the raw samples to standard output. The codec is "pcm_" plus the format, e.g.
    // "s16le" gives pcm_s16le.
    return runCapture(QStringLiteral("ffmpeg"),
                      {"-v", "error", "-i", Path, "-f", RawFormat, "-c:a", "pcm_" + RawFormat,
                       "-"});
}

std::vector<int16_t> decode16(const QString &Path)
{
    const QByteArray raw = decodeRaw(Path, QStringLiteral("s16le"));
    // Two bytes per sample. An odd trailing byte is dropped.
    std::vector<int16_t> out(static_cast<size_t>(raw.size()) / 2);
    if (!out.empty())
        std::memcpy(out.data(), raw.constData(), out.size() * 2);
    return out;
}

double rms(const std::vector<int16_t> &Samples, int Channels, int Channel)
{
    double sum = 0;
    size_t n = 0;
    // Starts at Channel and steps by Channels: with 2 channels, Channel 1 reads indexes 1, 3, 5
    // and so on.
    for (size_t i = Channel; i < Samples.size(); i += Channels, ++n)
        sum += double(Samples[i]) * Samples[i];
    // No samples of that channel gives 0 instead of dividing by zero.
    return n ? std::sqrt(sum / n) : 0.0;
}

} // namespace AudioProbe
