// The measured response of each band type against the cookbook formula: an impulse through the
// filter (float samples, as the effects run it), its spectrum evaluated at 20 frequencies from
// 20 Hz to 20 kHz.
#include "dsp/Biquad.h"

#include <QTest>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// Registers the enum so addColumn and QFETCH can carry it as a row value.
Q_DECLARE_METATYPE(Biquad::Type)

namespace {

constexpr double Rate = 48000.0;

// Runs a unit impulse through a fresh state as one block of single-channel frames. The samples
// that come back are the filter's impulse response, cut off at Length.
std::vector<float> impulseResponse(const Biquad &Filter, int Length)
{
    std::vector<float> samples(size_t(Length), 0.0f);
    samples[0] = 1.0f;
    Biquad::State state;
    Filter.process(samples.data(), uint32_t(Length), 1, state);
    return samples;
}

// Evaluates the Fourier transform of the impulse response at one frequency. It sums h[n]·e^(−jωn)
// with ω = 2πf/Rate, then converts the magnitude to dB, which is the filter's gain at that
// frequency.
double measuredDb(const std::vector<float> &Impulse, double Frequency)
{
    std::complex<double> sum;
    const double w = 2.0 * std::numbers::pi * Frequency / Rate;
    for (size_t n = 0; n < Impulse.size(); ++n)
        sum += double(Impulse[n]) * std::polar(1.0, -w * double(n));
    return 20.0 * std::log10(std::abs(sum));
}

} // namespace

class tst_Biquad : public QObject {
    Q_OBJECT
private slots:
    void responseFollowsTheFormula_data();
    void responseFollowsTheFormula();
    void unitFilterPassesSamplesUnchanged();
};

void tst_Biquad::responseFollowsTheFormula_data()
{
    QTest::addColumn<Biquad::Type>("type");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("gainDb");
    QTest::addColumn<double>("q");
    using T = Biquad::Type;
    QTest::newRow("peaking 1 kHz +6 dB") << T::Peaking << 1000.0 << 6.0 << 1.4;
    QTest::newRow("peaking 120 Hz -9 dB narrow") << T::Peaking << 120.0 << -9.0 << 4.0;
    QTest::newRow("low shelf 200 Hz +8 dB") << T::LowShelf << 200.0 << 8.0 << 0.707;
    QTest::newRow("high shelf 6 kHz -6 dB") << T::HighShelf << 6000.0 << -6.0 << 0.9;
    QTest::newRow("high-pass 80 Hz") << T::HighPass << 80.0 << 0.0 << 0.707;
    QTest::newRow("low-pass 5 kHz resonant") << T::LowPass << 5000.0 << 0.0 << 2.0;
}

void tst_Biquad::responseFollowsTheFormula()
{
    QFETCH(Biquad::Type, type);
    QFETCH(double, frequency);
    QFETCH(double, gainDb);
    QFETCH(double, q);
    const Biquad filter = Biquad::design(type, Rate, frequency, gainDb, q);
    // 1 << 16 = 65536 samples, about 1.37 s at 48 kHz.
    const std::vector<float> impulse = impulseResponse(filter, 1 << 16);
    for (int i = 0; i < 20; ++i) {
        // The exponent i/19.0 is floating point, so the points are log-spaced: i = 0 gives 20 Hz
        // and i = 19 gives 20 × 1000 = 20 kHz.
        const double f = 20.0 * std::pow(1000.0, i / 19.0);  // 20 Hz … 20 kHz
        const double expected = filter.magnitudeDb(f, Rate);
        const double measured = measuredDb(impulse, f);
        QVERIFY2(std::abs(measured - expected) <= 0.1,
                 qPrintable(QStringLiteral("%1 Hz: measured %2 dB, formula %3 dB")
                                .arg(f)
                                .arg(measured)
                                .arg(expected)));
    }
    // The formula itself: a peak or shelf reaches its gain where the cookbook says.
    if (type == Biquad::Type::Peaking)
        QVERIFY(std::abs(filter.magnitudeDb(frequency, Rate) - gainDb) < 1e-9);
    // A low shelf only approaches its gain toward DC, so it is checked at 1 Hz with a looser 0.01
    // dB tolerance.
    if (type == Biquad::Type::LowShelf)
        QVERIFY(std::abs(filter.magnitudeDb(1.0, Rate) - gainDb) < 0.01);
    // Rate/2 − 1 = 23999 Hz, just under Nyquist, where a high shelf sits at its full gain.
    if (type == Biquad::Type::HighShelf)
        QVERIFY(std::abs(filter.magnitudeDb(Rate / 2.0 - 1.0, Rate) - gainDb) < 0.01);
}

void tst_Biquad::unitFilterPassesSamplesUnchanged()
{
    // The tiny 1e-7 value checks that a default-constructed Biquad leaves even very small samples
    // bit-exact, because QCOMPARE on the vectors demands exact equality.
    std::vector<float> samples{0.5f, -0.25f, 1e-7f, 0.999f};
    const std::vector<float> original = samples;
    Biquad::State state;
    Biquad().process(samples.data(), uint32_t(samples.size()), 1, state);
    QCOMPARE(samples, original);
}

QTEST_APPLESS_MAIN(tst_Biquad)
#include "tst_Biquad.moc"
