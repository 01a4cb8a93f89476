/*
 * Serves requests from a held run. When a request is not wholly inside the run, it reads ReadAhead
 * samples, or the whole request if that is longer, starting at First. Without frames, or when
 * reading throws EngineError, the output is zeros.
 */
#include "view/StoreSampleSource.h"

#include "core/EngineError.h"
#include "core/LargeFile.h"

#include <algorithm>

TStoreSampleSource::TStoreSampleSource(std::optional<TStoreFrames> Frames)
    : m_frames(std::move(Frames))
{
}

void TStoreSampleSource::ReadSamples(int64_t First, int Count, int16_t *Out)
{
    if (Count <= 0)
        return;
    const auto held = [&] {
        return First >= m_runFirst && First + Count <= m_runFirst + int64_t(m_run.size());
    };
    try {
        if (!m_frames) {
            std::fill(Out, Out + Count, int16_t(0));
            return;
        }
        if (!held()) {
            m_run.resize(size_t(std::max(Count, ReadAhead)));
            m_runFirst = First;
            m_frames->ReadSamples16(First, int64_t(m_run.size()), m_run.data());
        }
        std::copy_n(m_run.begin() + (First - m_runFirst), Count, Out);
    } catch (const EngineError &) {
        // Clearing the run makes the next request read the file again.
        m_run.clear();
        std::fill(Out, Out + Count, int16_t(0));
    }
}
