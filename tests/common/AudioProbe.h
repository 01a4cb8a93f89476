#pragma once
// Reads written audio files back through an independent reader (the ffprobe and ffmpeg command
// line tools), so writer tests do not trust our own parsing.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <cstdint>
#include <vector>

namespace AudioProbe {

struct StreamInfo {
    QString codec;       // ffprobe's codec_name, e.g. "pcm_s16le", "mp3"; empty when unreadable
    int channels = 0;
    int sampleRate = 0;
    int64_t bitRate = 0; // bit/s as ffprobe reports it (0 when unknown)
    double duration = 0; // seconds as ffprobe reports them (0 when unknown)
    int bitsPerRawSample = 0; // ffprobe's bits_per_raw_sample (24 for 24-bit FLAC; 0 unknown)
};

// The first audio stream of Path.
StreamInfo probe(const QString &Path);

// The tags ffprobe reads from Path (the container's and the first audio stream's), keys in
// lower case; and whether it finds an attached cover picture in it.
QMap<QString, QString> tags(const QString &Path);
bool hasCover(const QString &Path);

// Decodes Path with ffmpeg into raw interleaved samples of RawFormat ("s16le", "s24le",
// "s32le", "f32le", "f64le", "u8", ...). Empty on failure.
QByteArray decodeRaw(const QString &Path, const QString &RawFormat);

// Decodes Path into interleaved 16-bit samples.
std::vector<int16_t> decode16(const QString &Path);

// Root mean square of one channel of interleaved samples.
double rms(const std::vector<int16_t> &Samples, int Channels, int Channel);

} // namespace AudioProbe
