// The noise reduction measured on a speech-like voice in white and pink noise: the output's
// signal-to-noise ratio against the clean voice, sample-aligned, with a profile learnt from the
// noise alone before the first word and with the noise found automatically; the clean voice
// alone; digital silence; the residue; no delay and no change of length.
#include "dsp/NoiseProfile.h"
#include "dsp/NoiseReducer.h"
#include "VoiceSignal.h"

#include <QTest>

#include <cmath>

namespace {

constexpr unsigned Rate = 48000;
constexpr double Seconds = 8.0;

// The reducer over In, fed in blocks of 4096 as the document feeds it, primed as it primes it.
std::vector<float> reduce(const std::vector<float> &In, const TNoiseReductionSettings &Settings,
                          const std::vector<float> *Profile = nullptr)
{
    TNoiseReducer reducer(Settings, Rate, Profile);
    reducer.Prime(In.data(), std::min(In.size(), size_t(TNoiseReducer::PrimeSeconds * Rate)));
    std::vector<float> out;
    for (size_t first = 0; first < In.size(); first += 4096)
        reducer.Process(In.data() + first, std::min<size_t>(4096, In.size() - first), out);
    reducer.Finish(out);
    return out;
}

const std::vector<float> &clean()
{
    static const std::vector<float> voice = VoiceSignal::voice(Seconds, Rate);
    return voice;
}

} // namespace

class tst_NoiseReducer : public QObject {
    Q_OBJECT
private slots:
    void quality_data();
    void quality();
    void cleanVoiceKept();
    void silenceStaysSilent();
    void residueIsWhatGoes();
    void steadyToneKept_data();
    void steadyToneKept();
};

void tst_NoiseReducer::quality_data()
{
    QTest::addColumn<bool>("pink");
    QTest::addColumn<double>("inputSnr");
    QTest::addColumn<double>("learnedAtLeast");
    // The targets at 10 dB; at 0 and 5 dB the reduction must still gain 9 dB and more.
    QTest::newRow("white 0 dB") << false << 0.0 << 10.0;
    QTest::newRow("white 5 dB") << false << 5.0 << 14.0;
    QTest::newRow("white 10 dB") << false << 10.0 << 20.0;
    QTest::newRow("pink 0 dB") << true << 0.0 << 7.0;
    QTest::newRow("pink 5 dB") << true << 5.0 << 11.0;
    QTest::newRow("pink 10 dB") << true << 10.0 << 15.0;
}

void tst_NoiseReducer::quality()
{
    QFETCH(bool, pink);
    QFETCH(double, inputSnr);
    QFETCH(double, learnedAtLeast);
    const size_t count = clean().size();
    const std::vector<float> noisy = VoiceSignal::mix(
        clean(), pink ? VoiceSignal::pink(count) : VoiceSignal::white(count), inputSnr);
    QVERIFY(std::abs(VoiceSignal::snrDb(clean(), noisy) - inputSnr) < 0.01);

    // Learnt from the second of noise alone before the first word.
    const TNoiseProfile profile =
        TNoiseProfile::Learn(noisy.data(), int64_t(VoiceSignal::LeadSeconds * Rate), 1, Rate);
    TNoiseReductionSettings settings;
    settings.Automatic = false;
    const std::vector<float> learned = reduce(noisy, settings, &profile.Power(0));
    settings.Automatic = true;
    const std::vector<float> automatic = reduce(noisy, settings);

    QCOMPARE(learned.size(), count);
    QCOMPARE(automatic.size(), count);
    const double learnedSnr = VoiceSignal::snrDb(clean(), learned);
    const double automaticSnr = VoiceSignal::snrDb(clean(), automatic);
    qInfo("input %.1f dB: learned %.2f dB, automatic %.2f dB", inputSnr, learnedSnr, automaticSnr);
    QVERIFY2(learnedSnr >= learnedAtLeast, qPrintable(QString::number(learnedSnr)));
    QVERIFY2(automaticSnr >= learnedSnr - 2.0, qPrintable(QString::number(automaticSnr)));
    // No delay: the output lines up with the clean voice at lag 0.
    QCOMPARE(VoiceSignal::peakLag(clean(), learned, 50), 0);
    QCOMPARE(VoiceSignal::peakLag(clean(), automatic, 50), 0);
}

