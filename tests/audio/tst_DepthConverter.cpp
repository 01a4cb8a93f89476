// Document samples to the sample formats a save writes: exact where nothing is reduced, nearest
// or dithered rounding where something is, clipping and NaN counted.
#include "audio/DepthConverter.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

Q_DECLARE_METATYPE(TSampleDepth)

namespace {

// The packed little-endian integers of a converter's output.
std::vector<int32_t> unpack(const std::vector<uint8_t> &bytes, int width)
{
    std::vector<int32_t> values;
    for (size_t i = 0; i + size_t(width) <= bytes.size(); i += size_t(width)) {
        uint32_t v = 0;
        for (int b = 0; b < width; ++b)
            v |= uint32_t(bytes[i + size_t(b)]) << (8 * b);
        const int shift = 32 - 8 * width;
        values.push_back(int32_t(v << shift) >> shift);
    }
    return values;
}

template <typename Sample>
std::vector<int32_t> convertToIntegers(TDepthConverter &converter, const std::vector<Sample> &in)
{
    const int width = SampleDepth::Bytes(converter.Target());
    std::vector<uint8_t> out(in.size() * size_t(width));
    converter.Convert(in.data(), in.size(), out.data());
    return unpack(out, width);
}

constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

} // namespace

class tst_DepthConverter : public QObject {
    Q_OBJECT
private slots:
    // Integer samples that entered a float document as v / 2^(N-1) come back as v at N bits,
    // and 16-bit samples widen exactly, with dither asked for: nothing is reduced.
    void unreducedIsExact_data()
    {
        QTest::addColumn<TSampleDepth>("target");
        QTest::addColumn<int>("resolution");
        QTest::newRow("24-bit source to 24") << TSampleDepth::Int24 << 24;
        QTest::newRow("20-bit source to 24") << TSampleDepth::Int24 << 20;
        QTest::newRow("24-bit source to 32") << TSampleDepth::Int32 << 24;
        QTest::newRow("float source to 32") << TSampleDepth::Int32 << 32;
    }
    void unreducedIsExact()
    {
        QFETCH(TSampleDepth, target);
        QFETCH(int, resolution);
        std::vector<int32_t> values{-(1 << 23), -(1 << 23) + 1, -65536, -1, 0, 1, 255, 256,
                                    (1 << 23) - 1, 4660, -4661};
        for (int i = 0; i < 2000; ++i)
            values.push_back(int32_t((uint32_t(i) * 2654435761u) >> 8) - (1 << 23));
        std::vector<float> in;
        for (int32_t v : values)
            in.push_back(float(v) / 8388608.0f);
        TDepthConverter converter(target, resolution, true);
        QVERIFY(!converter.Dithers());
        const std::vector<int32_t> out = convertToIntegers(converter, in);
        const int shift = SampleDepth::Bits(target) - 24;
        for (size_t i = 0; i < values.size(); ++i)
            QCOMPARE(out[i], int32_t(uint32_t(values[i]) << shift));
        QCOMPARE(converter.Clipped, 0);
    }

    void sixteenBitSamplesWiden_data()
    {
        QTest::addColumn<TSampleDepth>("target");
        QTest::newRow("16") << TSampleDepth::Int16;
        QTest::newRow("24") << TSampleDepth::Int24;
        QTest::newRow("32") << TSampleDepth::Int32;
        QTest::newRow("f32") << TSampleDepth::Float32;
    }
    void sixteenBitSamplesWiden()
    {
        QFETCH(TSampleDepth, target);
        std::vector<int16_t> in;
        for (int v = -32768; v <= 32767; v += 7)
            in.push_back(int16_t(v));
        in.push_back(32767);
        TDepthConverter converter(target, 16, true);
        QVERIFY(!converter.Reduces());
        std::vector<uint8_t> out(in.size() * size_t(SampleDepth::Bytes(target)));
        converter.Convert(in.data(), in.size(), out.data());
        if (target == TSampleDepth::Float32) {
            for (size_t i = 0; i < in.size(); ++i) {
                float x;
                std::memcpy(&x, out.data() + 4 * i, 4);
                QCOMPARE(x, float(in[i]) / 32768.0f);
            }
            return;
        }
        const std::vector<int32_t> values = unpack(out, SampleDepth::Bytes(target));
        for (size_t i = 0; i < in.size(); ++i)
            QCOMPARE(values[i], int32_t(uint32_t(int32_t(in[i])) << (SampleDepth::Bits(target) - 16)));
    }

