/*
 * Turns 16-bit or float input blocks into interleaved floats in Ogg channel order and queues them
 * on an EncoderThread, which calls the subclass's encode for each block and end after the last.
 * Open checks the format, then calls setUp, createStream and begin in that order before starting
 * the thread. Write converts and reorders the samples, runs prepare on the caller's thread and
 * queues the result. Close gives prepare a final empty block with Last set, queues what comes
 * back, waits for the thread and closes the file.
 */
#include "audio/OggWriter.h"

#include "audio/EncoderThread.h"
#include "core/EngineError.h"
#include "core/SampleConvert.h"

#include <QCoreApplication>
#include <cmath>
#include <cstring>

namespace {

// Ogg's channel order (front left, centre, front right, side/rear ..., LFE last) as positions in
// a WAV frame (front left, front right, centre, LFE, rear, side), for 1 … 8 channels.
constexpr int OggOrder[8][8] = {
    {0},
    {0, 1},
    {0, 2, 1},
    {0, 1, 2, 3},
    {0, 2, 1, 3, 4},
    {0, 2, 1, 4, 5, 3},
    {0, 2, 1, 5, 6, 4, 3},
    {0, 2, 1, 6, 7, 4, 5, 3},
};

} // namespace

TOggWriter::TOggWriter(const QString &FileName) : TAudioWriter(FileName) {}

TOggWriter::~TOggWriter()
{
    stopEncoding();
}

int TOggWriter::wavChannel(int Channels, int Index)
{
    // Out-of-range counts or indices return Index unchanged instead of reading past the table. For
    // example, 6 channels with Index 1 gives 2, the WAV centre.
    if (Channels < 1 || Channels > MaxChannels || Index < 0 || Index >= Channels)
        return Index;
    return OggOrder[Channels - 1][Index];
}

void TOggWriter::stopEncoding()
{
    // Destroying the thread object stops the encoder thread; a second call, as from the destructor
    // after a subclass's call, finds it empty and does nothing.
    m_thread.reset();
}

// By default blocks pass unchanged and nothing is added at the end.
void TOggWriter::prepare(std::vector<float> &, bool) {}

void TOggWriter::Open(const WAVEFORMATEX &NewFormat, const void *Parameters)
{
    Format = NewFormat;
    // EXTENSIBLE is accepted only with 16 bits and is treated as plain PCM; its subformat is not
    // examined.
    const bool pcm = (Format.wFormatTag == WAVE_FORMAT_PCM
                      || Format.wFormatTag == WAVE_FORMAT_EXTENSIBLE)
        && Format.wBitsPerSample == 16;
    const bool floats = Format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT && Format.wBitsPerSample == 32;
    if (!pcm && !floats)
        throw EngineError(QCoreApplication::translate("TOggWriter", "Unsupported PCM: %1 bits")
                              .arg(Format.wBitsPerSample));
    if (Format.nChannels < 1 || Format.nChannels > MaxChannels)
        throw EngineError(QCoreApplication::translate(
                              "TOggWriter", "Ogg files hold at most %1 channels; this audio has %2.")
                              .arg(MaxChannels)
                              .arg(Format.nChannels));
    m_float = floats;
    // The counters restart with each Open.
    EncodedFrames = 0;
    NonFinite = 0;
    setUp(Parameters);
    createStream();
    begin();
    // The lambdas capture this, so the thread must stop before the writer's members go. Each
    // block's size divided by Format.nChannels is its frame count.
    m_thread = std::make_unique<EncoderThread>(
        [this](const std::vector<float> &Block) {
            encode(Block.data(), Block.size() / Format.nChannels);
        },
        [this] { end(); });
}

int32_t TOggWriter::Write(const void *Buffer, int32_t Size)
{
    if (Closed || !m_thread)
        return -1;
    const int channels = Format.nChannels;
    // Stereo 16-bit takes 4 bytes a frame, so Size 1002 gives 250 frames and the last 2 bytes are
    // ignored.
    const size_t frames = size_t(Size) / (size_t(channels) * (m_float ? 4 : 2));
    if (frames == 0)
        return 0;
    std::vector<float> block = m_thread->spare();
    block.resize(frames * size_t(channels));
    // order[c] is the WAV position read for Ogg position c; Open already limited the channel count
    // to 1 … MaxChannels.
    const int *order = OggOrder[channels - 1];
    if (m_float) {
        const auto *in = static_cast<const float *>(Buffer);
        int64_t nonFinite = 0;
        for (size_t f = 0; f < frames; ++f, in += channels)
            for (int c = 0; c < channels; ++c) {
                const float v = in[order[c]];
                const bool finite = std::isfinite(v);
                nonFinite += !finite;
                // Non-finite samples become 0 and are counted in a local sum, which is added to
                // NonFinite once per block.
                block[f * size_t(channels) + size_t(c)] = finite ? v : 0.0f;
            }
        NonFinite += nonFinite;
    } else {
        const auto *in = static_cast<const int16_t *>(Buffer);
        for (size_t f = 0; f < frames; ++f, in += channels)
            for (int c = 0; c < channels; ++c)
                block[f * size_t(channels) + size_t(c)] = SampleConvert::toStoreFloat(in[order[c]]);
    }
    // Last is false on every Write; the subclass may change the block's length, as resampling
    // does.
    prepare(block, false);
    hand(std::move(block));
    return Size;
}

void TOggWriter::hand(std::vector<float> &&Block)
{
    // An empty block is neither counted nor queued, so prepare may leave a block empty.
    if (Block.empty())
        return;
    // Counted after prepare, so EncodedFrames is at the rate the encoder takes.
    EncodedFrames += int64_t(Block.size() / Format.nChannels);
    m_thread->push(std::move(Block));
}

void TOggWriter::Close()
{
    if (Closed)
        return;
    try {
        if (m_thread) {
            std::vector<float> rest;
            // The final empty block with Last true lets prepare return the samples it still holds.
            prepare(rest, true);
            hand(std::move(rest));
            // Waits for the encoder thread; a failure on that thread surfaces here as an
            // exception.
            m_thread->finish();
        }
    } catch (...) {
        // On failure the thread is stopped and the file closed before the error is rethrown.
        m_thread.reset();
        TAudioWriter::Close();
        throw;
    }
    m_thread.reset();
    TAudioWriter::Close();
}
