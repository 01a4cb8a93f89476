#include "document/ConversionOperations.h"

#include "core/EngineError.h"
#include "core/LargeFile.h"
#include "audio/Resampler.h"
#include "document/Rewrite.h"
#include "document/WaveFile.h"
#include "core/StoreFrames.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Frames per step of a conversion: large reads and writes, a cancel seen within milliseconds.
constexpr uint32_t StepFrames = 65536;
// The ITU-R BS.775 down-mix weight of the centre and surround channels.
constexpr float DownMixWeight = 0.70710678f;

Resampler::Quality quality(int Value)
{
    return Resampler::Quality(std::clamp(Value, 0, int(Resampler::Quality::VeryHigh)));
}

void setProgress(Twavefile &Doc, int64_t Done, int64_t Total)
{
    Doc.Progress = int(Done * 100 / std::max<int64_t>(Total, 1));
}

} // namespace

void ConversionOperations::Resample(Twavefile &Doc)
{
    const uint32_t from = Doc.SampleRate;
    const TResampleParams &params = Doc.ParamsOf<TResampleParams>();
    const uint32_t to = params.Rate;
    Resampler::checkRate(to);
    if (to == from)
        return;
    const int channels = Doc.Channels;
    const int64_t frames = Doc.Samples;
    const int64_t outFrames = Resampler::outputFrames(frames, from, to);
    // Made first: a conversion libsoxr refuses fails before the history changes.
    Resampler resampler(channels, from, to, quality(params.Quality));

    Rewrite rewrite(Doc);
    rewrite.SetFormat(uint16_t(channels), to);
    // The markers stay at the same times: each position scaled to the new rate, rounded.
    rewrite.SetMarkerChange([=](TMarkerList &markers) {
        TMarkerList scaled;
        const auto at = [=](int64_t frame) {
            return std::min<int64_t>(outFrames, int64_t(std::llround(double(frame) * to / from)));
        };
        for (const TMarker &marker : markers.Items())
            scaled.Add({at(marker.Start), at(marker.End), marker.Name});
        markers = scaled;
    });
    TStoreFrames out(rewrite.Begin(outFrames * channels * Doc.Kind().bytes()), channels);
    const TStoreFrames source(*Doc.Store, channels);
    std::vector<float> in(size_t(StepFrames) * channels);
    std::vector<float> converted;
    int64_t written = 0;
    // Writes what the resampler gave, up to the new length (it may give a frame more); a new
    // store reads as zeros where it gave less.
    auto write = [&] {
        const int64_t n = std::min<int64_t>(int64_t(converted.size()) / channels, outFrames - written);
        if (n > 0) {
            out.WriteFloats(written, n, converted.data());
            written += n;
        }
        converted.clear();
    };
    for (int64_t first = 0; first < frames; first += StepFrames) {
        Doc.ThrowIfCancelled();
        const uint32_t n = uint32_t(std::min<int64_t>(StepFrames, frames - first));
        source.ReadFloats(first, n, in.data());
        resampler.process(in.data(), n, converted);
        write();
        setProgress(Doc, first + n, frames);
    }
    resampler.flush(converted);
    write();
    rewrite.Finish(outFrames, 100);
}

bool ConversionOperations::canMix(int From, int To)
{
    return From >= 1 && (To == 1 || (From == 1 && To == 2) || (From == 6 && To == 2));
}

void ConversionOperations::mixFrame(const float *In, int From, float *Out, int To,
                                    bool Normalized)
{
    if (To == 1) {
        float sum = 0.0f;
        for (int c = 0; c < From; ++c)
            sum += In[c];
        Out[0] = sum / float(From);
    } else if (From == 1) {
        Out[0] = Out[1] = In[0];
    } else {
        // L R C LFE Ls Rs
        const float centre = DownMixWeight * In[2];
        Out[0] = In[0] + centre + DownMixWeight * In[4];
        Out[1] = In[1] + centre + DownMixWeight * In[5];
        if (Normalized) {
            // The largest sum full-scale inputs give is 1 + 2 × the weight.
            constexpr float Scale = 1.0f / (1.0f + 2.0f * DownMixWeight);
            Out[0] *= Scale;
            Out[1] *= Scale;
        }
    }
}

void ConversionOperations::ChangeChannels(Twavefile &Doc)
{
    const int from = Doc.Channels;
    const TChannelParams &params = Doc.ParamsOf<TChannelParams>();
    const int to = params.Count;
    if (to == from)
        return;
    if (!canMix(from, to))
        throw EngineError(QCoreApplication::translate(
                              "ConversionOperations",
                              "%1 channels cannot be changed to %2: any channels can become mono, "
                              "mono stereo, and 5.1 stereo.")
                              .arg(from)
                              .arg(to));
    const int64_t frames = Doc.Samples;
    Rewrite rewrite(Doc);
    rewrite.SetFormat(uint16_t(to), Doc.SampleRate);
    TStoreFrames out(rewrite.Begin(frames * to * Doc.Kind().bytes()), to);
    const TStoreFrames source(*Doc.Store, from);
    std::vector<float> in(size_t(StepFrames) * from);
    std::vector<float> mixed(size_t(StepFrames) * to);
    const bool normalized = params.Normalized;
    // A 16-bit store clips what passes full scale (as SampleConvert writes it); a float one
    // keeps it.
    const bool clips = !Doc.Kind().isFloat();
    int64_t clipped = 0;
    for (int64_t first = 0; first < frames; first += StepFrames) {
        Doc.ThrowIfCancelled();
        const uint32_t n = uint32_t(std::min<int64_t>(StepFrames, frames - first));
        source.ReadFloats(first, n, in.data());
        for (uint32_t i = 0; i < n; ++i)
            mixFrame(&in[size_t(i) * from], from, &mixed[size_t(i) * to], to, normalized);
        if (clips)
            for (size_t i = 0; i < size_t(n) * to; ++i)
                clipped += mixed[i] > 1.0f || mixed[i] * 32768.0f < -32768.5f;
        out.WriteFloats(first, n, mixed.data());
        setProgress(Doc, first + n, frames);
    }
    rewrite.Finish(frames, 100);
    if (clipped > 0)
        Doc.Note = QCoreApplication::translate(
                       "ConversionOperations",
                       "The down-mix clipped %1 samples. Undo it and choose the normalized "
                       "down-mix to keep every peak.")
                       .arg(QLocale().toString(qlonglong(clipped)));
}
