/*
 * Produces the spectrogram image from cached blocks of per-entry levels. Picture maps each column
 * to its entries and collects the blocks absent from the cache for request, which queues a pool
 * job. The job takes over the previous store's block when the frames it reads are identical, or
 * else computes it. It inserts the block in the shared cache and posts arrived back to the GUI
 * thread, which counts it and raises Updated. A shared generation counter, raised by SetStore, the
 * destructor and view moves, makes jobs not yet run skip their work. m_pending keeps a block from
 * being queued twice in one generation.
 */
#include "view/Spectrogram.h"

#include "core/LargeFile.h"
#include "view/SpectrumAnalysis.h"
#include "view/StoreSampleSource.h"
#include "view/ViewGlobals.h"
#include "view/WaveViewModel.h"
#include "core/StoreFrames.h"

#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

// A store as the pool's threads read it: a descriptor of its own, so it stays readable after
// the document moved on to another store or deleted this one.
struct TSpectrogram::TStoreRef {
    QString name;
    // A duplicate descriptor owned by this ref and closed by its destructor; jobs hold the ref by
    // shared_ptr, so it stays open until the last of them finishes.
    int fd = -1;
    TStoreKind kind;
    int channels = 0;   // of the store
    int64_t frames = 0;
    TStoreFrames samples() const { return TStoreFrames(fd, kind, channels, frames); }
    ~TStoreRef()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

// Whether frames [First, End) read the same in both stores (frames outside a store read 0).
bool sameFrames(const TStoreFrames &A, int64_t FramesA, const TStoreFrames &B, int64_t FramesB,
                int64_t First, int64_t End)
{
    if (A.Kind() != B.Kind() || A.Channels() != B.Channels())
        return false;
    // Frames past a store's end read 0, so stores of different length can only match over a range
    // ending within the shorter one; with equal lengths only the frames both hold are compared.
    if (FramesA != FramesB && End > std::min(FramesA, FramesB))
        return false;
    const int64_t begin = std::max<int64_t>(First, 0);
    const int64_t end = std::min(End, std::min(FramesA, FramesB));
    const int64_t frameBytes = int64_t(A.Kind().bytes()) * A.Channels();
    // Compared in chunks of about 256 KiB, a store of 4 bytes a frame reading 65536 frames at a
    // time; a short read counts as a difference.
    const int64_t chunkFrames = std::max<int64_t>((1 << 18) / frameBytes, 1);
    std::vector<char> a(size_t(chunkFrames * frameBytes)), b(a.size());
    for (int64_t at = begin; at < end; at += chunkFrames) {
        const int64_t frames = std::min(chunkFrames, end - at);
        if (A.Read(at, frames, a.data()) != frames || B.Read(at, frames, b.data()) != frames
            || std::memcmp(a.data(), b.data(), size_t(frames * frameBytes)) != 0)
            return false;
    }
    return true;
}

} // namespace

TSpectrogram::TSpectrogram(QObject *Parent)
    : QObject(Parent), m_cache(std::make_shared<TSpectrumCache>()),
      m_generation(std::make_shared<std::atomic<uint64_t>>(0))
{
    m_pool.setMaxThreadCount(std::max(QThread::idealThreadCount(), 1));
}

TSpectrogram::~TSpectrogram()
{
    // Raising the generation makes queued jobs skip, clear drops those not started, and waiting
    // keeps this alive until running jobs, which post to it, are done.
    m_generation->fetch_add(1);
    m_pool.clear();
    m_pool.waitForDone();
}

void TSpectrogram::SetStore(const TLargeFile *Store, int Channels, int64_t Frames, int SampleRate)
{
    m_rate = SampleRate;
    m_channels = std::clamp(Channels, 0, 8);
    // Same file and length: the store shown is unchanged, so its jobs and pending entries are
    // kept; rate and channels above are still taken.
    if (Store && m_store && m_store->name == Store->FileName() && m_store->frames == Frames)
        return;
    m_generation->fetch_add(1);
    m_pool.clear();
    m_pending.clear();
    // The outgoing store becomes the source of takeover blocks only when a new store follows; null
    // forgets both.
    m_previous = Store ? m_store : nullptr;
    m_store = nullptr;
    if (!Store)
        return;
    auto ref = std::make_shared<TStoreRef>();
    ref->name = Store->FileName();
    ref->fd = fcntl(Store->Descriptor(), F_DUPFD_CLOEXEC, 0);
    ref->kind = Store->Kind();
    ref->channels = Channels;
    ref->frames = Frames;
    // If the descriptor cannot be duplicated no store is kept, and Picture then finds no entries
    // and hatches every column.
    if (ref->fd >= 0)
        m_store = std::move(ref);
}

