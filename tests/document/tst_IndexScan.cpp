// The peak index's block scan of float samples: each channel's smallest and largest finite
// sample on the 16-bit scale, NaN and infinities left out, a channel without a finite sample
// giving the empty entry; for every channel count, whole and partial blocks, with and without
// infinities (a block without them takes the fast path alone). And the largest finite magnitude
// of a run of floats (normalize's peak) over the same samples.
#include "core/IndexScan.h"
#include "core/SampleConvert.h"
#include "document/WaveFile.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The scan written plainly, channel by channel.
std::vector<TIndexType> reference(const std::vector<float> &Samples, int Frames, int Channels)
{
    std::vector<TIndexType> out(static_cast<size_t>(Channels));
    for (int c = 0; c < Channels; ++c) {
        bool any = false;
        float low = 0, high = 0;
        for (int j = 0; j < Frames; ++j) {
            const float v = Samples[size_t(j) * Channels + c];
            if (!std::isfinite(v))
                continue;
            low = any ? std::min(low, v) : v;
            high = any ? std::max(high, v) : v;
            any = true;
        }
        if (any)
            out[size_t(c)] = {SampleConvert::nearest16(low), SampleConvert::nearest16(high)};
    }
    return out;
}

// Frames frames of Channels channels: a sine per channel with special values every fifth
// sample (infinities among them only when Infinities), the last channel all NaN.
std::vector<float> samplesFor(int Channels, int Frames, bool Infinities)
{
    constexpr float Inf = std::numeric_limits<float>::infinity();
    const float special[] = {std::numeric_limits<float>::quiet_NaN(), Infinities ? Inf : 0.5f,
                             Infinities ? -Inf : -0.75f, -0.0f, 0.0f,
                             std::numeric_limits<float>::denorm_min(), 1.5f, -2.25f,
                             FLT_MAX, -FLT_MAX};
    std::vector<float> samples(size_t(Frames) * Channels);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto c = int(i % size_t(Channels));
        if (c == Channels - 1 && Channels > 1)
            samples[i] = std::numeric_limits<float>::quiet_NaN();  // no finite sample at all
        else if (i % 5 == 3)
            samples[i] = special[(i / 5) % std::size(special)];
        else
            samples[i] = float(std::sin(double(i) * 0.7 + c) * (0.2 + 0.1 * c));
    }
    return samples;
}

void addRows()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("infinities");
    for (int channels = 1; channels <= 8; ++channels)
        for (int frames : {1, 7, 8, 9, 1000, 1021})
            for (bool infinities : {true, false})
                QTest::addRow("%d ch, %d frames%s", channels, frames,
                              infinities ? ", infinities" : "")
                    << channels << frames << infinities;
}

} // namespace

class tst_IndexScan : public QObject {
    Q_OBJECT
private slots:
    void floatBlockIsEachChannelsFiniteExtremes_data() { addRows(); }
    void floatBlockIsEachChannelsFiniteExtremes()
    {
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(bool, infinities);
        const std::vector<float> samples = samplesFor(channels, frames, infinities);
        std::vector<TIndexType> got(static_cast<size_t>(channels));
        IndexScan::scanBlock(samples.data(), frames, channels, got.data());
        const std::vector<TIndexType> want = reference(samples, frames, channels);
        for (int c = 0; c < channels; ++c) {
            QCOMPARE(got[size_t(c)].Min, want[size_t(c)].Min);
            QCOMPARE(got[size_t(c)].Max, want[size_t(c)].Max);
        }
    }

    void finitePeakIsTheLargestFiniteMagnitude_data() { addRows(); }
    void finitePeakIsTheLargestFiniteMagnitude()
    {
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(bool, infinities);
        const std::vector<float> samples = samplesFor(channels, frames, infinities);
        float want = 0.0f;
        for (const float v : samples)
            if (std::isfinite(v))
                want = std::max(want, std::fabs(v));
        QCOMPARE(IndexScan::finitePeak(samples.data(), int64_t(samples.size())), want);
    }
};

QTEST_MAIN(tst_IndexScan)
#include "tst_IndexScan.moc"
