/*
 * Reads and writes a sample store by frame, either through a TLargeFile or directly on a
 * descriptor of a wave file whose samples follow a TWaveHeader. Frame positions become sample
 * positions by multiplying by the channel count. readOwn performs every read and pads any part
 * outside 0..m_samples with silence. Float and 16-bit stores are bridged with SampleConvert's
 * rules, converting through a per-thread scratch buffer.
 */
#include "core/StoreFrames.h"

#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "core/SampleConvert.h"
#include "core/WaveFormat.h"
#include "core/WriteAt.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

namespace {

// Frames de-interleaved per step of ReadChannels.
constexpr int64_t ChannelStepFrames = 16384;

// A buffer of the calling thread, of at least Count values.
template <typename T>
T *scratch(int64_t Count)
{
    // The buffer only grows and keeps its old contents. A pointer stays valid until the next
    // larger request of the same type on this thread, so a caller must not hold two scratch
    // buffers of one type at once.
    thread_local std::vector<T> buffer;
    if (buffer.size() < size_t(Count))
        buffer.resize(size_t(Count));
    return buffer.data();
}

} // namespace

TStoreFrames::TStoreFrames(TLargeFile &Store, int Channels)
    : m_store(&Store), m_fd(Store.Descriptor()), m_kind(Store.Kind()),
      m_channels(std::max(Channels, 1)), m_samples(Store.Count())
{
}

TStoreFrames::TStoreFrames(int Fd, TStoreKind Kind, int Channels, int64_t Frames)
    : m_fd(Fd), m_kind(Kind), m_channels(std::max(Channels, 1))
{
    Frames = std::max<int64_t>(Frames, 0);
    // Caps the sample count at Unbounded rather than letting Frames × m_channels overflow.
    // Dividing first keeps the test itself from overflowing.
    m_samples = Frames >= Unbounded / m_channels ? Unbounded : Frames * m_channels;
}

int64_t TStoreFrames::readOwn(int64_t First, int64_t Count, void *Out) const
{
    if (Count <= 0)
        return 0;
    const int size = m_kind.bytes();
    auto *out = static_cast<char *>(Out);
    // Example: First = -3, Count = 10 and m_samples = 5 give begin 0, end 5 and lead 3. Five
    // samples land at out + 3, slots 0..2 and 8..9 are zeroed, and 5 is returned.
    const int64_t begin = std::max<int64_t>(First, 0);
    const int64_t end = std::min(First + Count, m_samples);
    // Samples before the store's start, then those read, then silence up to Count.
    const int64_t lead = std::min(Count, begin - First);
    int64_t got = 0;
    if (begin < end) {
        char *at = out + lead * size;
        if (m_store) {
            got = m_store->ReadStream(at, begin, end - begin) / size;
        } else {
            // A failed read through the descriptor counts as nothing read, so the range comes back
            // as silence.
            try {
                got = TLargeFile::ReadAt(m_fd, m_kind, at, begin, end - begin) / size;
            } catch (const EngineError &) {
                got = 0;
            }
        }
    }
    std::memset(out, 0, size_t(lead) * size);
    // A short read from either source is also padded, so Out always holds Count samples. Only the
    // return value tells how many came from the store.
    std::memset(out + (lead + got) * size, 0, size_t(Count - lead - got) * size);
    return got;
}

int64_t TStoreFrames::Read(int64_t First, int64_t Count, void *Out) const
{
    // The returned sample count is divided by the channel count, so a partly read frame is not
    // counted.
    return readOwn(First * m_channels, Count * m_channels, Out) / m_channels;
}

int64_t TStoreFrames::ReadFloats(int64_t First, int64_t Count, float *Out) const
{
    if (m_kind.isFloat())
        return Read(First, Count, Out);
    const int64_t count = Count * m_channels;
    if (count <= 0)
        return 0;
    int16_t *samples = scratch<int16_t>(count);
    const int64_t got = readOwn(First * m_channels, count, samples);
    // All count samples are converted, including the silence padding, which becomes 0.0.
    SampleConvert::toStoreFloats(samples, Out, size_t(count));
    return got / m_channels;
}

void TStoreFrames::ReadChannels(int64_t First, int Count, int Channels, float *Out) const
{
    // Out is planar: channel c fills Out[c × Count] through Out[c × Count + Count − 1]. Requests
    // for more channels than m_channels are clamped to m_channels.
    Channels = std::clamp(Channels, 0, m_channels);
    if (m_kind.isFloat())
        readChannels<float>(First, Count, Channels, Out);
    else
        readChannels<int16_t>(First, Count, Channels, Out);
}

template <typename Sample>
void TStoreFrames::readChannels(int64_t First, int Count, int Channels, float *Out) const
{
    // Each sample converted as it is taken out of its frame: one pass over the samples.
    const int64_t step = std::min<int64_t>(ChannelStepFrames, std::max(Count, 0));
    Sample *frames = scratch<Sample>(step * m_channels);
    for (int64_t done = 0; done < Count; done += step) {
        const int64_t n = std::min<int64_t>(step, Count - done);
        // Read pads past the store with silence, so every frame of the step is defined.
        Read(First + done, n, frames);
        for (int c = 0; c < Channels; ++c) {
            float *out = Out + int64_t(c) * Count + done;
            const Sample *in = frames + c;
            for (int64_t i = 0; i < n; ++i) {
                if constexpr (std::is_same_v<Sample, float>)
                    out[i] = in[i * m_channels];
                else
                    out[i] = SampleConvert::toStoreFloat(in[i * m_channels]);
            }
        }
    }
}

void TStoreFrames::WriteFloats(int64_t First, int64_t Count, const float *In)
{
    const int64_t count = Count * m_channels;
    // Only a store object can be written as floats; an instance holding just a descriptor ignores
    // the call.
    if (!m_store || count <= 0)
        return;
    if (m_kind.isFloat()) {
        m_store->WriteBlock(In, First * m_channels, count);
        return;
    }
    int16_t *samples = scratch<int16_t>(count);
    // Floats are rounded to the nearest 16-bit value and clipped, with NaN becoming 0.
    SampleConvert::nearest16(In, samples, size_t(count));
    m_store->WriteBlock(samples, First * m_channels, count);
}

void TStoreFrames::Write(int64_t First, int64_t Count, const void *In)
{
    const int64_t count = Count * m_channels;
    // A negative First is ignored rather than written before the samples.
    if (count <= 0 || First < 0)
        return;
    if (m_store) {
        m_store->WriteBlock(In, First * m_channels, count);
        return;
    }
    const int64_t headerBytes = int64_t(sizeof(TWaveHeader));
    // The byte offset skips the wave header: frame 10 of a stereo store starts at
    // sizeof(TWaveHeader) + 20 × bytes().
    WriteAt(m_fd, In, size_t(count * m_kind.bytes()), headerBytes + First * m_channels * m_kind.bytes());
}

int64_t TStoreFrames::ReadSamples(int64_t First, int64_t Count, void *Out) const
{
    // Positions and counts here are in samples, not frames.
    return readOwn(First, Count, Out);
}

int64_t TStoreFrames::ReadSamples16(int64_t First, int64_t Count, int16_t *Out) const
{
    if (!m_kind.isFloat())
        return readOwn(First, Count, Out);
    if (Count <= 0)
        return 0;
    // A float store's values are read into scratch, then rounded and clipped to 16 bits. The
    // silence padding becomes 0.
    float *values = scratch<float>(Count);
    const int64_t got = readOwn(First, Count, values);
    SampleConvert::nearest16(values, Out, size_t(Count));
    return got;
}
