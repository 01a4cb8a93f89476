#include "StoreSampleSource.h"

#include "EngineError.h"
#include "LargeFile.h"

#include <algorithm>

void TStoreSampleSource::ReadSamples(int64_t First, int Count, int16_t *Out)
{
    try {
        for (int i = 0; i < Count; ++i)
            Out[i] = m_store ? m_store->PeekSample(First + i) : 0;
    } catch (const EngineError &) {
        std::fill(Out, Out + Count, int16_t(0));
    }
}
