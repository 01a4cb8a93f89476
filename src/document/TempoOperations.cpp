/*
 * Both operations go through replaceRange. It opens a Rewrite, copies the frames before the range,
 * lets a producer stream the range's new frames into a FrameSink, copies the tail to after the new
 * length, and maps the markers with scaleMarkers. Stretch feeds a TimeStretcher planar frames read
 * from the store and turns its output back into interleaved frames. ChangeSpeed pushes StepFrames
 * blocks through a Resampler and trims its output at the exact new length. FrameSink tracks the
 * write position and counts samples an integer store will clip.
 */
#include "document/TempoOperations.h"

#include "core/EngineError.h"
#include "document/FrameRange.h"
#include "core/LargeFile.h"
#include "audio/Resampler.h"
#include "document/Rewrite.h"
#include "core/StoreFrames.h"
#include "dsp/TimeStretcher.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace {

// Frames per step of the resampled speed change: large reads, a cancel seen within milliseconds.
constexpr uint32_t StepFrames = 65536;
// A 16-bit store holds v × 32768 rounded; beyond these the sample is clipped.
constexpr float HighestSample = 32767.5f / 32768.0f;
constexpr float LowestSample = -32768.5f / 32768.0f;

QString say(const char *Text)
{
    return QCoreApplication::translate("TempoOperations", Text);
}

// Writes interleaved float frames into the new store at a running frame position, counting
// the samples a 16-bit store must clip.
class FrameSink {
public:
    FrameSink(Twavefile &Doc, TLargeFile &Out, int64_t First)
        : m_out(Out), m_channels(Doc.Channels), m_next(First), m_integer(!Doc.Kind().isFloat())
    {
    }
    void write(const float *Frames, size_t Count)
    {
        // Count is in frames; the clip check runs over each interleaved value.
        const size_t values = Count * size_t(m_channels);
        if (m_integer)
            for (size_t i = 0; i < values; ++i)
                m_clipped += Frames[i] > HighestSample || Frames[i] < LowestSample;
        TStoreFrames(m_out, m_channels).WriteFloats(m_next, int64_t(Count), Frames);
        // The next write continues where this one ended.
        m_next += int64_t(Count);
    }
    int64_t next() const { return m_next; }
    int64_t clipped() const { return m_clipped; }

private:
    TLargeFile &m_out;
    int m_channels;
    int64_t m_next;
    bool m_integer;
    int64_t m_clipped = 0;
};

// The frame around a rewrite of [Range.Start, Range.Stop) into NewLength frames: the frames
// before and after copied, the markers moved, the clip count said. Produce writes the range's
// new frames into the sink.
void replaceRange(Twavefile &Doc, const FrameRange &Range, int64_t NewLength,
                  const std::function<void(FrameSink &)> &Produce)
{
    const int channels = Doc.Channels;
    const int64_t frames = Doc.Samples;
    // 100000 frames with a 40000-frame range becoming 20000 give 80000 frames.
    const int64_t newFrames = frames - Range.Length() + NewLength;
    Rewrite rewrite(Doc);
    // The marker change copies Range and NewLength.
    rewrite.SetMarkerChange([=](TMarkerList &markers) {
        TempoOperations::scaleMarkers(markers, Range.Start, Range.Stop, NewLength);
    });
    TLargeFile &out = rewrite.Begin(newFrames * channels * Doc.Kind().bytes());
    Doc.Progress = 0;
    rewrite.Copy(0, Range.Start, 0);
    FrameSink sink(Doc, out, Range.Start);
    Produce(sink);
    // Silence where the producer gave fewer frames than the exact length (a new store reads as
    // zeros), then what followed the range.
    rewrite.Copy(Range.Stop, frames - Range.Stop, Range.Start + NewLength);
    // A note only when at least one sample clipped.
    if (sink.clipped() > 0)
        Doc.Note = say("Clipped samples: %1.").arg(QLocale().toString(qlonglong(sink.clipped())));
    rewrite.Finish(newFrames, 100);
}

} // namespace

void TempoOperations::scaleMarkers(TMarkerList &Markers, int64_t Start, int64_t Stop,
                                   int64_t NewLength)
{
    const int64_t length = Stop - Start;
    // Start 1000, Stop 5000, NewLength 2000: frame 3000 maps to 1000 + round(2000 × 2000 / 4000) =
    // 2000, and frame 6000 maps to 6000 − 4000 + 2000 = 4000.
    const auto at = [=](int64_t frame) {
        if (frame <= Start)
            return frame;
        if (frame >= Stop)
            return frame - length + NewLength;
        // Reached only for Start < frame < Stop, so length is positive here.
        return Start +
               int64_t(std::llround(double(frame - Start) * double(NewLength) / double(length)));
    };
    TMarkerList moved;
    for (const TMarker &marker : Markers.Items())
        moved.Add(
            {at(marker.Start),
             marker.IsRegion() ? std::max(at(marker.End), at(marker.Start) + 1) : at(marker.Start),
             marker.Name});
    // The rebuilt list replaces the old one whole.
    Markers = moved;
}