    // Dither off, a reduction rounds to the nearest step, ties to even.
    void unditheredReductionRoundsToNearest_data()
    {
        QTest::addColumn<double>("steps");
        QTest::addColumn<int>("expected");
        QTest::newRow("0.3") << 0.3 << 0;
        QTest::newRow("0.7") << 0.7 << 1;
        QTest::newRow("0.5 tie to even") << 0.5 << 0;
        QTest::newRow("1.5 tie to even") << 1.5 << 2;
        QTest::newRow("2.5 tie to even") << 2.5 << 2;
        QTest::newRow("-0.5 tie to even") << -0.5 << 0;
        QTest::newRow("-1.5 tie to even") << -1.5 << -2;
        QTest::newRow("-1234.49") << -1234.49 << -1234;
        QTest::newRow("32767.4") << 32767.4 << 32767;
    }
    void unditheredReductionRoundsToNearest()
    {
        QFETCH(double, steps);
        QFETCH(int, expected);
        const std::vector<float> in{float(steps / 32768.0)};
        TDepthConverter converter(TSampleDepth::Int16, 24, false);
        QVERIFY(converter.Reduces());
        QVERIFY(!converter.Dithers());
        QCOMPARE(convertToIntegers(converter, in).front(), expected);
        QCOMPARE(converter.Clipped, 0);
    }

    // Dither is triangular over +-1 step: its mean is 0, its variance 1/6, and no value of it
    // reaches a whole step. Added to each sample before rounding, the error of the result
    // averages 0 and stays within 1 step for values on a step, 1.5 steps between them.
    void ditherStatistics_data()
    {
        QTest::addColumn<TSampleDepth>("target");
        QTest::addColumn<double>("fraction");
        QTest::newRow("16 on a step") << TSampleDepth::Int16 << 0.0;
        QTest::newRow("16 quarter") << TSampleDepth::Int16 << 0.25;
        QTest::newRow("16 half") << TSampleDepth::Int16 << 0.5;
        QTest::newRow("24 three quarters") << TSampleDepth::Int24 << 0.75;
    }
    void ditherStatistics()
    {
        QFETCH(TSampleDepth, target);
        QFETCH(double, fraction);
        const double full = std::ldexp(1.0, SampleDepth::Bits(target) - 1);
        const size_t n = 200000;
        std::vector<float> in(n);
        for (size_t i = 0; i < n; ++i)
            in[i] = float((double(int(i % 2001) - 1000) * 3.0 + fraction) / full);
        TDepthConverter converter(target, 32, true);
        QVERIFY(converter.Dithers());
        const std::vector<int32_t> out = convertToIntegers(converter, in);
        double sum = 0, sumSquares = 0, largest = 0;
        for (size_t i = 0; i < n; ++i) {
            const double error = double(out[i]) - double(in[i]) * full;
            sum += error;
            sumSquares += error * error;
            largest = std::max(largest, std::fabs(error));
        }
        const double mean = sum / double(n);
        QVERIFY2(std::fabs(mean) < 0.01, qPrintable(QString::number(mean)));
        QVERIFY2(largest <= (fraction == 0.0 ? 1.0 : 1.5), qPrintable(QString::number(largest)));
        // Rounding adds its own error to the dither's: more than the dither's alone (1/6).
        QVERIFY(sumSquares / double(n) > 1.0 / 6.0);
        QCOMPARE(converter.Clipped, 0);

        TDepthConverter fresh(target, 32, true);
        double dSum = 0, dSquares = 0, dLargest = 0;
        for (size_t i = 0; i < n; ++i) {
            const double d = fresh.NextDither();
            dSum += d;
            dSquares += d * d;
            dLargest = std::max(dLargest, std::fabs(d));
        }
        QVERIFY(std::fabs(dSum / double(n)) < 0.01);
        QVERIFY(std::fabs(dSquares / double(n) - 1.0 / 6.0) < 0.01);
        QVERIFY(dLargest < 1.0);
    }

    // The same save twice gives the same bytes: the dither starts from the same seed.
    void ditherIsReproducible()
    {
        std::vector<float> in(5000);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = float(std::sin(double(i) * 0.01) * 0.5);
        TDepthConverter a(TSampleDepth::Int16, 24, true), b(TSampleDepth::Int16, 24, true);
        const std::vector<int32_t> first = convertToIntegers(a, in);
        QCOMPARE(convertToIntegers(b, in), first);
        TDepthConverter plain(TSampleDepth::Int16, 24, false);
        QVERIFY(convertToIntegers(plain, in) != first);
    }

