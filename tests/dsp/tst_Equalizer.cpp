// The equalizer's refusals, its presets, and that a stream gives the same samples however it is
// cut into blocks.
#include "dsp/Equalizer.h"
#include "dsp/PassFilter.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

class tst_Equalizer : public QObject {
    Q_OBJECT
private slots:
    void refusesWithTheValidRange_data();
    void refusesWithTheValidRange();
    void presetsRunAtCommonRates();
    void blocksDoNotChangeTheResult();
};

void tst_Equalizer::refusesWithTheValidRange_data()
{
    QTest::addColumn<QString>("problem");
    QTest::addColumn<QString>("expected");
    using T = Biquad::Type;
    // The lambda wraps one band in a single-band settings object and checks it at 44.1 kHz, whose
    // Nyquist frequency is 22050 Hz.
    const auto eq = [](EqualizerBand Band) {
        return EqualizerSettings{{Band}}.problem(44100.0);
    };
    // The band fields go type, frequency, gain in dB, Q; a frequency exactly at Nyquist is
    // refused, so the range is open at the top.
    QTest::newRow("at Nyquist") << eq({T::Peaking, 22050.0, 3.0, 1.0})
                                << "The frequency 22050 Hz is outside the valid range: above 0 "
                                   "and below 22050 Hz (half the sample rate).";
    QTest::newRow("zero Hz") << eq({T::LowShelf, 0.0, 3.0, 1.0})
                             << "The frequency 0 Hz is outside the valid range: above 0 and "
                                "below 22050 Hz (half the sample rate).";
    QTest::newRow("Q zero") << eq({T::Peaking, 1000.0, 3.0, 0.0})
                            << "The Q 0 is outside the valid range: 0.1 to 40.";
    QTest::newRow("gain") << eq({T::Peaking, 1000.0, 31.0, 1.0})
                          << "The gain 31 dB is outside the valid range: -30 to 30 dB.";
    // A default-constructed settings object has no bands.
    QTest::newRow("no bands") << EqualizerSettings{}.problem(44100.0)
                              << "The equalizer has no bands.";
    // Nine default bands draw the count message rather than any per-band message.
    QTest::newRow("nine bands")
        << EqualizerSettings{std::vector<EqualizerBand>(9)}.problem(44100.0)
        << "An equalizer has 1 to 8 bands, not 9.";
    // A high-pass at 20 kHz with zero gain and Q 0.5 is accepted and gives an empty string.
    QTest::newRow("fine") << eq({T::HighPass, 20000.0, 0.0, 0.5}) << "";
    // The pass filter's fields read as a flag, frequency and order; order 3 falls outside the set
    // 2, 4 and 8.
    QTest::newRow("filter order")
        << PassFilterSettings{true, 100.0, 3}.problem(44100.0)
        << "The order 3 is not one of the valid orders: 2, 4 or 8.";
    // At 48 kHz the limit moves to 24000 Hz, so 30000 Hz is refused.
    QTest::newRow("filter above Nyquist")
        << PassFilterSettings{false, 30000.0, 4}.problem(48000.0)
        << "The frequency 30000 Hz is outside the valid range: above 0 and below 24000 Hz (half "
           "the sample rate).";
}

void tst_Equalizer::refusesWithTheValidRange()
{
    QFETCH(QString, problem);
    QFETCH(QString, expected);
    QCOMPARE(problem, expected);
}

void tst_Equalizer::presetsRunAtCommonRates()
{
    using P = EqualizerSettings::Preset;
    // Three presets at four rates give twelve checks, less the one skipped below.
    for (const P preset : {P::VoiceClarity, P::RemoveRumble, P::Telephone})
        for (const double rate : {8000.0, 22050.0, 44100.0, 96000.0}) {
            const EqualizerSettings settings = EqualizerSettings::preset(preset);
            // Voice clarity's air shelf at 8 kHz lies beyond an 8 kHz file's Nyquist frequency.
            if (rate == 8000.0 && preset == P::VoiceClarity)
                continue;
            QVERIFY2(settings.problem(rate).isEmpty(), qPrintable(settings.problem(rate)));
        }
    const EqualizerSettings phone = EqualizerSettings::preset(P::Telephone);
    // The telephone band is expected to cut 100 Hz and 10 kHz by more than 15 dB while lifting
    // 1500 Hz by 3 dB, give or take 1 dB.
    QVERIFY(phone.responseDb(100.0, 44100.0) < -15.0);
    QVERIFY(phone.responseDb(10000.0, 44100.0) < -15.0);
    QVERIFY(std::abs(phone.responseDb(1500.0, 44100.0) - 3.0) < 1.0);
}

void tst_Equalizer::blocksDoNotChangeTheResult()
{
    const EqualizerSettings settings =
        EqualizerSettings::preset(EqualizerSettings::Preset::VoiceClarity);
    // A fixed seed makes the noise the same on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    std::vector<float> whole(20000 * 2);
    for (float &v : whole)
        v = noise(random);
    std::vector<float> pieces = whole;
    // The reference pass handles all 20000 stereo frames in one call.
    Equalizer(settings, 44100.0, 2).process(whole.data(), 20000);
    Equalizer cut(settings, 44100.0, 2);
    // Block sizes grow as n*3+1: 1, 4, 13, 40, 121, 364, 1093, 3280, 9841, which together cover
    // 14757 frames; the last block is clipped to the remaining 5243.
    for (uint32_t first = 0, n = 1; first < 20000; first += n, n = n * 3 + 1) {
        n = std::min(n, 20000 - first);
        cut.process(pieces.data() + size_t(first) * 2, n);
    }
    // memcmp requires bit-identical output, not merely close output.
    QVERIFY(std::memcmp(whole.data(), pieces.data(), whole.size() * sizeof(float)) == 0);
}

QTEST_APPLESS_MAIN(tst_Equalizer)
#include "tst_Equalizer.moc"
