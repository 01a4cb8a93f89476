// Changing the sample rate keeps the length × ratio and a sine's frequency and level; changing
// the channels mixes as defined; both are one undo step that brings the old format back, and
// what cannot be done is refused before the history changes.
#include "document/ConversionOperations.h"
#include "EditFixture.h"

#include <QTest>

#include <cmath>
#include <memory>
#include <numbers>

Q_DECLARE_METATYPE(std::vector<int16_t>)
Q_DECLARE_METATYPE(std::vector<float>)

namespace {

std::vector<int16_t> sine(int Rate, int Frames, int Channels, double Hz, double Amplitude)
{
    std::vector<int16_t> out(size_t(Frames) * Channels);
    for (int f = 0; f < Frames; ++f)
        for (int c = 0; c < Channels; ++c)
            out[size_t(f) * Channels + c] = int16_t(
                std::lround(Amplitude * 32768.0 * std::sin(2 * std::numbers::pi * Hz * f / Rate)));
    return out;
}

// Amplitude (full scale 1) of the Hz sine in channel 0 over frames [First, Stop), by least
// squares against sine and cosine of exactly that frequency: a shifted frequency loses level
// fast over a long stretch. Residual: RMS of what the fit leaves, relative to the amplitude.
struct Fit {
    double Amplitude = 0;
    double Residual = 0;
};
Fit fitSine(const std::vector<int16_t> &Samples, int Channels, int Rate, double Hz, int First, int Stop)
{
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (int f = First; f < Stop; ++f) {
        const double w = 2 * std::numbers::pi * Hz * f / Rate;
        const double s = std::sin(w), c = std::cos(w), y = Samples[size_t(f) * Channels] / 32768.0;
        ss += s * s, cc += c * c, sc += s * c, ys += y * s, yc += y * c;
    }
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    double residual = 0;
    for (int f = First; f < Stop; ++f) {
        const double w = 2 * std::numbers::pi * Hz * f / Rate;
        const double e = Samples[size_t(f) * Channels] / 32768.0 - a * std::sin(w) - b * std::cos(w);
        residual += e * e;
    }
    const double amplitude = std::hypot(a, b);
    return {amplitude, std::sqrt(residual / (Stop - First)) / amplitude};
}

} // namespace