void TempoOperations::Stretch(Twavefile &Doc)
{
    const FrameRange range = FrameRange::of(Doc);
    const TStretchSettings settings = Doc.ParamsOf<TStretchSettings>();
    // The refusal is checked before replaceRange opens any Rewrite.
    const QString problem = TimeStretcher::refusal(settings, range.Length(), Doc.SampleRate);
    if (!problem.isEmpty())
        throw EngineError(problem);
    const int channels = Doc.Channels;
    const TimeStretcher stretcher(Doc.SampleRate, channels, range.Length(), settings);
    const int64_t newLength = TimeStretcher::outputFrames(range.Length(), settings.Tempo);

    // Declared outside the producer, so the read lambda reuses one buffer for every call.
    std::vector<float> interleaved;
    replaceRange(Doc, range, newLength, [&](FrameSink &sink) {
        // First counts from the range's start. The store's interleaved frames are split into one
        // array per channel for the stretcher.
        const auto read = [&](int64_t First, uint32_t Frames, float *const *Planar) {
            interleaved.resize(size_t(Frames) * channels);
            TStoreFrames(*Doc.Store, channels)
                .ReadFloats(range.Start + First, Frames, interleaved.data());
            for (uint32_t f = 0; f < Frames; ++f)
                for (int c = 0; c < channels; ++c)
                    Planar[c][f] = interleaved[size_t(f) * channels + size_t(c)];
        };
        std::vector<float> frames;
        // The stretcher's planar output is interleaved again before it goes to the sink.
        const auto write = [&](const float *const *Planar, uint32_t Frames) {
            frames.resize(size_t(Frames) * channels);
            for (uint32_t f = 0; f < Frames; ++f)
                for (int c = 0; c < channels; ++c)
                    frames[size_t(f) * channels + size_t(c)] = Planar[c][f];
            sink.write(frames.data(), Frames);
        };
        stretcher.run(read, write, [&](double Done) {
            Doc.ThrowIfCancelled();
            // Stops at 99; rewrite.Finish gives the final 100.
            Doc.Progress = int(Done * 99);
        });
    });
}

void TempoOperations::ChangeSpeed(Twavefile &Doc)
{
    const double speed = Doc.ParamsOf<TSpeedParams>().Ratio;
    // Written as a negated range test so that NaN is rejected too.
    if (!(speed >= MinSpeed && speed <= MaxSpeed))
        throw EngineError(say("A speed ratio of %1 cannot be applied: ratios from %2 to %3 can.")
                              .arg(speed)
                              .arg(MinSpeed)
                              .arg(MaxSpeed));
    const FrameRange range = FrameRange::of(Doc);
    // An empty range ends the operation with no rewrite.
    if (range.Length() == 0)
        return;
    const int channels = Doc.Channels;
    const int64_t newLength = TimeStretcher::outputFrames(range.Length(), speed);
    // The rate ratio is the inverse of the speed: speed 2 gives 0.5, half as many frames.
    Resampler resampler(channels, 1.0 / speed, Resampler::Quality::VeryHigh);

    replaceRange(Doc, range, newLength, [&](FrameSink &sink) {
        std::vector<float> in(size_t(StepFrames) * channels);
        std::vector<float> converted;
        const int64_t end = range.Start + newLength;
        const auto write = [&] {
            const int64_t n =
                std::min<int64_t>(int64_t(converted.size()) / channels, end - sink.next());
            if (n > 0)
                sink.write(converted.data(), size_t(n));
            converted.clear();
        };
        for (int64_t first = range.Start; first < range.Stop; first += StepFrames) {
            Doc.ThrowIfCancelled();
            const uint32_t n = uint32_t(std::min<int64_t>(StepFrames, range.Stop - first));
            TStoreFrames(*Doc.Store, channels).ReadFloats(first, n, in.data());
            resampler.process(in.data(), n, converted);
            write();
            // With a range of 131072 frames, progress is 49 after the first block.
            Doc.Progress = int((first + n - range.Start) * 99 / range.Length());
        }
        // Takes the frames the resampler still holds after the last input block.
        resampler.flush(converted);
        write();
    });
}
