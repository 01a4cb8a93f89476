/*
 * Writes store files under names the document reserves, then makeCurrent opens one as the
 * document's store and adopts its header. 16-bit stores are written through
 * TestSignal::writeWav16. Float stores get a header from MakeWaveHeader with TStoreKind::Float32,
 * followed by the raw floats. readFloatStore reads floats back past a fixed 44-byte header. The
 * load functions are write then makeCurrent, and they skip makeCurrent when the write fails.
 */
#include "DocumentFixture.h"

#include "core/LargeFile.h"
#include "TestSignal.h"
#include "document/WaveFile.h"

#include <QFile>
#include <cstring>

namespace DocumentFixture {

QString writeStore(Twavefile &doc, int rate, int channels, const std::vector<int16_t> &samples)
{
    const QString name = doc.TempFileName();
    // An empty reserved name or a failed write both return an empty string, which callers read as
    // failure.
    if (name.isEmpty() || !TestSignal::writeWav16(name, rate, channels, samples))
        return QString();
    return name;
}

QString writeFloatStore(Twavefile &doc, int rate, int channels, const std::vector<float> &samples)
{
    const QString name = doc.TempFileName();
    QFile file(name);
    if (name.isEmpty() || !file.open(QIODevice::WriteOnly))
        return QString();
    // Four bytes per float. This count goes both into the header and into the write.
    const int64_t bytes = int64_t(samples.size()) * 4;
    const TWaveHeader header = MakeWaveHeader(uint32_t(rate), uint16_t(channels), bytes,
                                              TStoreKind::Float32);
    file.write(reinterpret_cast<const char *>(&header), sizeof header);
    file.write(reinterpret_cast<const char *>(samples.data()), bytes);
    // A short or failed write leaves the file in an error state, so the name comes back only when
    // every write succeeded.
    return file.error() == QFile::NoError ? name : QString();
}

std::vector<float> readFloatStore(const QString &name)
{
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // A file shorter than the header gives no samples.
    if (bytes.size() < 44)
        return {};
    std::vector<float> out(size_t(bytes.size() - 44) / 4);
    if (!out.empty())
        std::memcpy(out.data(), bytes.constData() + 44, out.size() * 4);
    return out;
}

QString loadFloat(Twavefile &doc, int rate, int channels, const std::vector<float> &samples)
{
    const QString name = writeFloatStore(doc, rate, channels, samples);
    if (!name.isEmpty())
        makeCurrent(doc, name);
    return name;
}

void makeCurrent(Twavefile &doc, const QString &name)
{
    // The old store is released before the new one is opened in its place.
    doc.Store.reset();
    doc.StoreName = name;
    doc.Store = std::make_unique<TLargeFile>(name, false, 0);
    TWaveHeader header;
    doc.Store->ReadHeader(&header);
    doc.SetHeader(header);
    // Ready is set last, after Store and the header are in place.
    doc.Ready = true;
}

QString load(Twavefile &doc, int rate, int channels, const std::vector<int16_t> &samples)
{
    const QString name = writeStore(doc, rate, channels, samples);
    if (!name.isEmpty())
        makeCurrent(doc, name);
    return name;
}

} // namespace DocumentFixture
