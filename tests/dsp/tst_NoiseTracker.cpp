// The automatic noise estimate: close to the noise's true power per bin, held while a voice
// speaks, and following noise that grows slowly.
#include "dsp/NoiseProfile.h"
#include "dsp/NoiseTracker.h"
#include "dsp/StftProcessor.h"
#include "VoiceSignal.h"

#include <QTest>

#include <cmath>
#include <functional>

namespace {

constexpr unsigned Rate = 48000;

// The tracker over Signal; calls Check(frame, estimate) after every frame.
void track(const std::vector<float> &Signal,
           const std::function<void(int64_t, const std::vector<float> &)> &Check)
{
    TStftProcessor stft(2048, nullptr);
    TNoiseTracker tracker(stft.Bins(), double(Rate) / stft.Hop());
    std::vector<TStftProcessor::Bin> bins(size_t(stft.Bins()));
    std::vector<float> power(bins.size());
    for (size_t first = 0; first + 2048 <= Signal.size(); first += size_t(stft.Hop())) {
        stft.Spectrum(Signal.data() + first, bins.data());
        for (size_t k = 0; k < bins.size(); ++k)
            power[k] = std::norm(bins[k]);
        tracker.Update(power.data());
        Check(int64_t(first), tracker.Noise());
    }
}

// The mean over bins 10 … 1000 of estimate / truth, in dB.
double meanRatioDb(const std::vector<float> &Estimate, const std::vector<float> &Truth)
{
    double sum = 0;
    for (size_t k = 10; k < 1000; ++k)
        sum += 10 * std::log10(Estimate[k] / Truth[k]);
    return sum / 990;
}

} // namespace

class tst_NoiseTracker : public QObject {
    Q_OBJECT
private slots:
    void findsNoiseUnderVoice_data();
    void findsNoiseUnderVoice();
    void followsRisingNoise();
};

void tst_NoiseTracker::findsNoiseUnderVoice_data()
{
    QTest::addColumn<bool>("pink");
    QTest::newRow("white") << false;
    QTest::newRow("pink") << true;
}

void tst_NoiseTracker::findsNoiseUnderVoice()
{
    QFETCH(bool, pink);
    const std::vector<float> voice = VoiceSignal::voice(8.0, Rate);
    const std::vector<float> noisy = VoiceSignal::mix(
        voice, pink ? VoiceSignal::pink(voice.size()) : VoiceSignal::white(voice.size()), 5.0);
    std::vector<float> noise(voice.size());
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = noisy[i] - voice[i];
    const TNoiseProfile truth = TNoiseProfile::Learn(noise.data(), int64_t(noise.size()), 1, Rate);
    double worst = 0;
    track(noisy, [&](int64_t Frame, const std::vector<float> &Estimate) {
        if (Frame > 2 * Rate)
            worst = std::max(worst, std::abs(meanRatioDb(Estimate, truth.Power(0))));
    });
    QVERIFY2(worst < 2.0, qPrintable(QString::number(worst)));
}

void tst_NoiseTracker::followsRisingNoise()
{
    // White noise rising by 12 dB over 12 seconds (a fan speeding up).
    const size_t count = 12 * Rate;
    std::vector<float> noise = VoiceSignal::white(count);
    for (size_t i = 0; i < count; ++i)
        noise[i] *= float(0.01 * std::pow(10.0, 12.0 / 20 * double(i) / double(count)));
    TNoiseProfile::Learner unused(1, Rate);
    double worst = 0;
    track(noise, [&](int64_t Frame, const std::vector<float> &Estimate) {
        if (Frame < 2 * Rate)
            return;
        // The true power of the frame's noise: flat, 2048 × (level² / 2) × window energy.
        const double level =
            0.01 * std::pow(10.0, 12.0 / 20 * double(Frame + 1024) / double(count));
        std::vector<float> truth(Estimate.size(), float(level * level * 1024.0));
        worst = std::max(worst, std::abs(meanRatioDb(Estimate, truth)));
    });
    QVERIFY2(worst < 2.0, qPrintable(QString::number(worst)));
}

QTEST_GUILESS_MAIN(tst_NoiseTracker)
#include "tst_NoiseTracker.moc"
