#include "DocumentFixture.h"

#include "LargeFile.h"
#include "TestSignal.h"
#include "WaveFile.h"

namespace DocumentFixture {

QString writeStore(Twavefile &doc, int rate, int channels, const std::vector<int16_t> &samples)
{
    const QString name = doc.TempFileName();
    if (name.isEmpty() || !TestSignal::writeWav16(name, rate, channels, samples))
        return QString();
    return name;
}

void makeCurrent(Twavefile &doc, const QString &name)
{
    doc.Store.reset();
    doc.StoreName = name;
    doc.Store = std::make_unique<TLargeFile>(name, false, 0);
    TWaveHeader header;
    doc.Store->ReadHeader(&header);
    doc.SetHeader(header);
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
