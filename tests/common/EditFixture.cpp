/*
 * Each constructor sets TempFolder to the fixture's own temporary folder before loading. The
 * reserved store name and every store a later operation writes therefore land inside Dir. The
 * constructor then builds the index. run watches OnReady with a spy attached before the operation
 * starts. indexMatchesRebuild compares a snapshot of the index and peaks with a fresh rebuild.
 * files lists the stores found in Dir.
 */
#include "EditFixture.h"

#include "DocumentFixture.h"
#include "TestSignal.h"
#include "document/Workspace.h"

#include <QDir>
#include <QSignalSpy>
#include <cstring>

EditFixture::EditFixture(int channels, const std::vector<int16_t> &samples, int rate)
{
    Doc.TempFolder = Dir.path();
    DocumentFixture::load(Doc, rate, channels, samples);
    Doc.BuildIndex();
}

EditFixture::EditFixture(int channels, const std::vector<float> &samples, int rate)
{
    Doc.TempFolder = Dir.path();
    DocumentFixture::loadFloat(Doc, rate, channels, samples);
    Doc.BuildIndex();
}

std::vector<float> EditFixture::floatSamples() const
{
    return DocumentFixture::readFloatStore(Doc.StoreName);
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
    // The spy exists before start, so an OnReady sent during start is already counted and no wait
    // is needed. Otherwise it waits up to 20 seconds.
    if (ready.isEmpty() && !ready.wait(20000))
        return false;
    return Doc.Succeeded;
}

bool EditFixture::indexMatchesRebuild()
{
    // The index, max peak and first eight peaks are copied before BuildIndex replaces them. The
    // rebuilt values stay in the document.
    const TIndexData kept = Doc.Index;
    const int32_t maxPeak = Doc.MaxPeak;
    const std::vector<int32_t> peaks(Doc.Peaks, Doc.Peaks + 8);
    Doc.BuildIndex();
    // The index is compared byte for byte over kept.size() entries of TIndexType.
    return kept.size() == Doc.Index.size()
        && std::memcmp(kept.data(), Doc.Index.data(), kept.size() * sizeof(TIndexType)) == 0
        && maxPeak == Doc.MaxPeak && peaks == std::vector<int32_t>(Doc.Peaks, Doc.Peaks + 8);
}

QStringList EditFixture::files() const
{
    // Stores live in the document's workspace folders inside Dir; their lock and record are not
    // stores.
    const QDir dir(Dir.path());
    QStringList names = dir.entryList(QDir::Files);
    // Only folders named with the workspace prefix are searched, one level deep.
    for (const QString &folder :
         dir.entryList({QLatin1String(TWorkspace::Prefix) + QLatin1Char('*')}, QDir::Dirs)) {
        for (const QString &name : QDir(dir.filePath(folder)).entryList(QDir::Files)) {
            if (name != QLatin1String(TWorkspace::LockName)
                && name != QLatin1String(TWorkspace::RecordName))
                names << name;
        }
    }
    return names;
}
