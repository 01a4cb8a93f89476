// The vector kernels give the bytes of the per-sample arithmetic for every 16-bit value.
#include "EffectMath.h"
#include "SimdKernels.h"

#include <QTest>

#include <cmath>
#include <vector>

namespace {

// Every 16-bit value once, in an order that puts neighbours of both signs side by side, and an
// odd count so the kernels' scalar tails run too.
std::vector<int16_t> everyValue()
{
    std::vector<int16_t> values;
    for (int v = 0; v <= 32768; ++v) {
        if (v <= 32767)
            values.push_back(int16_t(v));
        if (v > 0)
            values.push_back(int16_t(-v));
    }
    values.push_back(7);
    return values;
}

} // namespace

class tst_SimdKernels : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (!SimdKernels::Available())
            QSKIP("this CPU does not run the vector kernels");
    }

    void scalesMatchTheArithmetic_data()
    {
        QTest::addColumn<double>("gain");
        QTest::newRow("half, one ulp above: ties decided by the ulp") << std::nextafter(0.5, 1.0);
        QTest::newRow("half exactly: ties to even") << 0.5;
        QTest::newRow("amplify 101 %") << double(EffectMath::amplifyScale(101));
        QTest::newRow("150: clipping") << 1.5;
        QTest::newRow("negative") << -0.75;
        QTest::newRow("normalize of a quiet file") << 3276.8;
        QTest::newRow("tiny") << 1e-3;
    }
    void scalesMatchTheArithmetic()
    {
        QFETCH(double, gain);
        const std::vector<int16_t> in = everyValue();
        std::vector<int16_t> rounded(in.size()), truncated(in.size());
        SimdKernels::RoundedScale(in.data(), rounded.data(), in.size(), gain);
        SimdKernels::TruncatedScale(in.data(), truncated.data(), in.size(), gain);
        for (size_t i = 0; i < in.size(); ++i) {
            QCOMPARE(rounded[i], EffectMath::scaleRounded(in[i], gain));
            QCOMPARE(truncated[i], EffectMath::saturate(in[i] * gain));
        }
    }

    // Per-sample and per-frame gains: the rounded products, and the flag for a product near a tie.
    void productsMatchAndFlagTies_data()
    {
        QTest::addColumn<int>("perFrame");
        QTest::addColumn<double>("gainStep");
        QTest::addColumn<bool>("nearTie");
        QTest::newRow("per sample, smooth gains") << 1 << 1e-9 << false;
        QTest::newRow("stereo frames, smooth gains") << 2 << 1e-9 << false;
        QTest::newRow("per sample, gain 0.5: odd samples tie") << 1 << 0.0 << true;
        QTest::newRow("stereo frames, gain 0.5: odd samples tie") << 2 << 0.0 << true;
    }
    void productsMatchAndFlagTies()
    {
        QFETCH(int, perFrame);
        QFETCH(double, gainStep);
        QFETCH(bool, nearTie);
        std::vector<int16_t> in = everyValue();
        in.resize(in.size() - in.size() % perFrame);
        const double base = nearTie ? 0.5 : 0.3 + 1e-7;
        std::vector<double> gains(in.size() / perFrame);
        for (size_t k = 0; k < gains.size(); ++k)
            gains[k] = base + gainStep * double(k);
        std::vector<int16_t> out(in.size());
        constexpr double NearTie = 0.5 - 1e-6;
        bool flagged = false;
        // In groups, as the fade calls it; a group flags only when one of its products is near a tie.
        constexpr size_t Group = 250;
        for (size_t first = 0; first < in.size(); first += Group) {
            const size_t n = std::min(Group, in.size() - first);
            bool expected = false;
            for (size_t i = first; i < first + n; ++i) {
                const double product = in[i] * gains[i / perFrame];
                expected |= std::fabs(product - std::nearbyint(product)) > NearTie;
            }
            const bool got = SimdKernels::RoundedProducts(in.data() + first, out.data() + first, n,
                                                          gains.data() + first / perFrame, perFrame,
                                                          NearTie);
            QCOMPARE(got, expected);
            flagged |= got;
        }
        if (nearTie)
            QVERIFY(flagged);
        for (size_t i = 0; i < in.size(); ++i)
            QCOMPARE(out[i], EffectMath::scaleRounded(in[i], gains[i / perFrame]));
    }
};

QTEST_GUILESS_MAIN(tst_SimdKernels)
#include "tst_SimdKernels.moc"
