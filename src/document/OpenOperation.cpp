#include "OpenOperation.h"

#include "BassDecoder.h"
#include "EngineError.h"
#include "LargeFile.h"
#include "WaveFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

namespace {
void fail(Twavefile &Doc, const QString &Message)
{
    Doc.ErrorText = Message;
    Doc.SetResultCode(0);
}

// True (with the cancellation reported) when the user cancelled.
bool cancelled(Twavefile &Doc)
{
    if (!Doc.CheckCancel())
        return false;
    Doc.SetResultCode(0);
    return true;
}

// A name that came from bytes which are not UTF-8 holds U+FFFD where those bytes were; it names
// another file (or none), so it is refused instead of being reported as an unreadable format.
bool lostItsBytes(const QString &FileName)
{
    return FileName.contains(QChar::ReplacementCharacter)
        && !QFileInfo::exists(FileName);
}
} // namespace

void OpenOperation::Run(Twavefile &Doc)
{
    if (lostItsBytes(Doc.SourceName)) {
        fail(Doc, QCoreApplication::translate("OpenOperation",
                                              "The file name is not valid UTF-8: %1")
                      .arg(Doc.SourceName));
        return;
    }
    Doc.StoreName = Doc.TempFileName();
    if (Doc.StoreName.isEmpty()) {
        fail(Doc, QStringLiteral("Cannot create temporary file."));
        return;
    }
    try {
        TBASSDecoder decoder(Doc.SourceName, Doc.StoreName, &Doc.CancelRequested);
        if (!decoder.Ready || !decoder.Decode(Doc.Progress)) {
            if (cancelled(Doc))
                return;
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
        if (cancelled(Doc))
            return;
        fail(Doc, QStringLiteral("Decoder error: ") + error.message());
    } catch (const std::exception &error) {
        fail(Doc, QStringLiteral("Decoder error: ") + QString::fromLocal8Bit(error.what()));
    }
}
