/*
 * Keeps blocks in a map, plus a list of keys ordered newest first whose iterators the map's
 * entries hold, so a lookup, replacement or eviction moves or removes a key without searching the
 * list. Every public member takes the one mutex, and m_bytes follows each add and removal.
 */
#include "view/SpectrumCache.h"

namespace {

int64_t blockBytes(const TSpectrumBlock &Block)
{
    return Block ? int64_t(Block->size() * sizeof(int16_t)) : 0;
}

} // namespace

TSpectrumBlock TSpectrumCache::Find(const TSpectrumKey &Key)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(Key);
    if (found == m_entries.end())
        return nullptr;
    // splice moves the list node without invalidating the iterator held in the entry.
    m_ages.splice(m_ages.begin(), m_ages, found->second.age);
    return found->second.block;
}

void TSpectrumCache::Insert(const TSpectrumKey &Key, TSpectrumBlock Block)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_entries.find(Key);
    if (found != m_entries.end()) {
        m_bytes -= blockBytes(found->second.block);
        m_ages.erase(found->second.age);
        m_entries.erase(found);
    }
    m_bytes += blockBytes(Block);
    m_ages.push_front(Key);
    m_entries.emplace(Key, TEntry{std::move(Block), m_ages.begin()});
    // At least one block is kept, so a block larger than the bound stays until the next insert.
    while (m_bytes > m_maxBytes && m_ages.size() > 1)
        dropOldest();
}

// The caller holds the lock, and m_ages is not empty.
void TSpectrumCache::dropOldest()
{
    const auto found = m_entries.find(m_ages.back());
    m_bytes -= blockBytes(found->second.block);
    m_entries.erase(found);
    m_ages.pop_back();
}

void TSpectrumCache::DropStore(const QString &Store)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->first.Store == Store) {
            m_bytes -= blockBytes(it->second.block);
            m_ages.erase(it->second.age);
            it = m_entries.erase(it);
        } else {
            ++it;
        }
    }
}

int64_t TSpectrumCache::Bytes() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
}
