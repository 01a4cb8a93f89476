#include "document/OpenOperation.h"

#include "audio/AudioMarkers.h"
#include "audio/AudioTags.h"
#include "audio/BassDecoder.h"
#include "core/DiskSpace.h"
#include "core/EngineError.h"
#include "document/HistoryDeleter.h"
#include "core/LargeFile.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
void fail(Twavefile &Doc, const QString &Message)
{
    Doc.ErrorText = Message;
    Doc.SetResultCode(0);
}

QString tr(const char *Text)
{
    return QCoreApplication::translate("OpenOperation", Text);
}

// The store of an open that has not succeeded: on every way out but Commit, the store is
// closed and its file deleted, so a failed open leaves nothing in the temporary folder.
class StoreGuard {
public:
    explicit StoreGuard(Twavefile &Doc) : m_doc(Doc) {}
    ~StoreGuard()
    {
        if (m_committed)
            return;
        m_doc.Store.reset();
        THistoryDeleter::Remove(m_doc.StoreName);
        m_doc.StoreName.clear();
    }
    StoreGuard(const StoreGuard &) = delete;
    StoreGuard &operator=(const StoreGuard &) = delete;
    void Commit() { m_committed = true; }

private:
    Twavefile &m_doc;
    bool m_committed = false;
};

// The message for a source that cannot be read at all; '' when it can (or the reason is one the
// decoder words better).
QString accessProblem(const QString &FileName)
{
    const QByteArray name = QFile::encodeName(FileName);
    struct stat info {};
    if (::stat(name.constData(), &info) != 0)
        return OpenOperation::AccessMessage(FileName, errno);
    // A FIFO or device is only asked: opening and closing it would take a waiting writer's
    // reader away (the writer dies of SIGPIPE) or consume what it holds; the decoder opens it once.
    if (!S_ISREG(info.st_mode)) {
        if (::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS) == 0)
            return QString();
        return OpenOperation::AccessMessage(FileName, errno);
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return QString();
    }
    return OpenOperation::AccessMessage(FileName, errno);
}

// The message for a format the decoder, the stores or the player cannot serve; '' when usable.
QString formatProblem(const TBASSDecoder &Decoder)
{
    if (Decoder.Channels > MaxChannels)
        return tr("The file has %1 channels; at most %2 are supported.")
            .arg(Decoder.Channels)
            .arg(MaxChannels);
    if (Decoder.Channels >= 1 && (Decoder.SampleRate < 1 || Decoder.SampleRate > MaxSampleRate))
        return tr("The sample rate of %1 Hz is not supported (1 to %2 Hz).")
            .arg(Decoder.SampleRate)
            .arg(MaxSampleRate);
    return QString();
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
// another file (or none), so it is refused instead of being reported as missing or unreadable.
bool lostItsBytes(const QString &FileName)
{
    return FileName.contains(QChar::ReplacementCharacter) && !QFileInfo::exists(FileName);
}
} // namespace

QString OpenOperation::AccessMessage(const QString &FileName, int Error)
{
    switch (Error) {
    case ENOENT:
    case ENOTDIR:
        return tr("File not found: %1").arg(FileName);
    case EACCES:
    case EPERM:
        return tr("Permission denied: %1").arg(FileName);
    default:
        return QString();
    }
}

