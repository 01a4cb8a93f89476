// The vector kernels give the bytes of the per-sample arithmetic for every 16-bit value, and
// for float samples of every kind (subnormal, beyond 1.0, NaN, infinite).
#include "core/EffectMath.h"
#include "core/SampleMath.h"
#include "core/SimdKernels.h"

#include <QTest>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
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

// Floats of every kind: a sweep of odd and even mantissas over many exponents (beyond 1.0
// too), subnormals, signed zeros, NaN and infinities; an odd count for the scalar tail.
std::vector<float> floatSamples()
{
    std::vector<float> values;
    for (int k = 0; k < 20001; ++k)
        values.push_back(float(std::ldexp(1.0 + k * 1.1920929e-7 * 37, (k % 40) - 30))
                         * (k % 2 ? -1.0f : 1.0f));
    for (int k = 1; k < 64; ++k)
        values.push_back(std::numeric_limits<float>::denorm_min() * float(k));
    constexpr float Inf = std::numeric_limits<float>::infinity();
    for (float v : {0.0f, -0.0f, FLT_MAX, -FLT_MAX, Inf, -Inf,
                    std::numeric_limits<float>::quiet_NaN()})
        values.push_back(v);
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

    // Float products: the bytes of float(double(v) × gain), and the flag for a product near a
    // float rounding tie exactly where the scalar rule finds one.
    void floatProductsMatchAndFlagTies_data()
    {
        QTest::addColumn<int>("perFrame");
        QTest::addColumn<double>("gain");
        QTest::addColumn<double>("gainStep");
        QTest::newRow("per sample, smooth gains") << 1 << 0.3 << 1e-9;
        QTest::newRow("stereo frames, smooth gains") << 2 << 0.3 << 1e-9;
        QTest::newRow("per sample, 1.5: odd mantissas tie") << 1 << 1.5 << 0.0;
        QTest::newRow("stereo frames, 1.5: odd mantissas tie") << 2 << 1.5 << 0.0;
        QTest::newRow("per sample, 3.0 beyond full scale") << 1 << 3.0 << 0.0;
    }
    void floatProductsMatchAndFlagTies()
    {
        QFETCH(int, perFrame);
        QFETCH(double, gain);
        QFETCH(double, gainStep);
        std::vector<float> in = floatSamples();
        in.resize(in.size() - in.size() % perFrame);
        std::vector<double> gains(in.size() / perFrame);
        for (size_t k = 0; k < gains.size(); ++k)
            gains[k] = gain + gainStep * double(k);
        std::vector<float> out(in.size());
        bool flagged = false;
        constexpr size_t Group = 256;
        for (size_t first = 0; first < in.size(); first += Group) {
            const size_t n = std::min(Group, in.size() - first);
            bool expected = false;
            for (size_t i = first; i < first + n; ++i)
                expected |= SampleMath<float>::nearTie(double(in[i]) * gains[i / perFrame]);
            const bool got = SimdKernels::FloatProducts(in.data() + first, out.data() + first, n,
                                                        gains.data() + first / perFrame, perFrame);
            QCOMPARE(got, expected);
            flagged |= got;
        }
        if (gain == 1.5)
            QVERIFY(flagged);
        for (size_t i = 0; i < in.size(); ++i) {
            const float want = float(double(in[i]) * gains[i / perFrame]);
            QVERIFY2(std::memcmp(&out[i], &want, sizeof want) == 0, qPrintable(QString::number(i)));
        }
    }
};

QTEST_GUILESS_MAIN(tst_SimdKernels)
#include "tst_SimdKernels.moc"
