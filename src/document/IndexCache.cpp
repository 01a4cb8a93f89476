/*
 * Keeps indexes in a list, oldest first, with m_bytes the sum of their sizes. Keep appends at the
 * back and evicts from the front until the new index fits.
 */
#include "document/IndexCache.h"

#include <algorithm>

void TIndexCache::Keep(const QString &StoreName, TIndexData &&Index)
{
    // A name is held at most once: its old entry goes first, so its bytes are not counted twice.
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == StoreName) {
            forget(it);
            break;
        }
    }
    const size_t bytes = sizeOf(Index);
    if (bytes > m_budget)
        return;
    // For example, with a budget of 64, 50 held and 30 new, entries go from the front until at
    // most 34 remain.
    while (!m_entries.empty() && m_bytes + bytes > m_budget)
        forget(m_entries.begin());
    m_bytes += bytes;
    m_entries.emplace_back(StoreName, std::move(Index));
}

bool TIndexCache::Take(const QString &StoreName, TIndexData &Index)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == StoreName) {
            // The size is taken before the move empties the index.
            m_bytes -= sizeOf(it->second);
            Index = std::move(it->second);
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

void TIndexCache::Retain(const QStringList &History)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // next is taken first because forget erases it.
        const auto next = std::next(it);
        if (!History.contains(it->first))
            forget(it);
        it = next;
    }
}

void TIndexCache::Clear()
{
    m_entries.clear();
    m_bytes = 0;
}

bool TIndexCache::Holds(const QString &StoreName) const
{
    return std::any_of(m_entries.begin(), m_entries.end(),
                       [&](const auto &entry) { return entry.first == StoreName; });
}

void TIndexCache::forget(std::list<std::pair<QString, TIndexData>>::iterator Entry)
{
    m_bytes -= sizeOf(Entry->second);
    m_entries.erase(Entry);
}
