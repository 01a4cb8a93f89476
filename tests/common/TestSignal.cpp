/*
 * Synthesises the documented test signal, writes and reads 16-bit WAV files with a 44-byte header,
 * and checks for and runs external tools that make fixtures from them.
 */
#include "TestSignal.h"

#include "core/WaveFormat.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cmath>
#include <cstring>

namespace TestSignal {

std::vector<int16_t> samples(int channels, int frames, int rate)
{
    std::vector<int16_t> out(static_cast<size_t>(channels) * frames);
    for (int f = 0; f < frames; ++f) {
        out[static_cast<size_t>(f) * channels] =
            static_cast<int16_t>(std::lround(10000.0 * std::sin(2.0 * M_PI * 441.0 * f / rate)));
        for (int c = 1; c < channels; ++c)
            out[static_cast<size_t>(f) * channels + c] = (f % 100) < 10 ? 1000 * c : 0;
    }
    return out;
}

bool writeWav16(const QString &path, int rate, int channels, const std::vector<int16_t> &samples)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // dataSize counts bytes, two per sample: 1000 stereo frames give 4000.
    const uint32_t dataSize = static_cast<uint32_t>(samples.size() * 2);
    const TWaveHeader header = MakeWaveHeader(rate, channels, dataSize);
    file.write(reinterpret_cast<const char *>(&header), sizeof header);
    file.write(reinterpret_cast<const char *>(samples.data()), dataSize);
    return file.error() == QFile::NoError;
}

std::vector<int16_t> readWav16(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 44)
        return {};
    // The header is skipped without being read, and an odd trailing byte is dropped by the
    // halving.
    std::vector<int16_t> out(static_cast<size_t>(bytes.size() - 44) / 2);
    if (!out.empty())
        std::memcpy(out.data(), bytes.constData() + 44, out.size() * 2);
    return out;
}

bool haveTool(const QString &tool)
{
    return !QStandardPaths::findExecutable(tool).isEmpty();
}

bool runTool(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // A tool that cannot start, runs past 120 s or crashes counts as failed.
    if (!process.waitForFinished(120000))
        return false;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace TestSignal
