#include "OpenOperation.h"

#include "BassDecoder.h"
#include "EngineError.h"
#include "LargeFile.h"
#include "WaveFile.h"

#include <QFile>
#include <sys/stat.h>

namespace {
void fail(Twavefile &Doc, const QString &Message)
{
    Doc.ErrorText = Message;
    Doc.SetResultCode(0);
}
} // namespace

void OpenOperation::ResetAttributes(const QString &FileName)
{
    const QByteArray path = QFile::encodeName(FileName);
    struct stat info {};
    if (::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode)
        && !(info.st_mode & S_IWUSR))
        (void)::chmod(path.constData(), (info.st_mode & 07777) | S_IWUSR);
}

void OpenOperation::Run(Twavefile &Doc)
{
    ResetAttributes(Doc.SourceName);
    Doc.StoreName = Doc.TempFileName();
    if (Doc.StoreName.isEmpty()) {
        fail(Doc, QStringLiteral("Cannot create temporary file."));
        return;
    }
    try {
        TBASSDecoder decoder(Doc.SourceName, Doc.StoreName);
        if (!decoder.Ready || !decoder.Decode(Doc.Progress, &Doc.CancelRequested)) {
            if (Doc.CheckCancel()) {
                Doc.SetResultCode(0);
                return;
            }
            fail(Doc, QStringLiteral(
                          "Could not import audio file. Format not supported or file broken"));
            return;
        }
        if (decoder.TotalBytes > MaxDataBytes) {
            fail(Doc, QStringLiteral(
                          "The size of the decompressed audio data exceeds the 2GB limit."));
            return;
        }
        Doc.Store = std::make_unique<TLargeFile>(Doc.StoreName, false, 0);
        decoder.Filter->GetIndex(Doc.Index);
        decoder.Filter->GetPeaks(Doc.Peaks, Doc.MaxPeak, Doc.MaxLevel);
        Doc.SourceBits = decoder.SourceBits;
        TWaveHeader header{};
        Doc.Store->ReadHeader(&header);
        Doc.SetHeader(header);
        if (Doc.Samples == 0) {
            Doc.MaxPeak = 0;
            Doc.MaxLevel = -90;
        }
    } catch (const EngineError &error) {
        fail(Doc, QStringLiteral("Decoder error: ") + error.message());
    } catch (const std::exception &error) {
        fail(Doc, QStringLiteral("Decoder error: ") + QString::fromLocal8Bit(error.what()));
    }
}
