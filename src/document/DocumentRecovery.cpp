#include "document/DocumentRecovery.h"

#include "document/DocumentWorkspaces.h"
#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "document/RecoveryScan.h"
#include "document/WaveFile.h"
#include "audio/SampleDepth.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>
#include <utility>
#include <vector>

void TDocumentRecovery::Recover(Twavefile &Doc, const TRecoveryOffer &Offer)
{
    if (Doc.Busy)
        return;
    const auto kept = [&](const QString &reason) {
        return EngineError(QCoreApplication::translate(
                               "Twavefile", "The unsaved changes could not be opened (%1). They "
                                            "are kept in %2 and offered again at the next start.")
                               .arg(reason, Offer.Workspace));
    };
    // Opened where it lies first: a state that cannot be opened is never moved.
    TWaveHeader header{};
    try {
        TLargeFile probe(Offer.StoreName, false, 0);
        probe.ReadHeader(&header);
        if (!Twavefile::usableStore(probe, header))
            throw EngineError(QCoreApplication::translate("Twavefile", "The history file %1 is damaged.")
                                  .arg(Offer.StoreName));
    } catch (const EngineError &error) {
        throw kept(error.message());
    }
    Doc.Close();

    // Fresh names reserved in this document's workspace and a record naming them written before
    // anything moves: a crash from here on leaves the changes where a start finds them (the
    // stale workspace keeps its record until the caller removes it). The current state moves
    // last, so a record never names a current state whose history is still elsewhere.
    TDocumentWorkspaces &workspaces = *Doc.m_workspaces;
    std::vector<std::pair<QString, QString>> moves;  // from, to
    QStringList undo;
    QStringList redo;
    const auto reserve = [&](const QString &from) {
        const QString to = workspaces.TempFileName(Doc.TempFolder);
        if (to.isEmpty())
            throw EngineError(Doc.noTemporaryFile());
        moves.emplace_back(from, to);
        return to;
    };
    const auto unreserve = [&](size_t from) {
        for (size_t i = from; i < moves.size(); ++i)
            QFile::remove(moves[i].second);
    };
    QString store;
    try {
        for (const QString &name : Offer.History)
            undo << reserve(name);
        for (const QString &name : Offer.Redo)
            redo << reserve(name);
        store = reserve(Offer.StoreName);
    } catch (...) {
        unreserve(0);
        throw;
    }
    TDocumentWorkspaces::TRecordedState state;
    state.source = Offer.SourceName;
    state.store = store;
    state.history = undo;
    state.redo = redo;
    state.modified = true;
    state.channels = header.nChannels;
    state.rate = header.nSamplesPerSec;
    state.tags = Offer.Tags;
    state.markers = Offer.Markers;
    state.historyMarkers = Offer.HistoryMarkers;
    state.redoMarkers = Offer.RedoMarkers;
    state.tagUndo = Offer.TagUndo;
    state.tagRedo = Offer.TagRedo;
    workspaces.RecordState(state);

    size_t moved = 0;
    try {
        for (; moved < moves.size(); ++moved)
            TDocumentWorkspaces::MoveOver(moves[moved].first, moves[moved].second);
        Doc.StoreName = store;
        Doc.openCurrentStore();
    } catch (const EngineError &error) {
        // Back where they were, then the record emptied: the stale workspace is whole again.
        for (size_t i = 0; i < moved; ++i)
            ::rename(QFile::encodeName(moves[i].second).constData(),
                     QFile::encodeName(moves[i].first).constData());
        unreserve(moved);
        Doc.Store.reset();
        Doc.StoreName.clear();
        Doc.RecordState();
        throw kept(error.message());
    }
    for (qsizetype i = undo.size() - 1; i >= 0; --i) {
        Doc.UndoStack.Push(undo[i]);
        Doc.Metadata.KeepMarkers(undo[i], Offer.HistoryMarkers.value(i));
    }
    for (qsizetype i = redo.size() - 1; i >= 0; --i) {
        Doc.RedoStack.Push(redo[i]);
        Doc.Metadata.KeepMarkers(redo[i], Offer.RedoMarkers.value(i));
    }
    Doc.Tags = Offer.Tags;
    Doc.Metadata.UndoSteps = Offer.TagUndo;
    Doc.Metadata.RedoSteps = Offer.TagRedo;
    Doc.SourceName = Offer.SourceName;
    Doc.SourceBits = Offer.SourceBits;
    Doc.SourceFloat = Offer.SourceFloat;
    TSampleDepth depth{};
    if (SampleDepth::FromKey(Offer.SaveDepth, depth))
        Doc.m_recoveredSaveDepth = depth;
    Doc.Modified = true;
    Doc.Ready = false;
    Doc.m_loadAfterIndex = true;
    if (!Offer.Markers.IsEmpty()) {
        Doc.Markers = Offer.Markers;
        emit Doc.OnMarkers();
    }
    Doc.Operation = TOperation::BuildIndex;
    Doc.RunOperation();
    Doc.NotifyAction();
}
