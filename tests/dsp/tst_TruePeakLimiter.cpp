// The true-peak limiter on a drum-like signal pushed 12 dB over full scale: the result's true
// peak, as libebur128 and ffmpeg's ebur128 filter measure it, stays at or below the ceiling, and
// it never jumps from one sample to the next by more than the input did.
#include "audio/LoudnessMeter.h"
#include "LoudnessProbe.h"
#include "TestSignal.h"
#include "dsp/TruePeakLimiter.h"

#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr int Rate = 44100;

// Two seconds of stereo drums at 120 bpm: a decaying 55 Hz kick on the beats, a noise snare on
// the off-beats, and bright hats of alternating samples (energy near the Nyquist frequency, whose
// peaks fall between the samples), then scaled by Gain.
std::vector<float> drums(double Gain)
{
    const int frames = 2 * Rate;
    std::vector<float> out(size_t(frames) * 2);
    std::mt19937 random(34);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    const int beat = Rate / 2;
    for (int i = 0; i < frames; ++i) {
        const int inBeat = i % beat;
        const double t = double(inBeat) / Rate;
        const double kick = 0.9 * std::exp(-t * 12.0) * std::sin(2.0 * std::numbers::pi * 55.0 * t);
        const int offBeat = (i + beat / 2) % beat;
        const double snare = 0.5 * std::exp(-double(offBeat) / Rate * 25.0) * noise(random);
        const int hat = i % (beat / 4);
        const double hats = hat < 300 ? 0.35 * std::sin(std::numbers::pi * (i + 0.5) / 2.0) : 0.0;
        out[size_t(i) * 2] = float(Gain * (kick + snare + hats));
        out[size_t(i) * 2 + 1] = float(Gain * (kick - 0.5 * snare + hats));
    }
    return out;
}

// The stream through the limiter, the look-ahead's delay taken out (flushed with silence).
std::vector<float> limited(const std::vector<float> &In, const LimiterSettings &Settings)
{
    TruePeakLimiter limiter(Settings, Rate, 2);
    const size_t latency = limiter.latency();
    std::vector<float> samples = In;
    samples.resize(In.size() + latency * 2, 0.0f);
    // Blocks of an uneven size, as a document pass would give them.
    for (size_t first = 0; first < samples.size() / 2; first += 4099)
        limiter.process(samples.data() + first * 2,
                        uint32_t(std::min<size_t>(4099, samples.size() / 2 - first)));
    samples.erase(samples.begin(), samples.begin() + ptrdiff_t(latency * 2));
    return samples;
}

double largestJump(const std::vector<float> &Samples)
{
    double jump = 0.0;
    for (size_t i = 2; i < Samples.size(); ++i)
        jump = std::max(jump, std::abs(double(Samples[i]) - Samples[i - 2]));
    return jump;
}

double truePeakDb(const std::vector<float> &Samples)
{
    LoudnessMeter::Job job;
    job.Channels = 2;
    job.Rate = Rate;
    job.Frames = int64_t(Samples.size() / 2);
    job.Read = [&Samples](int64_t First, uint32_t Frames, float *Out) {
        std::copy_n(Samples.data() + First * 2, size_t(Frames) * 2, Out);
    };
    return 20.0 * std::log10(LoudnessMeter::measure(job).TruePeak);
}

} // namespace

class tst_TruePeakLimiter : public QObject {
    Q_OBJECT
private slots:
    void truePeakStaysBelowTheCeiling_data();
    void truePeakStaysBelowTheCeiling();
    void quietAudioPassesUnchanged();
    void heldToneIsLimitedToTheCeiling();
    void quietStretchesSkipOnlyPeaksBelowTheThreshold();
    void refusesWithTheValidRange();
};

void tst_TruePeakLimiter::truePeakStaysBelowTheCeiling_data()
{
    QTest::addColumn<double>("ceiling");
    QTest::addColumn<double>("lookAheadMs");
    QTest::newRow("-1 dBTP") << -1.0 << 5.0;
    QTest::newRow("-1 dBTP, short look-ahead") << -1.0 << 1.0;
    QTest::newRow("0 dBTP") << 0.0 << 5.0;
    QTest::newRow("-6 dBTP") << -6.0 << 10.0;
}

