#include "EditFixture.h"

#include "DocumentFixture.h"
#include "TestSignal.h"

#include <QDir>
#include <QSignalSpy>

EditFixture::EditFixture(int channels, const std::vector<int16_t> &samples, int rate)
{
    Doc.TempFolder = Dir.path();
    DocumentFixture::load(Doc, rate, channels, samples);
    Doc.BuildIndex();
}

EditFixture::~EditFixture()
{
    Doc.Close();
}

std::vector<int16_t> EditFixture::samples() const
{
    return TestSignal::readWav16(Doc.StoreName);
}

bool EditFixture::run(const std::function<void(Twavefile &)> &start)
{
    QSignalSpy ready(&Doc, &Twavefile::OnReady);
    start(Doc);
    if (ready.isEmpty() && !ready.wait(20000))
        return false;
    return Doc.Succeeded;
}

QStringList EditFixture::files() const
{
    return QDir(Dir.path()).entryList(QDir::Files);
}