class tst_ConversionOperations : public QObject {
    Q_OBJECT
private slots:
    void resampleKeepsLengthFrequencyAndLevel_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("channels");
        QTest::newRow("44.1 to 48 kHz") << 44100 << 48000 << 2;
        QTest::newRow("48 to 44.1 kHz") << 48000 << 44100 << 1;
        QTest::newRow("8 to 96 kHz") << 8000 << 96000 << 2;
        QTest::newRow("96 to 22.05 kHz") << 96000 << 22050 << 1;
    }
    void resampleKeepsLengthFrequencyAndLevel()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, channels);
        const int frames = from * 3 / 4 + 7;
        EditFixture f(channels, sine(from, frames, channels, 1000.0, 0.5), from);
        QVERIFY(f.run([&](Twavefile &Doc) { Doc.Resample(uint32_t(to)); }));
        QCOMPARE(f.Doc.SampleRate, uint32_t(to));
        QCOMPARE(f.Doc.Channels, uint16_t(channels));
        const double expected = double(frames) * to / from;
        QVERIFY2(std::fabs(double(f.Doc.Samples) - expected) <= 1.0, qPrintable(QString::number(f.Doc.Samples)));
        const std::vector<int16_t> out = f.samples();
        QCOMPARE(out.size(), size_t(f.Doc.Samples) * channels);
        // Away from the edges, where the filter meets the silence outside.
        const Fit fit = fitSine(out, channels, to, 1000.0, to / 10, int(f.Doc.Samples) - to / 10);
        QVERIFY2(std::fabs(20 * std::log10(fit.Amplitude / 0.5)) <= 0.01, qPrintable(QString::number(fit.Amplitude)));
        // What is left is the 16-bit rounding (about -98 dB of a full-scale sine).
        QVERIFY2(20 * std::log10(fit.Residual) < -85, qPrintable(QString::number(20 * std::log10(fit.Residual))));
        QVERIFY(f.indexMatchesRebuild());
        QVERIFY(f.run([](Twavefile &Doc) { Doc.Undo(); }));
        QCOMPARE(f.Doc.SampleRate, uint32_t(from));
        QCOMPARE(f.Doc.Samples, uint32_t(frames));
    }

    void resampleOfAFewFrames_data()
    {
        QTest::addColumn<int>("frames");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void resampleOfAFewFrames()
    {
        QFETCH(int, frames);
        EditFixture f(2, std::vector<int16_t>(size_t(frames) * 2, 1000), 8000);
        QVERIFY(f.run([](Twavefile &Doc) { Doc.Resample(48000); }));
        QCOMPARE(f.Doc.Samples, uint32_t(frames * 6));
        QCOMPARE(f.samples().size(), size_t(frames) * 12);
    }

    void ratesOutsideTheRangeAreRefusedBeforeAnythingIsWritten_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("999 Hz") << 999;
        QTest::newRow("0 Hz") << 0;
        QTest::newRow("768001 Hz") << 768001;
    }
    void ratesOutsideTheRangeAreRefusedBeforeAnythingIsWritten()
    {
        QFETCH(int, rate);
        EditFixture f(1, sine(8000, 800, 1, 440, 0.25), 8000);
        const QStringList files = f.files();
        QVERIFY(!f.run([&](Twavefile &Doc) { Doc.Resample(uint32_t(rate)); }));
        QVERIFY2(f.Doc.ErrorText.contains("1000 to 768000 Hz"), qPrintable(f.Doc.ErrorText));
        QVERIFY(!f.Doc.CanUndo());
        QCOMPARE(f.Doc.SampleRate, 8000u);
        QCOMPARE(f.files(), files);
    }

    void channelsMixAsDefined_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<std::vector<int16_t>>("in");
        QTest::addColumn<std::vector<int16_t>>("out");
        // Means rounded to the nearest, ties to even; clipped where the sum passes full scale.
        QTest::newRow("stereo to mono") << 2 << 1
                                        << std::vector<int16_t>{100, 200, -3, 0, 1, 2, 32767, 32767, -32768, -32767}
                                        << std::vector<int16_t>{150, -2, 2, 32767, -32768};
        QTest::newRow("mono to stereo") << 1 << 2 << std::vector<int16_t>{5, -32768, 32767}
                                        << std::vector<int16_t>{5, 5, -32768, -32768, 32767, 32767};
        QTest::newRow("three to mono") << 3 << 1 << std::vector<int16_t>{3, 6, 9, -1, -1, -2}
                                       << std::vector<int16_t>{6, -1};
        // L R C LFE Ls Rs: L + 0.7071 (C + Ls), R + 0.7071 (C + Rs); LFE left out.
        QTest::newRow("5.1 to stereo") << 6 << 2
                                       << std::vector<int16_t>{1000, 2000, 10000, 30000, 4000, -4000,
                                                               30000, 0, 10000, 0, 10000, 0}
                                       << std::vector<int16_t>{10899, 6243, 32767, 7071};
    }
    void channelsMixAsDefined()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(std::vector<int16_t>, in);
        QFETCH(std::vector<int16_t>, out);
        EditFixture f(from, in, 44100);
        QVERIFY(f.run([&](Twavefile &Doc) { Doc.ChangeChannels(to); }));
        QCOMPARE(f.Doc.Channels, uint16_t(to));
        QCOMPARE(f.Doc.Header.nBlockAlign, uint16_t(to * 2));
        QCOMPARE(f.samples(), out);
        QVERIFY(f.indexMatchesRebuild());
        QVERIFY(f.run([](Twavefile &Doc) { Doc.Undo(); }));
        QCOMPARE(f.Doc.Channels, uint16_t(from));
        QCOMPARE(f.samples(), in);
    }

    // 5.1 to stereo passes full scale where the channels add up: a 16-bit document clips there
    // and says how many samples it clipped, offering the normalized down-mix, which scales the
    // mix by 1 / (1 + 2 × 0.7071) and never clips; a float document keeps the values.
    void downMixThatClipsIsSaid_data()
    {
        QTest::addColumn<bool>("floats");
        QTest::addColumn<bool>("normalized");
        QTest::addColumn<std::vector<float>>("left");  // channel 0 of the two frames mixed
        QTest::addColumn<QString>("note");
        const float full = float((30000 + 2 * 0.70710678 * 30000) / 32768.0);
        QTest::newRow("16-bit") << false << false
                                << std::vector<float>{32767 / 32768.0f, 32767 / 32768.0f}
                                << "The down-mix clipped 2 samples. Undo it and choose the "
                                   "normalized down-mix to keep every peak.";
        QTest::newRow("16-bit, normalized")
            << false << true << std::vector<float>{30000 / 32768.0f, 30000 / 32768.0f} << "";
        QTest::newRow("float") << true << false << std::vector<float>{full, full} << "";
    }
    void downMixThatClipsIsSaid()
    {
        QFETCH(bool, floats);
        QFETCH(bool, normalized);
        QFETCH(std::vector<float>, left);
        QFETCH(QString, note);
        // L, C and Ls at 30,000 / 32,768: the left mix is 2.2 times full scale.
        const std::vector<int16_t> in{30000, 0, 30000, 0, 30000, 0, 30000, 0, 30000, 0, 30000, 0};
        std::vector<float> inFloats;
        for (const int16_t v : in)
            inFloats.push_back(float(v) / 32768.0f);
        std::unique_ptr<EditFixture> f = floats ? std::make_unique<EditFixture>(6, inFloats, 44100)
                                                : std::make_unique<EditFixture>(6, in, 44100);
        QVERIFY(f->run([&](Twavefile &Doc) { Doc.ChangeChannels(2, normalized); }));
        QCOMPARE(f->Doc.Note, note);
        std::vector<float> mixed;
        if (floats)
            mixed = f->floatSamples();
        else
            for (const int16_t v : f->samples())
                mixed.push_back(float(v) / 32768.0f);
        QCOMPARE(mixed.size(), size_t(4));
        for (size_t i = 0; i < left.size(); ++i)
            QVERIFY2(std::fabs(mixed[2 * i] - left[i]) <= 1.0f / 32768.0f,
                     qPrintable(QString::number(mixed[2 * i])));
    }

    void channelChangesNotOfferedAreRefused_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("mono to 5.1") << 1 << 6;
        QTest::newRow("three to stereo") << 3 << 2;
        QTest::newRow("stereo to zero") << 2 << 0;
    }
    void channelChangesNotOfferedAreRefused()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        EditFixture f(from, std::vector<int16_t>(size_t(from) * 10, 7), 44100);
        QVERIFY(!f.run([&](Twavefile &Doc) { Doc.ChangeChannels(to); }));
        QVERIFY2(f.Doc.ErrorText.contains("5.1 stereo"), qPrintable(f.Doc.ErrorText));
        QVERIFY(!f.Doc.CanUndo());
        QCOMPARE(f.Doc.Channels, uint16_t(from));
    }
};

QTEST_GUILESS_MAIN(tst_ConversionOperations)
#include "tst_ConversionOperations.moc"
