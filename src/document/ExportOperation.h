#pragma once
// Operation 21: every region of the document (or, without regions, every span from one marker
// to the next) written as a file of its own, as Save As writes it (format and settings by the
// extension, the document's tags with the title set to the piece's name and the track number
// set, the markers inside it), each through the safe save path, several at once (one per core).
#include "core/MarkerList.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class Twavefile;

// What an export writes and where.
struct TExportSettings {
    QString Folder;                                   // the target folder (must exist)
    QString Pattern = QStringLiteral("{n} {name}");   // the file name without extension
    QString Extension = QStringLiteral("wav");        // "wav", "aiff", "mp3", "flac", "opus", "ogg"
};

// One piece to write: frames [Start, Stop), its name, its number (from 1) and its file.
struct TExportPiece {
    int64_t Start = 0;
    int64_t Stop = 0;
    QString Name;
    int Number = 0;
    QString Target;
    // The user agreed to replace what Target held when the export started; otherwise the piece
    // is only ever created, never written over anything (nor through a link) found there.
    bool Replace = false;
};

class ExportOperation {
public:
    // The pieces of Markers: the regions in order, else the spans between consecutive markers
    // (each named after the marker it starts at).
    static std::vector<TExportPiece> Pieces(const TMarkerList &Markers);
    // A file name from Pattern: {n} the number (zero-padded to the digits of Count, at least
    // two), {name} the piece's name, {source} the source file's name without its extension;
    // then made safe: no '/', no control characters, not "." or "..", not hidden, at most 255
    // bytes with Extension. Copy > 1 adds " (Copy)" to tell names apart that come out the same;
    // shortening takes it from the name, never from that mark.
    static QString FileName(const QString &Pattern, const TExportPiece &Piece, int Count,
                            const QString &Source, const QString &Extension, int Copy = 1);
    // GUI thread: the pieces and their targets (names kept apart when two come out the same);
    // when any target exists, the document's AskOverwrite hook is asked (none: nothing starts
    // and the document's OnMessage says which); the MP3 settings asked as for a save; then the
    // operation starts. False when nothing started; Problem then says why ('' when the user
    // declined). A target that appears after this check is never replaced: that piece fails.
    static bool Start(Twavefile &Doc, const TExportSettings &Settings, QString *Problem = nullptr);
    // Worker thread: writes the pieces (TExportRun). A failure or cancel leaves the files
    // finished (a file being written is removed) and says which they are.
    static void Run(Twavefile &Doc);

    // Pieces written at once; 0: one per core. Tests set it.
    static inline unsigned Threads = 0;
};
