#pragma once
// TIndexCache: peak indexes of history states kept in memory, so undo and redo take a state's
// index instead of reading its whole store again. A store never changes once written, so an
// index made from it stays right for as long as the file is in the history.
//
// Used on the GUI thread only (the document hands its worker's requests over to it).
#include "core/PeakIndex.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <list>
#include <utility>

class TIndexCache {
public:
    // 64 MiB: the last ~25 states of an hour-long stereo document, 8 of the largest possible.
    static constexpr size_t DefaultBudgetBytes = size_t(64) << 20;

    explicit TIndexCache(size_t BudgetBytes = DefaultBudgetBytes) : m_budget(BudgetBytes) {}

    // Keeps Index as the index of the store StoreName; the oldest kept indexes go when the
    // budget is passed (an index larger than the whole budget is not kept).
    void Keep(const QString &StoreName, TIndexData &&Index);
    // Moves the kept index of StoreName into Index and forgets it; false when none is kept.
    bool Take(const QString &StoreName, TIndexData &Index);
    // Forgets the index of every store not named in History (files that left the history may
    // be deleted, and their names reused).
    void Retain(const QStringList &History);
    void Clear();

    size_t Bytes() const { return m_bytes; }
    bool Holds(const QString &StoreName) const;

private:
    static size_t sizeOf(const TIndexData &Index) { return Index.size() * sizeof(TIndexType); }
    void forget(std::list<std::pair<QString, TIndexData>>::iterator Entry);

    size_t m_budget;
    size_t m_bytes = 0;
    // Oldest first.
    std::list<std::pair<QString, TIndexData>> m_entries;
};