void tst_NoiseReducer::cleanVoiceKept()
{
    const std::vector<float> out = reduce(clean(), TNoiseReductionSettings());
    QCOMPARE(out.size(), clean().size());
    const double snr = VoiceSignal::snrDb(clean(), out);
    qInfo("clean voice: %.2f dB", snr);
    QVERIFY2(snr >= 30.0, qPrintable(QString::number(snr)));
}

void tst_NoiseReducer::silenceStaysSilent()
{
    const std::vector<float> zeros(30000, 0.0f);
    TNoiseReductionSettings settings;
    settings.HumHz = 50;
    QCOMPARE(reduce(zeros, settings), zeros);
}

void tst_NoiseReducer::residueIsWhatGoes()
{
    const size_t count = clean().size();
    const std::vector<float> noisy = VoiceSignal::mix(clean(), VoiceSignal::white(count), 10.0);
    TNoiseReductionSettings settings;
    const std::vector<float> kept = reduce(noisy, settings);
    settings.Residue = true;
    const std::vector<float> residue = reduce(noisy, settings);
    QCOMPARE(residue.size(), count);
    for (size_t i = 0; i < count; i += 101)
        QCOMPARE(residue[i], noisy[i] - kept[i]);
    // What goes is mostly the noise: the residue lies within 1 dB of the noise's level.
    std::vector<float> noise(count);
    for (size_t i = 0; i < count; ++i)
        noise[i] = noisy[i] - clean()[i];
    const double ratio = 10 * std::log10(VoiceSignal::power(residue) / VoiceSignal::power(noise));
    QVERIFY2(std::abs(ratio) < 1.0, qPrintable(QString::number(ratio)));
}

void tst_NoiseReducer::steadyToneKept_data()
{
    QTest::addColumn<double>("hz");
    QTest::newRow("1 kHz") << 1000.0;
    QTest::newRow("150 Hz") << 150.0;
    QTest::newRow("7 kHz") << 7000.0;
}

// A tone held for seconds over faint hiss is no noise: the automatic estimate takes no more of
// it than a profile learnt from the hiss alone does.
void tst_NoiseReducer::steadyToneKept()
{
    QFETCH(double, hz);
    const size_t count = size_t(3 * Rate);
    std::vector<float> tone(count);
    for (size_t i = 0; i < count; ++i)
        tone[i] = float(0.3 * std::sin(2 * M_PI * hz * double(i) / Rate));
    const std::vector<float> hiss = VoiceSignal::white(count);
    const std::vector<float> noisy = VoiceSignal::mix(tone, hiss, 30.0);
    std::vector<float> noiseAlone(count);
    for (size_t i = 0; i < count; ++i)
        noiseAlone[i] = noisy[i] - tone[i];
    const TNoiseProfile profile = TNoiseProfile::Learn(noiseAlone.data(), Rate, 1, Rate);
    TNoiseReductionSettings settings;
    settings.Automatic = false;
    const std::vector<float> learned = reduce(noisy, settings, &profile.Power(0));
    settings.Automatic = true;
    const std::vector<float> automatic = reduce(noisy, settings);
    // The tone's level after the reduction against the clean tone's, past the first second.
    const auto lossDb = [&](const std::vector<float> &Out) {
        const std::vector<float> tail(Out.begin() + Rate, Out.end());
        const std::vector<float> clean(tone.begin() + Rate, tone.end());
        return 10 * std::log10(VoiceSignal::power(clean) / VoiceSignal::power(tail));
    };
    qInfo("%.0f Hz: learned takes %.2f dB, automatic %.2f dB", hz, lossDb(learned),
          lossDb(automatic));
    QVERIFY2(std::abs(lossDb(automatic)) < 0.2, qPrintable(QString::number(lossDb(automatic))));
    QVERIFY2(std::abs(lossDb(learned)) < 0.2, qPrintable(QString::number(lossDb(learned))));
}

QTEST_GUILESS_MAIN(tst_NoiseReducer)
#include "tst_NoiseReducer.moc"
