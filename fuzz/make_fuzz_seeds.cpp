// make_fuzz_seeds DIR: writes the seed corpus of every fuzz target into DIR/<target>/, made from
// the program's own writers and a short documented signal (a 441 Hz sine in channel 0, its
// inverse in channel 1), so no sample file is kept in the repository.
#include "audio/AIFFWriter.h"
#include "audio/MP3Writer.h"
#include "audio/WAVWriter.h"
#include "audio/WavMarkerChunks.h"
#include "core/WaveFormat.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t Rate = 8000;

// Returns frames interleaved by channel: even channels carry the sine and odd channels its
// negation. At 8000 Hz one period of 441 Hz is about 18.1 frames. The amplitude of 12000 keeps
// both the value and its negation inside int16.
std::vector<int16_t> signal(uint16_t channels, int frames)
{
    std::vector<int16_t> samples(size_t(frames) * channels);
    for (int i = 0; i < frames; ++i) {
        const auto value = int16_t(12000 * std::sin(2 * M_PI * 441.0 * i / Rate));
        for (uint16_t c = 0; c < channels; ++c)
            samples[size_t(i) * channels + c] = c % 2 ? int16_t(-value) : value;
    }
    return samples;
}

// Copies the header struct byte for byte and appends the raw 16-bit samples. For example, 2
// channels of 32 frames give 64 samples, so the header is told 128 data bytes.
QByteArray waveImage(uint16_t channels, int frames)
{
    const std::vector<int16_t> samples = signal(channels, frames);
    const TWaveHeader header = MakeWaveHeader(Rate, channels, uint32_t(samples.size() * 2));
    QByteArray image(reinterpret_cast<const char *>(&header), sizeof header);
    image.append(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2));
    return image;
}

bool put(const QString &file, const QByteArray &bytes)
{
    QFile out(file);
    // A short write counts as failure, just as a failed open does.
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}

