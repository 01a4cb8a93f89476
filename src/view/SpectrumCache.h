#pragma once
// TSpectrumCache: blocks of spectrogram entries (TSpectrumAnalysis) kept in memory by store,
// zoom level and block number, up to a bound in bytes (oldest used dropped first), so zooming
// back, scrolling back, undo and redo draw without computing again. A store name stands for
// its samples: every state of the document is a file of its own that never changes.
// Any thread: one lock; a block found stays valid while its holder keeps the pointer.
#include "view/SpectrumLevel.h"

#include <QString>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

struct TSpectrumKey {
    QString Store;          // the store's file name
    int Channels = 0;       // channels each entry holds
    TSpectrumLevel Level;
    int64_t Block = 0;

    bool operator<(const TSpectrumKey &Other) const
    {
        return std::tie(Store, Channels, Level, Block)
               < std::tie(Other.Store, Other.Channels, Other.Level, Other.Block);
    }
};

using TSpectrumBlock = std::shared_ptr<const std::vector<int16_t>>;

class TSpectrumCache {
public:
    // 128 MiB: some twenty full views of a stereo hour at 1920 columns.
    static constexpr int64_t DefaultBytes = int64_t(128) << 20;

    explicit TSpectrumCache(int64_t MaxBytes = DefaultBytes) : m_maxBytes(MaxBytes) {}

    // The block, or null; a block found becomes the newest.
    TSpectrumBlock Find(const TSpectrumKey &Key);
    // Adds (or replaces) a block, then drops the oldest until the total fits.
    void Insert(const TSpectrumKey &Key, TSpectrumBlock Block);
    // Drops every block of Store.
    void DropStore(const QString &Store);
    // Bytes of sample levels held.
    int64_t Bytes() const;

private:
    struct TEntry {
        TSpectrumBlock block;
        std::list<TSpectrumKey>::iterator age;
    };
    void dropOldest();

    mutable std::mutex m_mutex;
    int64_t m_maxBytes;
    int64_t m_bytes = 0;
    std::map<TSpectrumKey, TEntry> m_entries;
    std::list<TSpectrumKey> m_ages;   // newest first
};
