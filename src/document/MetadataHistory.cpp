/*
 * Keeps tag and marker undo and redo steps, each tagged with the store undo depth it was made at,
 * plus the markers each store held. Undo and Redo act only when the newest step matches the
 * caller's depth, and Retain trims the kept markers to the stores still in history.
 */
#include "document/MetadataHistory.h"

#include <utility>

void TMetadataHistory::Changed(const TMetadata &Before, qsizetype Depth)
{
    UndoSteps.push_back({Before, Depth});
    RedoSteps.clear();
}

bool TMetadataHistory::swap(std::vector<TStep> &From, std::vector<TStep> &To, TMetadata &Current,
                            qsizetype Depth)
{
    if (From.empty() || From.back().Depth != Depth)
        return false;
    TStep step = std::move(From.back());
    From.pop_back();
    // The step's Before becomes Current, and the old Current goes to the other list at the same
    // Depth, so a later Redo (Undo) restores it.
    To.push_back({std::exchange(Current, std::move(step.Before)), Depth});
    return true;
}

bool TMetadataHistory::Undo(TMetadata &Current, qsizetype Depth)
{
    return swap(UndoSteps, RedoSteps, Current, Depth);
}

bool TMetadataHistory::Redo(TMetadata &Current, qsizetype Depth)
{
    return swap(RedoSteps, UndoSteps, Current, Depth);
}

void TMetadataHistory::Clear()
{
    UndoSteps.clear();
    RedoSteps.clear();
    m_storeMarkers.clear();
}

void TMetadataHistory::KeepMarkers(const QString &Store, const TMarkerList &Markers)
{
    if (Markers.IsEmpty())
        m_storeMarkers.remove(Store);
    else
        m_storeMarkers.insert(Store, Markers);
}

void TMetadataHistory::Retain(const QStringList &Stores)
{
    // erase returns the next element, so the iterator is advanced only when the entry is kept.
    for (auto it = m_storeMarkers.begin(); it != m_storeMarkers.end();) {
        if (Stores.contains(it.key()))
            ++it;
        else
            it = m_storeMarkers.erase(it);
    }
}