// Block align and byte rate follow from the arguments. For example, 2 channels of 16 bits give 4
// bytes per frame and 32000 bytes per second.
WAVEFORMATEX format(uint16_t tag, uint16_t channels, uint16_t bits)
{
    WAVEFORMATEX f;
    f.wFormatTag = tag;
    f.nChannels = channels;
    f.nSamplesPerSec = Rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = uint16_t(channels * bits / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * Rate;
    return f;
}

// Writes 400 frames of the signal (converted to the writer's format by the writer's caller:
// 16-bit input only, which every writer here takes).
bool writeWith(TAudioWriter &writer, uint16_t channels, const void *parameters = nullptr)
{
    const std::vector<int16_t> samples = signal(channels, 400);
    writer.Open(format(WAVE_FORMAT_PCM, channels, 16), parameters);
    const auto bytes = int32_t(samples.size() * 2);
    // The writer's return value is compared with the byte count, and Close runs even when the
    // write came up short.
    const bool wrote = writer.Write(samples.data(), bytes) == bytes;
    writer.Close();
    return wrote;
}

// Joins the arguments with NUL and adds no trailing NUL, matching the split in the cli fuzz
// target.
QByteArray command(std::initializer_list<const char *> arguments)
{
    QByteArray line;
    for (const char *argument : arguments) {
        if (!line.isEmpty())
            line += '\0';
        line += argument;
    }
    return line;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    bool ok = true;
    auto folder = [&](const char *name) {
        // Each seed is built as `ok = step && ok`, so the step is evaluated first and every later
        // seed is still attempted after a failure. A folder that mkpath could not create also
        // makes its puts fail.
        ok = root.mkpath(QLatin1String(name)) && ok;
        return QDir(root.filePath(QLatin1String(name)));
    };
    try {
        const QDir clips = folder("clip_header");
        ok = put(clips.filePath("2ch.clip"), waveImage(2, 32)) && ok;
        // Sixty bytes is less than the header plus the 64 sample bytes it declares, so the clip
        // ends before its samples do.
        ok = put(clips.filePath("1ch-short.clip"), waveImage(1, 32).left(60)) && ok;

        const QDir stores = folder("store_header");
        ok = put(stores.filePath("1ch.tmp"), waveImage(1, 1100)) && ok;
        ok = put(stores.filePath("6ch.tmp"), waveImage(6, 600)) && ok;
        // A header declaring zero data bytes and followed by no samples.
        ok = put(stores.filePath("empty.tmp"), waveImage(2, 0)) && ok;

        const QDir markers = folder("marker_chunks");
        TMarkerList list;
        // A point, where start equals end, and a region with a non-ASCII name, both inside the 600
        // frames of the image they are appended to.
        list.Add({10, 10, QStringLiteral("point")});
        list.Add({20, 500, QStringLiteral("region \u00e4")});
        ok = put(markers.filePath("cue.wav"), waveImage(2, 600) + TWavMarkerChunks::Write(list)) && ok;
        // Tab-separated start, end and text; the second line is a point.
        ok = put(markers.filePath("labels.txt"), "0.5\t1.25\tone\n2\t2\ttwo\n") && ok;

        const QDir po = folder("po_reader");
        // Covers a context, a fuzzy flag, a plural pair and obsolete "#~" entries in a UTF-8 file.
        ok = put(po.filePath("de.po"),
                 "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
                 "msgctxt \"main\"\nmsgid \"Open\"\nmsgstr \"\xc3\x96" "ffnen\"\n\n"
                 "#, fuzzy\nmsgid \"Save\"\nmsgstr \"Speichern\"\n\n"
                 "msgid \"%1 file\"\nmsgid_plural \"%1 files\"\nmsgstr[0] \"%1 Datei\"\n"
                 "msgstr[1] \"%1 Dateien\"\n\n#~ msgid \"Old\"\n#~ msgstr \"Alt\"\n")
            && ok;
        // The same kind of entry with a one-byte charset, so the reader must convert from the
        // declared encoding.
        ok = put(po.filePath("latin1.po"),
                 "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=ISO-8859-1\\n\"\n\n"
                 "msgid \"Open\"\nmsgstr \"\xd6" "ffnen\"\n")
            && ok;

        const QDir cli = folder("cli_arguments");
        ok = put(cli.filePath("steps"), command({"in.wav", "delete", "0", "100", "normalize",
                                                  "90", "save", "out.mp3"}))
            && ok;
        ok = put(cli.filePath("options"), command({"--quiet", "--temp", "/tmp", "in.wav",
                                                    "--bitrate", "192", "saverange", "o.wav",
                                                    "10", "20", "index", "i.txt"}))
            && ok;
        ok = put(cli.filePath("help"), command({"--help"})) && ok;

        const QDir audio = folder("decoder_open");
        const QByteArray wav = waveImage(2, 400);
        ok = put(audio.filePath("8000-2-16.wav"), wav) && ok;
        // The same file with a LIST/INFO chunk before the samples.
        QByteArray tagged = wav.left(36);
        // The chunk size 0x16 is 22 bytes: "INFO", "INAM", its 4-byte size and the 10 bytes "fuzz
        // seed\0". The minus one drops only the literal's own terminator.
        const char info[] = "LIST\x16\0\0\0INFOINAM\x0a\0\0\0fuzz seed\0";
        tagged.append(info, sizeof info - 1);
        tagged.append(wav.mid(36));
        const uint32_t riffSize = uint32_t(tagged.size() - 8);
        // Writes the RIFF size, which must again equal the file length minus 8 after the 30
        // inserted bytes.
        std::memcpy(tagged.data() + 4, &riffSize, 4);
        ok = put(audio.filePath("8000-2-16-list.wav"), tagged) && ok;
        TWAVWriter wav8(audio.filePath("8000-1-8.wav"));
        {
            const std::vector<int16_t> samples = signal(1, 400);
            std::vector<uint8_t> bytes(samples.size());
            for (size_t i = 0; i < samples.size(); ++i)
                bytes[i] = uint8_t((samples[i] >> 8) + 128);
            wav8.Open(format(WAVE_FORMAT_PCM, 1, 8), nullptr);
            ok = wav8.Write(bytes.data(), int32_t(bytes.size())) == int32_t(bytes.size()) && ok;
            wav8.Close();
        }
        TAIFFWriter aiff(audio.filePath("8000-2-16.aiff"));
        ok = writeWith(aiff, 2) && ok;
        TMP3Writer mp3(audio.filePath("8000-1-16.mp3"));
        TMP3Settings settings;
        settings.Bitrate = 32;
        ok = writeWith(mp3, 1, &settings) && ok;
        // RF64 files as the save writes them past 4 GB (told so in advance), of 16-bit, 24-bit
        // and float samples, and one cut short inside its data.
        const QDir rf64 = folder("rf64_reader");
        for (const uint16_t bits : {uint16_t(16), uint16_t(24), uint16_t(32)}) {
            const QString file = rf64.filePath(QStringLiteral("8000-2-%1.rf64.wav").arg(bits));
            TWAVWriter writer(file);
            // An expected size past 4 GB makes the writer choose the RF64 layout from the start,
            // even though only 400 frames follow.
            writer.ExpectedDataBytes = 5'000'000'000ll;
            const std::vector<int16_t> samples = signal(2, 400);
            const int bytes = bits / 8;
            QByteArray data(qsizetype(samples.size()) * bytes, '\0');
            for (size_t i = 0; i < samples.size(); ++i) {
                if (bits == 32) {
                    // Dividing by 32768 keeps float samples within [-1, 1).
                    const float x = float(samples[i]) / 32768.0f;
                    std::memcpy(data.data() + i * 4, &x, 4);
                } else {
                    // For 24 bits the 16-bit sample fills the top two bytes of each little-endian
                    // sample and the low byte stays zero; for 16 bits the offset is 0.
                    std::memcpy(data.data() + i * bytes + bytes - 2, &samples[i], 2);
                }
            }
            writer.Open(format(bits == 32 ? WAVE_FORMAT_IEEE_FLOAT : WAVE_FORMAT_PCM, 2, bits), nullptr);
            ok = writer.Write(data.constData(), int32_t(data.size())) == int32_t(data.size()) && ok;
            writer.Close();
        }
        QFile whole(rf64.filePath(QStringLiteral("8000-2-16.rf64.wav")));
        const QByteArray cut = whole.open(QIODevice::ReadOnly) ? whole.readAll() : QByteArray();
        // Half of the 16-bit file, so the data stops short of the sizes its ds64 chunk gives. A
        // failed read leaves `cut` empty and marks the run failed.
        ok = !cut.isEmpty() && put(rf64.filePath(QStringLiteral("8000-2-16-cut.rf64.wav")), cut.left(cut.size() / 2)) && ok;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        return 1;
    }
    if (!ok)
        std::fprintf(stderr, "make_fuzz_seeds: could not write every seed\n");
    // Seeds that were written stay in place, but any failure gives exit status 1.
    return ok ? 0 : 1;
}
