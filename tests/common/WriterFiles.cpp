/*
 * File helpers through QFile for the writer and save tests, plus a format builder that swaps only
 * the format tag and a wrapper that turns a writer's Open failure into its message text.
 */
#include "WriterFiles.h"

#include "audio/AudioWriter.h"
#include "core/EngineError.h"

#include <QFile>

namespace WriterFiles {

QByteArray read(const QString &Path)
{
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString &Path, const QByteArray &Bytes)
{
    QFile file(Path);
    // A short write returns false, though the file has already been truncated.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(Bytes) == Bytes.size();
}

WAVEFORMATEX format(uint16_t Tag, uint16_t Channels, uint32_t Rate, uint16_t Bits)
{
    WAVEFORMATEX f = MakeWaveFormat(Rate, Channels, Bits);
    // Only the tag changes; the other fields stay as MakeWaveFormat computed them.
    f.wFormatTag = Tag;
    return f;
}

QString openError(TAudioWriter &Writer, const WAVEFORMATEX &Format, const void *Parameters)
{
    try {
        Writer.Open(Format, Parameters);
    } catch (const EngineError &e) {
        // Only EngineError is caught; other exceptions reach the test.
        return e.message();
    }
    return QStringLiteral("(opened)");
}

} // namespace WriterFiles
