/*
 * Follows a document while it is being opened. The static helpers choose between the decoder's and
 * the document's rate and length. Started, Loaded and Failed track whether this view follows the
 * open. Draw renders the visible window from the published peaks, hatches the columns not yet
 * decoded and records the peaks' version, which HasNews compares against so the caller redraws
 * only when something new was published.
 */
#include "view/OpeningFollow.h"

#include "audio/OpeningPeaks.h"
#include "document/WaveFile.h"
#include "view/ColumnPeaks.h"
#include "view/DecodedColumns.h"
#include "view/OpeningSampleSource.h"
#include "view/WaveRenderer.h"
#include "view/WaveViewModel.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

const TOpeningPeaks *TOpeningFollow::Running(const Twavefile *Doc)
{
    if (!Doc || Doc->Ready || !Doc->Opening || !Doc->Opening->Started())
        return nullptr;
    return Doc->Opening.get();
}

uint32_t TOpeningFollow::ShownRate(const Twavefile *Doc)
{
    if (!Doc)
        return 0;
    // While an open object exists, the document's own fields are not read; before the open has
    // started, 0 is shown.
    if (Doc->Opening)
        return Running(Doc) ? Running(Doc)->SampleRate() : 0;
    return Doc->SampleRate;
}

int64_t TOpeningFollow::ShownFrames(const Twavefile *Doc)
{
    if (!Doc)
        return 0;
    if (Doc->Opening)
        return Running(Doc) ? Running(Doc)->Frames() : 0;
    return Doc->Samples;
}

void TOpeningFollow::Started()
{
    m_following = true;
    m_version = 0;
}

bool TOpeningFollow::Loaded()
{
    // Swapping with an empty index frees its memory, where clear would keep the allocation.
    TIndexData().swap(m_index);
    // Returns whether this view was following and stops following in the same step.
    return std::exchange(m_following, false);
}

void TOpeningFollow::Failed()
{
    m_following = false;
    TIndexData().swap(m_index);
}

bool TOpeningFollow::HasNews(const TOpeningPeaks &Peaks) const
{
    return Peaks.Version() != m_version;
}

int TOpeningFollow::Draw(TWaveRenderer &Renderer, const TLaneLayout &Layout,
                         const TOpeningPeaks &Peaks, const TWaveViewModel &Model, int WaveWidth,
                         int64_t Samples)
{
    // The version first: anything published after it is drawn at the next progress tick.
    m_version = Peaks.Version();
    if (Model.ViewLength == 0 || WaveWidth <= 0)
        return 0;
    const auto stretches = Peaks.Stretches();
    const int channels = Peaks.Channels();
    // Rounds up, so a partial last block counts as a block.
    const int64_t blocks = (Peaks.Frames() + IndexBlockFrames - 1) / IndexBlockFrames;
    // Only the blocks of the visible window are read; the rest of the index is never looked at.
    m_index.resize(size_t(blocks) * size_t(channels));
    const int64_t first = std::min<int64_t>(Model.ViewStart / IndexBlockFrames, blocks);
    // Two blocks past the one holding ViewEnd cover the blocks the last column reads; both ends
    // are clamped to the published blocks.
    const int64_t last = std::min<int64_t>(int64_t(Model.ViewEnd) / IndexBlockFrames + 2, blocks);
    Peaks.Read(stretches, first, last - first, m_index.data() + first * channels);
    std::unique_ptr<TOpeningSampleSource> samples;
    // The samples are opened only when TColumnPeaks will read them, that is below its index
    // threshold.
    if (Model.FramesPerColumn(WaveWidth) < TColumnPeaks::IndexThreshold)
        samples =
            std::make_unique<TOpeningSampleSource>(Peaks.StoreName(), Peaks.Kind(), channels);
    const TWaveData data{&m_index, samples.get(), Samples, channels};
    Renderer.DrawWaveform(Model, Layout, data);
    std::vector<std::pair<int64_t, int64_t>> frames;
    for (const auto &[from, to] : stretches)
        frames.emplace_back(from * IndexBlockFrames, to * IndexBlockFrames);
    const std::vector<bool> decoded =
        TDecodedColumns::Of(Model, WaveWidth, frames, TColumnPeaks::IndexThreshold);
    for (const auto &[x1, x2] : TDecodedColumns::Gaps(decoded))
        Renderer.HatchColumns(x1, x2);
    // The count of columns showing decoded audio.
    return int(std::count(decoded.begin(), decoded.end(), true));
}