void OpenOperation::Run(Twavefile &Doc)
{
    if (lostItsBytes(Doc.SourceName)) {
        fail(Doc, tr("The file name is not valid UTF-8: %1").arg(Doc.SourceName));
        return;
    }
    if (const QString problem = accessProblem(Doc.SourceName); !problem.isEmpty()) {
        fail(Doc, problem);
        return;
    }
    Doc.StoreName = Doc.TempFileName();
    if (Doc.StoreName.isEmpty()) {
        const QString problem = Doc.WorkspaceProblem();
        fail(Doc, problem.isEmpty()
                      ? QCoreApplication::translate("OpenOperation", "Cannot create temporary file.")
                      : problem);
        return;
    }
    // Declared before the decoder, so the decoder's file is closed before it is deleted.
    StoreGuard guard(Doc);
    try {
        TBASSDecoder decoder(Doc.SourceName, Doc.StoreName, &Doc.CancelRequested);
        // The store may take the folder's free space, less its header.
        const int64_t room = std::max<int64_t>(
            0, DiskSpace::available(QFileInfo(Doc.StoreName).absolutePath()) - 44);
        decoder.MaxBytes = std::max<int64_t>(1, std::min(DataLimit, room));
        decoder.Preview = Doc.Opening.get();
        if (const QString problem = formatProblem(decoder); !problem.isEmpty()) {
            fail(Doc, problem);
            return;
        }
        if (!decoder.Ready || decoder.Channels == 0 || !decoder.Decode(Doc.Progress)) {
            if (cancelled(Doc))
                return;
            if (decoder.LimitExceeded)
                fail(Doc, QCoreApplication::translate(
                              "OpenOperation",
                              "Not enough disk space in the temporary folder for the decompressed "
                              "audio data: more than %1 needed.")
                              .arg(QLocale().formattedDataSize(decoder.MaxBytes + 44)));
            else
                fail(Doc, QCoreApplication::translate(
                              "OpenOperation",
                              "Could not import audio file. Format not supported or file broken"));
            return;
        }
        Doc.Store = std::make_unique<TLargeFile>(Doc.StoreName, false, 0);
        decoder.Filter->GetIndex(Doc.Index);
        Doc.IndexedStore = Doc.StoreName;  // so later steps reuse it instead of reading the store
        decoder.Filter->GetPeaks(Doc.Peaks, Doc.MaxPeak, Doc.MaxLevel);
        Doc.SourceBits = decoder.SourceBits;
        Doc.SourceFloat = decoder.SourceFloat;
        // A source read once has given everything to the decoder: nothing is left to read tags
        // from, and opening it again could wait forever for a writer.
        Doc.Tags = decoder.ReadOnce ? TAudioTags() : TAudioTags::read(Doc.SourceName);
        TWaveHeader header{};
        Doc.Store->ReadHeader(&header);
        Doc.SetHeader(header);
        if (Doc.Samples == 0) {
            Doc.MaxPeak = 0;
            Doc.MaxLevel = -90;
        }
        // Markers never keep the audio from opening: what could not be read is said once.
        TAudioMarkers::ReadResult markers;
        if (!decoder.ReadOnce)
            markers = TAudioMarkers::Read(Doc.SourceName, Doc.SampleRate, Doc.Samples,
                                          [&Doc] { return Doc.CancelRequested.load(); });
        if (markers.Cancelled && cancelled(Doc))
            return;
        Doc.ChangeMarkers([&](TMarkerList &list) { list = std::move(markers.Markers); });
        QStringList notes;
        if (markers.Skipped > 0)
            notes << tr("%1 markers or regions of the file could not be read and were left out.")
                         .arg(markers.Skipped);
        if (markers.LeftOut > 0)
            notes << tr("The file holds more markers and regions than are read: the first %1 were "
                        "taken, %2 left out.")
                         .arg(QLocale().toString(qlonglong(TAudioMarkers::MaxMarkers)),
                              QLocale().toString(qlonglong(markers.LeftOut)));
        // The float store holds 24 bits of each sample: a 32-bit integer source loses the rest.
        if (Doc.SourceBits == 32 && !Doc.SourceFloat && Doc.Kind().isFloat())
            notes << tr("The file's 32-bit integer samples are kept at 24-bit precision.");
        Doc.Note = notes.join(QLatin1Char(' '));
        guard.Commit();
    } catch (const EngineError &error) {
        if (cancelled(Doc))
            return;
        fail(Doc, QCoreApplication::translate("OpenOperation", "Decoder error: ") + error.message());
    } catch (const std::exception &error) {
        fail(Doc, QCoreApplication::translate("OpenOperation", "Decoder error: ") + QString::fromLocal8Bit(error.what()));
    }
}
