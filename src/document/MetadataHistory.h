#pragma once
// TMetadataHistory: the history of what a document holds besides its samples, its tags and its
// markers. A change of them (a tag edit; a marker added, renamed, moved or deleted) is a step of
// its own that makes no store: it keeps what it replaced and the number of store undo entries
// when it was made, which places it among the store steps. Every store step keeps the markers
// that went with the store it replaced, so undoing or redoing an edit brings its markers back.
// Plain value; the document uses it on the GUI thread only.
#include "audio/AudioTags.h"
#include "core/MarkerList.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

// The document's tags and markers together, as one metadata step replaces and restores them.
struct TMetadata {
    TAudioTags Tags;
    TMarkerList Markers;
    bool operator==(const TMetadata &) const = default;
};

class TMetadataHistory {
public:
    struct TStep {
        TMetadata Before;     // what undoing (redoing) the step restores
        qsizetype Depth = 0;  // store undo entries when the step was made
    };

    bool CanUndo() const { return !UndoSteps.empty(); }
    bool CanRedo() const { return !RedoSteps.empty(); }
    // A change replacing Before, made with Depth store undo entries: a new undo step; the redo
    // steps go (a new change forks the history).
    void Changed(const TMetadata &Before, qsizetype Depth);
    // When the newest undo (redo) step was made at Depth, it is taken: Current gets what it
    // keeps and the step on the other side keeps Current. False (nothing changed) otherwise,
    // so the store step below it is next.
    bool Undo(TMetadata &Current, qsizetype Depth);
    bool Redo(TMetadata &Current, qsizetype Depth);
    void ClearRedo() { RedoSteps.clear(); }
    void Clear();

    // The markers the state Store had while it was current (a store stepping into the undo or
    // redo history keeps its markers here); an empty list for a store never kept.
    void KeepMarkers(const QString &Store, const TMarkerList &Markers);
    TMarkerList MarkersOf(const QString &Store) const { return m_storeMarkers.value(Store); }
    // Forgets the markers of every store not in Stores (those left the history).
    void Retain(const QStringList &Stores);

    std::vector<TStep> UndoSteps;  // oldest first
    std::vector<TStep> RedoSteps;  // oldest first

private:
    static bool swap(std::vector<TStep> &From, std::vector<TStep> &To, TMetadata &Current,
                     qsizetype Depth);
    QHash<QString, TMarkerList> m_storeMarkers;
};