void TSpectrogram::request(const TSpectrumKey &Key)
{
    const uint64_t generation = m_generation->load();
    const auto pending = m_pending.find(Key);
    // A block asked for in this generation is not queued again; one asked for in an older
    // generation is, since its job may have skipped.
    if (pending != m_pending.end() && pending->second == generation)
        return;
    m_pending[Key] = generation;
    std::shared_ptr<TStoreRef> store = m_store;
    // Takeover happens only between stores of equal channel count; store is non-null here, because
    // Picture asks for blocks only while m_store is set.
    std::shared_ptr<TStoreRef> previous =
        m_previous && m_previous->channels == store->channels ? m_previous : nullptr;
    std::shared_ptr<TSpectrumCache> cache = m_cache;
    std::shared_ptr<std::atomic<uint64_t>> current = m_generation;
    const int channels = m_channels;
    m_pool.start([this, Key, store, previous, cache, current, generation, channels] {
        bool stored = false;
        if (current->load() == generation) {
            TSpectrumBlock block;
            if (previous) {
                TSpectrumKey before = Key;
                before.Store = previous->name;
                if (TSpectrumBlock old = cache->Find(before)) {
                    int64_t first = 0, end = 0;
                    // The frames the block's transforms read; identical frames in both stores give
                    // identical levels, so the old block is shared as it is.
                    TSpectrumAnalysis::BlockSpan(Key.Level, Key.Block, first, end);
                    if (sameFrames(previous->samples(), previous->frames, store->samples(),
                                   store->frames, first, end))
                        block = old;
                }
            }
            if (!block) {
                const TStoreFrames samples = store->samples();
                const auto read = [&](int64_t First, int Count, float *Out) {
                    samples.ReadChannels(First, Count, channels, Out);
                };
                auto values = TSpectrumAnalysis::Block(Key.Level, channels, store->frames,
                                                       Key.Block, read);
                if (!values.empty())
                    block = std::make_shared<const std::vector<int16_t>>(std::move(values));
            }
            if (block) {
                cache->Insert(Key, block);
                stored = true;
            }
        }
        QMetaObject::invokeMethod(
            this, [this, Key, stored] { arrived(Key, stored); }, Qt::QueuedConnection);
    });
}

void TSpectrogram::arrived(const TSpectrumKey &Key, bool Stored)
{
    const auto pending = m_pending.find(Key);
    // A job of the current generation that stored nothing keeps its entry, so the block is not
    // asked for again; a stale entry is dropped so it can be. An old job ending after its key was
    // asked for anew finds the newer generation and leaves the entry.
    if (pending != m_pending.end() && (Stored || pending->second != m_generation->load()))
        m_pending.erase(pending);
    if (Stored) {
        // m_arrivals is part of the picture key, so the next Picture draws again instead of
        // returning the last image.
        ++m_arrivals;
        emit Updated();
    }
}