    // Values beyond full scale are clamped and counted, at every depth. Full scale itself is no
    // clip: -1.0 fits, and +1.0 is written as the largest value, less than a step from it.
    void clippingIsCounted_data()
    {
        QTest::addColumn<TSampleDepth>("target");
        QTest::addColumn<bool>("dither");
        QTest::newRow("16") << TSampleDepth::Int16 << false;
        QTest::newRow("16 dithered") << TSampleDepth::Int16 << true;
        QTest::newRow("24") << TSampleDepth::Int24 << false;
        QTest::newRow("32") << TSampleDepth::Int32 << false;
    }
    void clippingIsCounted()
    {
        QFETCH(TSampleDepth, target);
        QFETCH(bool, dither);
        const int bits = SampleDepth::Bits(target);
        const int32_t high = int32_t((1ll << (bits - 1)) - 1);
        const int32_t low = int32_t(-(1ll << (bits - 1)));
        const std::vector<float> in{1.0f, -1.0f, 1.5f, -1.5f, 1e30f, -1.001f, 0.5f, 0.0f, -0.0f};
        TDepthConverter converter(target, 32, dither);
        const std::vector<int32_t> out = convertToIntegers(converter, in);
        const std::vector<int32_t> expected{high, low, high, low, high, low, int32_t(1ll << (bits - 2)), 0, 0};
        if (!dither) {
            QCOMPARE(out, expected);
        } else {
            // Dither moves the values that fit; the clipped ones stay at the edge.
            for (size_t i : {0, 2, 3, 4, 5})
                QCOMPARE(out[i], expected[i]);
        }
        QCOMPARE(converter.Clipped, 4);
        QCOMPARE(converter.NonFinite, 0);
    }

    // NaN and infinities: 0 in an integer target, counted; kept bit for bit in a float target
    // unless asked to write 0 there too.
    void nonFiniteSamples_data()
    {
        QTest::addColumn<TSampleDepth>("target");
        QTest::addColumn<bool>("zeroInFloat");
        QTest::newRow("16") << TSampleDepth::Int16 << false;
        QTest::newRow("24") << TSampleDepth::Int24 << false;
        QTest::newRow("32") << TSampleDepth::Int32 << false;
        QTest::newRow("f32 kept") << TSampleDepth::Float32 << false;
        QTest::newRow("f32 zeroed") << TSampleDepth::Float32 << true;
    }
    void nonFiniteSamples()
    {
        QFETCH(TSampleDepth, target);
        QFETCH(bool, zeroInFloat);
        const std::vector<float> in{0.25f, Nan, Inf, -Inf, -0.25f, -Nan};
        TDepthConverter converter(target, 32, true);
        converter.ZeroNonFinite = zeroInFloat;
        std::vector<uint8_t> out(in.size() * size_t(SampleDepth::Bytes(target)));
        converter.Convert(in.data(), in.size(), out.data());
        if (target == TSampleDepth::Float32 && !zeroInFloat) {
            QCOMPARE(std::memcmp(out.data(), in.data(), out.size()), 0);
            QCOMPARE(converter.NonFinite, 0);
            return;
        }
        QCOMPARE(converter.NonFinite, 4);
        QCOMPARE(converter.Clipped, 0);
        if (target == TSampleDepth::Float32) {
            std::vector<float> values(in.size());
            std::memcpy(values.data(), out.data(), out.size());
            QCOMPARE(values, (std::vector<float>{0.25f, 0.0f, 0.0f, 0.0f, -0.25f, 0.0f}));
            return;
        }
        const std::vector<int32_t> values = unpack(out, SampleDepth::Bytes(target));
        for (size_t i : {1, 2, 3, 5})
            QCOMPARE(values[i], 0);
        QVERIFY(values[0] > 0 && values[4] < 0);
    }

    // Float samples to a float target: unchanged, beyond +-1.0, -0 and subnormals included.
    void floatToFloatIsUnchanged()
    {
        const std::vector<float> in{0.0f, -0.0f, 1.0f, -1.0f, 3.75f, -1e-3f,
                                    std::numeric_limits<float>::denorm_min(), 0.1234567f};
        TDepthConverter converter(TSampleDepth::Float32, 32, true);
        std::vector<uint8_t> out(in.size() * 4);
        converter.Convert(in.data(), in.size(), out.data());
        QCOMPARE(std::memcmp(out.data(), in.data(), out.size()), 0);
    }
};

QTEST_GUILESS_MAIN(tst_DepthConverter)
#include "tst_DepthConverter.moc"
