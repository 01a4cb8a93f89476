#include "document/ExportOperation.h"

#include "core/EngineError.h"
#include "document/ExportRun.h"
#include "document/SaveOperation.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <thread>

namespace {

QString say(const char *Text)
{
    return QCoreApplication::translate("ExportOperation", Text);
}

// Longest file name most Linux file systems take, in bytes.
constexpr qsizetype MaxNameBytes = 255;

// Text cut to at most Bytes bytes of UTF-8 without splitting a character.
QString cutToBytes(const QString &Text, qsizetype Bytes)
{
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < Text.size();) {
        const qsizetype length = Text[i].isHighSurrogate() && i + 1 < Text.size() ? 2 : 1;
        const QString character = Text.mid(i, length);
        const qsizetype size = character.toUtf8().size();
        if (used + size > Bytes)
            break;
        out += character;
        used += size;
        i += length;
    }
    return out;
}

QString piecesWritten(const QStringList &Done)
{
    return Done.isEmpty()
        ? say("No file was finished.")
        : say("Finished: %1.").arg(Done.join(QStringLiteral(", ")));
}

}  // namespace

std::vector<TExportPiece> ExportOperation::Pieces(const TMarkerList &Markers)
{
    std::vector<TExportPiece> pieces;
    for (const TMarker &item : Markers.Items())
        if (item.IsRegion())
            pieces.push_back({item.Start, item.End, item.Name, 0, {}});
    if (pieces.empty()) {
        const TMarker *previous = nullptr;
        for (const TMarker &item : Markers.Items()) {
            if (previous && item.Start > previous->Start)
                pieces.push_back({previous->Start, item.Start, previous->Name, 0, {}});
            previous = &item;
        }
    }
    for (size_t i = 0; i < pieces.size(); ++i)
        pieces[i].Number = int(i) + 1;
    return pieces;
}

QString ExportOperation::FileName(const QString &Pattern, const TExportPiece &Piece, int Count,
                                  const QString &Source, const QString &Extension, int Copy)
{
    const int width = std::max<int>(2, int(QString::number(Count).size()));
    QString name = Pattern;
    name.replace(QLatin1String("{n}"), QStringLiteral("%1").arg(Piece.Number, width, 10, QLatin1Char('0')));
    name.replace(QLatin1String("{source}"), QFileInfo(Source).completeBaseName());
    name.replace(QLatin1String("{name}"), Piece.Name);
    // Separators and control characters have no place in a file name.
    for (QChar &c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char('_');
    name = name.trimmed();
    if (name.startsWith(QLatin1Char('.')))  // never hidden, never "." or ".."
        name[0] = QLatin1Char('_');
    if (name.isEmpty())
        name = QStringLiteral("%1").arg(Piece.Number, width, 10, QLatin1Char('0'));
    const QString mark = Copy > 1 ? QStringLiteral(" (%1)").arg(Copy) : QString();
    const QString suffix = mark + QLatin1Char('.') + Extension;
    return cutToBytes(name, MaxNameBytes - suffix.toUtf8().size()) + suffix;
}

bool ExportOperation::Start(Twavefile &Doc, const TExportSettings &Settings, QString *Problem)
{
    const auto refuse = [&](const QString &why) {
        if (Problem)
            *Problem = why;
        return false;
    };
    if (Doc.Busy || !Doc.Store)
        return refuse(QString());
    const QString extension = Settings.Extension.toLower() == QLatin1String("aif")
        ? QStringLiteral("aiff")
        : Settings.Extension.toLower();
    if (!SaveOperation::CanWrite(QStringLiteral("x.") + extension))
        return refuse(say("Files of the kind %1 cannot be written.").arg(Settings.Extension));
    std::vector<TExportPiece> pieces = Pieces(Doc.Markers);
    if (pieces.empty())
        return refuse(say("There are no regions, nor two markers, to export."));
    const QDir folder(Settings.Folder);
    if (Settings.Folder.isEmpty() || !folder.exists())
        return refuse(say("The folder %1 does not exist.").arg(Settings.Folder));

    // Names kept apart when two pieces come out the same: of the marks 2 .. n + 1 one is free,
    // as the other pieces hold at most n - 1 names.
    QSet<QString> taken;
    QStringList existing;
    const int count = int(pieces.size());
    for (TExportPiece &piece : pieces) {
        QString name = FileName(Settings.Pattern, piece, count, Doc.SourceName, extension);
        for (int copy = 2; taken.contains(name) && copy <= count + 1; ++copy)
            name = FileName(Settings.Pattern, piece, count, Doc.SourceName, extension, copy);
        if (taken.contains(name))
            return refuse(say("The file names of the pieces cannot be told apart: %1")
                              .arg(name));
        taken.insert(name);
        piece.Target = folder.absoluteFilePath(name);
        const QFileInfo target(piece.Target);
        piece.Replace = target.exists() || target.isSymLink();
        if (piece.Replace)
            existing << piece.Target;
    }
    if (!existing.isEmpty()) {
        if (!Doc.AskOverwrite)
            return refuse(say("These files exist already and were not replaced: %1")
                              .arg(existing.join(QStringLiteral(", "))));
        if (!Doc.AskOverwrite(existing))
            return refuse(QString());
    }

    // The depth as a save of the document to this format would write it.
    SaveOperation::PlanDepth(Doc, QStringLiteral("x.") + extension);
    Doc.ReplaceReadOnly = false;
    // The settings asked as a save to the format asks them (a missing hook keeps the
    // document's).
    if (!SaveOperation::AskEncoderSettings(Doc, extension, false))
        return refuse(QString());
    Doc.Params = TExportParams{std::move(pieces)};
    Doc.Operation = TOperation::ExportRegions;
    Doc.RunOperation();
    return Doc.Busy;
}

void ExportOperation::Run(Twavefile &Doc)
{
    const std::vector<TExportPiece> pieces = Doc.ParamsOf<TExportParams>().Pieces;
    const unsigned cores = Threads ? Threads : std::max(1u, std::thread::hardware_concurrency());
    // Encoded pieces spread the encoders' work over the cores; copied ones (WAV, AIFF) overlap
    // one piece's flush to the disk with the next one's copy.
    TExportRun run(Doc, pieces, cores);
    run.Go();
    const QStringList done = run.Finished();
    if (Doc.CancelRequested.load()) {
        Doc.Note = done.isEmpty()
            ? say("Export cancelled; no file was finished.")
            : say("Export cancelled; these files were finished: %1").arg(done.join(QStringLiteral(", ")));
        Doc.ThrowIfCancelled();
    }
    if (!run.Error().isEmpty())
        throw EngineError(run.Error() + QLatin1Char(' ') + piecesWritten(done));
    Doc.Note = say("%1 files written to %2.")
                   .arg(done.size())
                   .arg(pieces.empty() ? QString() : QFileInfo(pieces.front().Target).absolutePath());
    // A reduced depth, clipped samples or tags left out are said, as a save says them.
    if (Doc.SaveReport.Noteworthy())
        Doc.Note += QLatin1Char(' ') + Doc.SaveReport.Text();
}