QImage TSpectrogram::Picture(const TWaveViewModel &Model, int WaveWidth,
                             const std::vector<QRect> &Lanes, const TSpectrumSettings &Settings,
                             qreal PixelRatio)
{
    const int height = Lanes.empty() ? 0 : Lanes.back().bottom() + 1;
    if (WaveWidth <= 0 || height <= 0)
        return {};
    const double s = Model.FramesPerColumn(WaveWidth);
    const TSpectrumLevel level =
        TSpectrumLevel::ForColumns(TFft::ValidSize(Settings.WindowSize), std::max(s, 1e-9));
    const QString storeName = m_store ? m_store->name : QString();
    const std::vector<int64_t> key{int64_t(Model.ViewStart), int64_t(Model.ViewLength), WaveWidth,
                                   height, int64_t(m_arrivals), level.WindowSize,
                                   int64_t(PixelRatio * 1000), m_channels};
    if (key == m_pictureKey && Settings == m_pictureSettings && storeName == m_pictureStore
        && Lanes == m_pictureLanes && !m_picture.isNull())
        return m_picture;

    // The entries each column draws from, and the blocks that hold them.
    const int bins = level.WindowSize / 2 + 1;
    const size_t entryValues = size_t(m_channels) * size_t(bins);
    std::vector<TSpectrumColumn> columns(static_cast<size_t>(WaveWidth));
    std::map<int64_t, TSpectrumBlock> blocks;
    std::vector<int64_t> missing;
    const auto entry = [&](int64_t Entry) -> const int16_t * {
        if (Entry < 0 || !m_store)
            return nullptr;
        // Each block is looked up once per call, misses included, so missing lists each absent
        // block once; an entry's row starts entryValues values (all channels' bins) per entry into
        // its block.
        const int64_t b = Entry / TSpectrumAnalysis::BlockEntries;
        auto found = blocks.find(b);
        if (found == blocks.end()) {
            TSpectrumBlock block =
                m_cache->Find(TSpectrumKey{storeName, m_channels, level, b});
            if (!block)
                missing.push_back(b);
            found = blocks.emplace(b, std::move(block)).first;
        }
        if (!found->second)
            return nullptr;
        return found->second->data() + size_t(Entry % TSpectrumAnalysis::BlockEntries) * entryValues;
    };
    for (int x = 0; x < WaveWidth && m_channels > 0; ++x) {
        int64_t first = 0;
        float weight = 0;
        level.ColumnEntries(Model.ViewStart, s, x, first, weight);
        TSpectrumColumn &column = columns[size_t(x)];
        column.First = entry(std::max<int64_t>(first, 0));
        column.Second = level.Strongest ? column.First : entry(first + 1);
        column.Weight = weight;
        // Both entries are needed to interpolate, so a column whose second entry is missing is
        // hatched too.
        if (!column.Second)
            column.First = nullptr;
    }
    if (!missing.empty()) {
        // The view moved on: what was asked for it and not started yet is not needed now.
        if (!m_pictureKey.empty()
            && (key[0] != m_pictureKey[0] || key[1] != m_pictureKey[1] || key[2] != m_pictureKey[2]
                || key[5] != m_pictureKey[5]))
            m_generation->fetch_add(1);
        for (int64_t b : missing)
            request(TSpectrumKey{storeName, m_channels, level, b});
    }

    const QSize pixels = (QSizeF(WaveWidth, height) * PixelRatio).toSize();
    // Reallocated only when the device size changes; the ratio is 1 while drawing so lane
    // rectangles are in device pixels, and PixelRatio is set back at the end.
    if (m_picture.size() != pixels)
        m_picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_picture.setDevicePixelRatio(1);
    m_picture.fill(ViewBackColor);
    // The rows between two lanes: their white boundary line.
    for (size_t i = 1; i < Lanes.size(); ++i)
        for (int y = int((Lanes[i - 1].bottom() + 1) * PixelRatio); y < int(Lanes[i].top() * PixelRatio); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(m_picture.scanLine(y)), pixels.width(), qRgb(255, 255, 255));
    const TSpectrogramRenderer renderer(Settings, m_rate);
    // Drawn in device pixels: each device column takes the logical column under it.
    std::vector<TSpectrumColumn> deviceColumns(static_cast<size_t>(pixels.width()));
    for (int x = 0; x < pixels.width(); ++x)
        deviceColumns[size_t(x)] = columns[size_t(std::min(int(x / PixelRatio), WaveWidth - 1))];
    for (int c = 0; c < std::min<int>(m_channels, int(Lanes.size())); ++c) {
        const QRect &lane = Lanes[size_t(c)];
        const QRect device(0, int(lane.top() * PixelRatio), pixels.width(),
                           int((lane.bottom() + 1) * PixelRatio) - int(lane.top() * PixelRatio));
        renderer.DrawLane(m_picture, device, deviceColumns, c);
    }
    m_picture.setDevicePixelRatio(PixelRatio);
    m_pictureKey = key;
    m_pictureSettings = Settings;
    m_pictureStore = storeName;
    m_pictureLanes = Lanes;
    return m_picture;
}

void TSpectrogram::DrawLegend(QPainter &Painter, const std::vector<QRect> &Lanes, int WaveWidth,
                              int Width, int FontPixels, const TSpectrumSettings &Settings) const
{
    TSpectrogramRenderer(Settings, m_rate).DrawLegend(Painter, Lanes, WaveWidth, Width, FontPixels);
}
