#pragma once
// TSpectrogram: the spectrogram picture of the shown store. Finds each visible column's entries
// in its TSpectrumCache; the blocks missing are computed by a pool of threads (one per core),
// never on the GUI thread, and Updated() is raised as each arrives so the view can draw again.
// Columns still being computed are drawn hatched.
//
// When the shown store changes (an edit, undo or redo), a block of the new store whose samples
// (all the frames its transforms read) are byte for byte those of the same block of the store
// shown before is taken over instead of computed: only where an edit changed the audio, or
// moved it to other frame positions, is anything computed again.
//
// GUI thread only; the pool's threads read the stores through descriptors of their own.
#include "view/SpectrogramRenderer.h"
#include "view/SpectrumCache.h"

#include <QImage>
#include <QObject>
#include <QThreadPool>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class TLaneLayout;
class TLargeFile;
class TWaveViewModel;

class TSpectrogram : public QObject {
    Q_OBJECT
public:
    explicit TSpectrogram(QObject *Parent = nullptr);
    ~TSpectrogram() override;

    // The store shown, of Channels channels and Frames frames at SampleRate; null forgets it.
    // Blocks in flight for another store are abandoned.
    void SetStore(const TLargeFile *Store, int Channels, int64_t Frames, int SampleRate);

    // The lanes of the visible window: an image of WaveWidth x Lanes' bottom rows (logical
    // pixels, drawn at the view's origin) with the lane rectangles filled. Asks for the missing
    // blocks. The image of the last call is given again while nothing changed.
    QImage Picture(const TWaveViewModel &Model, int WaveWidth, const std::vector<QRect> &Lanes,
                   const TSpectrumSettings &Settings, qreal PixelRatio);
    // The legend into the level-scale strip (see TSpectrogramRenderer::DrawLegend).
    void DrawLegend(QPainter &Painter, const std::vector<QRect> &Lanes, int WaveWidth, int Width,
                    int FontPixels, const TSpectrumSettings &Settings) const;

    // Blocks asked for and not yet arrived.
    int Pending() const { return int(m_pending.size()); }
    // The cache, for tests and the benchmark.
    TSpectrumCache &Cache() { return *m_cache; }

signals:
    // A block arrived: a new Picture shows more.
    void Updated();

private:
    struct TStoreRef;
    void request(const TSpectrumKey &Key);
    void arrived(const TSpectrumKey &Key, bool Stored);

    std::shared_ptr<TSpectrumCache> m_cache;
    std::shared_ptr<TStoreRef> m_store;
    std::shared_ptr<TStoreRef> m_previous;
    int m_channels = 0;        // channels drawn (at most 8)
    int m_rate = 0;
    // Blocks in flight, each with the generation it was asked in.
    std::map<TSpectrumKey, uint64_t> m_pending;
    // Raised when the view needs other blocks: jobs of older generations not yet started skip.
    std::shared_ptr<std::atomic<uint64_t>> m_generation;
    uint64_t m_arrivals = 0;

    // The last picture and what it was made of.
    QImage m_picture;
    std::vector<int64_t> m_pictureKey;
    TSpectrumSettings m_pictureSettings;
    QString m_pictureStore;
    std::vector<QRect> m_pictureLanes;

    QThreadPool m_pool;
};