void tst_TruePeakLimiter::truePeakStaysBelowTheCeiling()
{
    QFETCH(double, ceiling);
    QFETCH(double, lookAheadMs);
    const std::vector<float> input = drums(std::pow(10.0, 12.0 / 20.0));
    QVERIFY(truePeakDb(input) > 9.0);
    const std::vector<float> output = limited(input, {ceiling, 50.0, lookAheadMs});
    QCOMPARE(output.size(), input.size());
    QVERIFY2(truePeakDb(output) <= ceiling, qPrintable(QString::number(truePeakDb(output))));
    QVERIFY(truePeakDb(output) > ceiling - 0.5);
    QVERIFY(largestJump(output) <= largestJump(input));
    if (!TestSignal::haveTool(QStringLiteral("ffmpeg")))
        return;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("44100-2-32.wav"));
    QVERIFY(LoudnessProbe::writeFloatWav(path, Rate, 2, output));
    const auto measured = LoudnessProbe::measure(path);
    QVERIFY(measured);
    QVERIFY2(measured->TruePeak <= ceiling, qPrintable(QString::number(measured->TruePeak)));
}

void tst_TruePeakLimiter::quietAudioPassesUnchanged()
{
    const std::vector<float> input = drums(0.5);
    QCOMPARE(limited(input, {-1.0, 50.0, 5.0}), input);
}

void tst_TruePeakLimiter::heldToneIsLimitedToTheCeiling()
{
    // A 997 Hz tone 6 dB over full scale comes out at the ceiling less the margin, not lower.
    std::vector<float> input(size_t(Rate) * 2);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(2.0 * std::sin(2.0 * std::numbers::pi * 997.0 * double(i / 2) / Rate));
    TruePeakLimiter limiter({-3.0, 50.0, 5.0}, Rate, 2);
    std::vector<float> output = input;
    limiter.process(output.data(), uint32_t(Rate));
    float peak = 0.0f;
    for (size_t i = input.size() / 2; i < input.size(); ++i)
        peak = std::max(peak, std::abs(output[i]));
    const double peakDb = 20.0 * std::log10(peak);
    QVERIFY2(peakDb <= -3.0 && peakDb > -3.0 - TruePeakLimiter::MarginDb - 0.05,
             qPrintable(QString::number(peakDb)));
    QVERIFY(std::abs(limiter.largestReductionDb() - (6.02 + 3.0 + TruePeakLimiter::MarginDb))
            < 0.05);
}

void tst_TruePeakLimiter::quietStretchesSkipOnlyPeaksBelowTheThreshold()
{
    // Drums fading in and out: stretches below the threshold, and loud ones beside them.
    std::vector<float> input = drums(1.5);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] *= float(0.5 + 0.5 * std::sin(double(i / 2) / Rate * 2.0 * std::numbers::pi));
    const uint32_t frames = uint32_t(input.size() / 2);
    std::vector<float> every(frames), skipping(frames);
    TruePeakScanner(2, Rate).scan(input.data(), frames, 0.0f, every.data());
    const float threshold = 0.7f;
    TruePeakScanner(2, Rate).scan(input.data(), frames, threshold, skipping.data());
    uint32_t skipped = 0;
    for (uint32_t i = 0; i < frames; ++i) {
        if (skipping[i] == every[i])
            continue;
        // A skipped peak, or one beside a skipped stretch: below the threshold either way.
        QVERIFY2(skipping[i] < threshold && every[i] < threshold, qPrintable(QString::number(i)));
        ++skipped;
    }
    QVERIFY(skipped > frames / 10);
    QVERIFY(*std::max_element(every.begin(), every.end()) > 1.0f);
}

void tst_TruePeakLimiter::refusesWithTheValidRange()
{
    QCOMPARE(LimiterSettings({0.5, 50.0, 5.0}).problem(),
             QStringLiteral("The ceiling (dBTP) 0.5 is outside the valid range: -30 to 0."));
    QCOMPARE(LimiterSettings({-1.0, 0.0, 5.0}).problem(),
             QStringLiteral("The release (ms) 0 is outside the valid range: 1 to 2000."));
    QCOMPARE(LimiterSettings({-1.0, 50.0, 60.0}).problem(),
             QStringLiteral("The look-ahead (ms) 60 is outside the valid range: 1 to 50."));
    QCOMPARE(LimiterSettings().problem(), QString());
}

QTEST_GUILESS_MAIN(tst_TruePeakLimiter)
#include "tst_TruePeakLimiter.moc"
