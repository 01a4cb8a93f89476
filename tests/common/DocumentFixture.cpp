#include "DocumentFixture.h"

#include "LargeFile.h"
#include "TestSignal.h"

#include <QDir>
#include <QSignalSpy>

DocumentFixture::DocumentFixture(int channels, const std::vector<int16_t> &samples, int rate)
{
    Doc.TempFolder = Dir.path();
    const QString path = Dir.filePath(QStringLiteral("~tv00000000.tmp"));
    TestSignal::writeWav16(path, rate, channels, samples);
    Doc.StoreName = path;
    Doc.Store = std::make_unique<TLargeFile>(path, false, 0);
    TWaveHeader header;
    Doc.Store->ReadHeader(&header);
    Doc.SetHeader(header);
    Doc.BuildIndex();
    Doc.Ready = true;
}

DocumentFixture::~DocumentFixture()
{
    Doc.Close();
}

std::vector<int16_t> DocumentFixture::samples() const
{
    return TestSignal::readWav16(Doc.StoreName);
}

bool DocumentFixture::run(const std::function<void(Twavefile &)> &start)
{
    QSignalSpy ready(&Doc, &Twavefile::OnReady);
    start(Doc);
    if (ready.isEmpty() && !ready.wait(20000))
        return false;
    return Doc.Succeeded;
}

QStringList DocumentFixture::files() const
{
    return QDir(Dir.path()).entryList(QDir::Files);
}

std::vector<int16_t> constantSamples(int channels, int frames, int16_t value)
{
    return std::vector<int16_t>(size_t(channels) * frames, value);
}
