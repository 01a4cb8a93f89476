// Block conversions of decoded samples give exactly the per-sample conversion, whatever path
// (vector or plain) the CPU takes.
#include "core/SampleConvert.h"

#include <QTest>

#include <cmath>
#include <limits>
#include <vector>

class tst_SampleConvert : public QObject {
    Q_OBJECT
private slots:
    // The block conversions from float against their single-value rule: into a 16-bit store
    // from a decoder (v × 32767) and onto the 16-bit scale of the store kinds (v × 32768).
    void floatsAsEachSample_data()
    {
        QTest::addColumn<bool>("nearest");
        QTest::addColumn<float>("scale");
        QTest::newRow("decoded floats") << false << 32767.0f;
        QTest::newRow("16-bit scale") << true << 32768.0f;
    }
    void floatsAsEachSample()
    {
        QFETCH(bool, nearest);
        QFETCH(float, scale);
        const auto one = [nearest](float v) {
            return nearest ? SampleConvert::nearest16(v) : SampleConvert::fromFloat(v);
        };
        // Every 16-bit step and its float neighbours, the clip points and beyond, halves
        // (ties to even), zeros of both signs, infinities and NaN; an odd count for the tail.
        std::vector<float> in;
        for (int v = -32769; v <= 32768; ++v) {
            const float x = float(v) / scale;
            in.insert(in.end(), {x, std::nextafter(x, 2.0f), std::nextafter(x, -2.0f)});
            in.push_back((float(v) + 0.5f) / scale);
        }
        in.insert(in.end(), {0.0f, -0.0f, 1.0f, -1.0f, 1.5f, -1.5f, 1e30f, -1e30f, 1e-40f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(), 0.25f});
        std::vector<int16_t> out(in.size());
        if (nearest)
            SampleConvert::nearest16(in.data(), out.data(), in.size());
        else
            SampleConvert::fromFloats(in.data(), out.data(), in.size());
        for (size_t i = 0; i < in.size(); ++i)
            if (out[i] != one(in[i]))
                QFAIL(qPrintable(QStringLiteral("value %1 (#%2): %3, expected %4")
                                     .arg(double(in[i]), 0, 'g', 9).arg(i).arg(out[i])
                                     .arg(one(in[i]))));
        QCOMPARE(one(1.0f), int16_t(32767));
        QCOMPARE(one(-1.5f), int16_t(-32768));
        if (nearest)
            QCOMPARE(one(std::numeric_limits<float>::quiet_NaN()), int16_t(0));
    }

    void planarChannelsInterleave_data()
    {
        QTest::addColumn<int>("channels");
        QTest::newRow("mono") << 1;
        QTest::newRow("stereo") << 2;
        QTest::newRow("six") << 6;
    }
    void planarChannelsInterleave()
    {
        QFETCH(int, channels);
        const size_t frames = 3000;  // more than one block of the interleaving
        std::vector<std::vector<float>> planes(size_t(channels), std::vector<float>(frames, 0.0f));
        std::vector<const float *> pointers;
        for (int c = 0; c < channels; ++c) {
            for (size_t f = 0; f < frames; ++f)
                planes[size_t(c)][f] = float(std::sin(0.001 * double(f) * (c + 1)));
            pointers.push_back(planes[size_t(c)].data());
        }
        std::vector<int16_t> out(frames * size_t(channels));
        SampleConvert::fromPlanarFloats(pointers.data(), channels, frames, out.data());
        for (size_t f = 0; f < frames; ++f)
            for (int c = 0; c < channels; ++c)
                QCOMPARE(out[f * size_t(channels) + size_t(c)],
                         SampleConvert::fromFloat(planes[size_t(c)][f]));
    }
};

QTEST_GUILESS_MAIN(tst_SampleConvert)
#include "tst_SampleConvert.moc"
