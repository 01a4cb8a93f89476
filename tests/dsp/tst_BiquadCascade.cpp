// Butterworth high- and low-pass filters: −3 dB at the cutoff, measured on a held sine.
#include "dsp/BiquadCascade.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr double Rate = 44100.0;

// The level in dB of a sine of Frequency after the filter, once settled.
double sineGainDb(const BiquadCascade &Filter, double Frequency)
{
    const int frames = int(Rate);  // one second; the last half measured
    std::vector<float> samples(size_t(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        const float v = float(0.5 * std::sin(2.0 * std::numbers::pi * Frequency * i / Rate));
        samples[size_t(i) * 2] = v;
        samples[size_t(i) * 2 + 1] = -v;
    }
    BiquadCascade::States states = Filter.makeStates(2);
    // Uneven blocks: the states carry across them.
    for (int first = 0; first < frames; first += 1000) {
        const int n = std::min(1000, frames - first);
        Filter.process(samples.data() + size_t(first) * 2, uint32_t(n), 2, states);
    }
    double in = 0.0;
    double out[2] = {};
    for (int i = frames / 2; i < frames; ++i) {
        const double v = 0.5 * std::sin(2.0 * std::numbers::pi * Frequency * i / Rate);
        in += v * v;
        for (int c = 0; c < 2; ++c) {
            const double y = samples[size_t(i) * 2 + size_t(c)];
            out[c] += y * y;
        }
    }
    if (std::abs(out[0] - out[1]) > 1e-9 * out[0])
        return 1000.0;  // the channels must be filtered alike
    return 10.0 * std::log10(out[0] / in);
}

} // namespace

class tst_BiquadCascade : public QObject {
    Q_OBJECT
private slots:
    void minusThreeDecibelsAtTheCutoff_data();
    void minusThreeDecibelsAtTheCutoff();
};

void tst_BiquadCascade::minusThreeDecibelsAtTheCutoff_data()
{
    QTest::addColumn<bool>("highPass");
    QTest::addColumn<double>("cutoff");
    QTest::addColumn<int>("order");
    for (const int order : {2, 4, 8})
        for (const double cutoff : {100.0, 1000.0, 8000.0})
            for (const bool high : {true, false})
                QTest::addRow("%s %g Hz order %d", high ? "high-pass" : "low-pass", cutoff, order)
                    << high << cutoff << order;
}

void tst_BiquadCascade::minusThreeDecibelsAtTheCutoff()
{
    QFETCH(bool, highPass);
    QFETCH(double, cutoff);
    QFETCH(int, order);
    const BiquadCascade filter = BiquadCascade::butterworth(highPass, Rate, cutoff, order);
    QCOMPARE(int(filter.sections().size()), order / 2);
    const double measured = sineGainDb(filter, cutoff);
    const double threeDb = -10.0 * std::log10(2.0);
    QVERIFY2(std::abs(measured - threeDb) <= 0.1, qPrintable(QString::number(measured)));
    QVERIFY(std::abs(filter.magnitudeDb(cutoff, Rate) - threeDb) < 1e-6);
    // Steeper with the order: an octave into the stop band falls by about 6 dB per order.
    const double stop = filter.magnitudeDb(highPass ? cutoff / 2 : std::min(cutoff * 2, 20000.0),
                                           Rate);
    QVERIFY2(stop < -5.0 * order, qPrintable(QString::number(stop)));
}

QTEST_APPLESS_MAIN(tst_BiquadCascade)
#include "tst_BiquadCascade.moc"
