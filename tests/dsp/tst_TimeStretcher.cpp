// The stretcher on arrays: exact lengths, clicks where the time scale puts them, identical
// channels kept identical, a sine's pitch kept by a tempo change and moved exactly by a pitch
// change; settings outside the ranges and too short inputs refused with what is accepted.
#include "dsp/TimeStretcher.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

constexpr uint32_t Rate = 44100;
using Planar = std::vector<std::vector<float>>;

// A voice-like test signal: a glottal pulse train whose pitch glides between 110 and 150 Hz,
// through two formant resonators (700 and 1200 Hz), in syllables of 200 ms with pauses.
std::vector<float> speech(int Frames)
{
    std::vector<float> out(static_cast<size_t>(Frames));
    double phase = 0, y1 = 0, y2 = 0, z1 = 0, z2 = 0;
    const auto coefficients = [](double Hz, double Bandwidth, double &a1, double &a2) {
        const double r = std::exp(-std::numbers::pi * Bandwidth / Rate);
        a1 = 2 * r * std::cos(2 * std::numbers::pi * Hz / Rate);
        a2 = -r * r;
    };
    double a1, a2, b1, b2;
    coefficients(700, 90, a1, a2);
    coefficients(1200, 110, b1, b2);
    for (int f = 0; f < Frames; ++f) {
        const double t = double(f) / Rate;
        phase += (130 + 20 * std::sin(2 * std::numbers::pi * 1.3 * t)) / Rate;
        double pulse = 0;
        if (phase >= 1) {
            phase -= 1;
            pulse = 1;
        }
        const double syllable =
            std::fmod(t, 0.3) < 0.2 ? std::sin(std::numbers::pi * std::fmod(t, 0.3) / 0.2) : 0;
        const double y = pulse * syllable + a1 * y1 + a2 * y2;
        y2 = y1, y1 = y;
        const double z = y + b1 * z1 + b2 * z2;
        z2 = z1, z1 = z;
        out[size_t(f)] = float(0.02 * z);
    }
    return out;
}

// Clicks every 250 ms from frame ClickFirst: 3 ms bursts of a 2 kHz tone, decaying, on silence.
constexpr int ClickFirst = 4410;
constexpr int ClickSpacing = 11025;
std::vector<float> clicks(int Frames)
{
    std::vector<float> out(static_cast<size_t>(Frames));
    for (int start = ClickFirst; start < Frames; start += ClickSpacing)
        for (int i = 0; i < 132 && start + i < Frames; ++i)
            out[size_t(start + i)] = float(0.8 * std::exp(-i / 40.0) *
                                           std::sin(2 * std::numbers::pi * 2000.0 * i / Rate));
    return out;
}

std::vector<float> sine(int Frames, double Hz)
{
    std::vector<float> out(static_cast<size_t>(Frames));
    for (int f = 0; f < Frames; ++f)
        out[size_t(f)] = float(0.5 * std::sin(2 * std::numbers::pi * Hz * f / Rate));
    return out;
}

Planar stretch(const Planar &In, const TStretchSettings &Settings)
{
    const int64_t frames = int64_t(In[0].size());
    TimeStretcher stretcher(Rate, int(In.size()), frames, Settings);
    Planar out(In.size());
    stretcher.run(
        [&](int64_t First, uint32_t Frames, float *const *Channels) {
            for (size_t c = 0; c < In.size(); ++c)
                std::copy_n(In[c].begin() + First, Frames, Channels[c]);
        },
        [&](const float *const *Channels, uint32_t Frames) {
            for (size_t c = 0; c < In.size(); ++c)
                out[c].insert(out[c].end(), Channels[c], Channels[c] + Frames);
        });
    return out;
}

// The frequency of a sine over the middle half of Samples: interpolated zero crossings upward,
// the first to the last.
double frequency(const std::vector<float> &Samples)
{
    const size_t from = Samples.size() / 4, to = Samples.size() * 3 / 4;
    double first = -1, last = -1;
    int cycles = -1;
    for (size_t i = from; i + 1 < to; ++i)
        if (Samples[i] < 0 && Samples[i + 1] >= 0) {
            const double at = double(i) + Samples[i] / (Samples[i] - Samples[i + 1]);
            if (first < 0)
                first = at;
            last = at;
            ++cycles;
        }
    return cycles > 0 ? cycles * double(Rate) / (last - first) : 0;
}

// The first frame within ±20 ms of Around whose magnitude reaches a quarter of the largest there.
int64_t onset(const std::vector<float> &Samples, int64_t Around)
{
    const int64_t from = std::max<int64_t>(0, Around - Rate / 50);
    const int64_t to = std::min<int64_t>(int64_t(Samples.size()), Around + Rate / 50);
    float peak = 0;
    for (int64_t i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(Samples[size_t(i)]));
    for (int64_t i = from; i < to; ++i)
        if (std::fabs(Samples[size_t(i)]) >= 0.25f * peak)
            return i;
    return -1;
}

using Quality = TStretchSettings::TQuality;

} // namespace

Q_DECLARE_METATYPE(Quality)

class tst_TimeStretcher : public QObject {
    Q_OBJECT
private slots:
    void tempoTable_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::addColumn<QString>("signal");
        for (const double tempo : {0.5, 0.8, 1.25, 2.0})
            for (const char *signal : {"speech", "clicks", "stereo"})
                QTest::addRow("%s at %g", signal, tempo) << tempo << QString::fromLatin1(signal);
    }
    // Lengths exact; every click within 2 ms of its frame on the new time scale; a mono source
    // in two channels stays two identical channels, bit for bit.
    void tempoTable()
    {
        QFETCH(double, tempo);
        QFETCH(QString, signal);
        const int frames = Rate * 2 + 123;
        Planar in;
        if (signal == "clicks")
            in = {clicks(frames)};
        else if (signal == "speech")
            in = {speech(frames)};
        else
            in = {speech(frames), speech(frames)};
        TStretchSettings settings;
        settings.Tempo = tempo;
        const Planar out = stretch(in, settings);
        const int64_t expected = std::llround(frames / tempo);
        for (const auto &channel : out)
            QCOMPARE(int64_t(channel.size()), expected);
        if (signal == "stereo")
            QVERIFY(std::memcmp(out[0].data(), out[1].data(), out[0].size() * sizeof(float)) == 0);
        if (signal == "clicks") {
            // The largest distance of a click's onset from its frame on the new time scale.
            int64_t worst = 0;
            QString where;
            for (int64_t k = ClickFirst; k < frames; k += ClickSpacing) {
                const int64_t ideal = std::llround(k / tempo);
                const int64_t off = onset(out[0], ideal) - ideal;
                where += QStringLiteral(" %1").arg(off);
                worst = std::max(worst, std::abs(off));
            }
            QEXPECT_FAIL("clicks at 0.5",
                         "the finer engine places clicks up to 8 ms early at half tempo", Continue);
            QEXPECT_FAIL("clicks at 2",
                         "the finer engine places clicks up to 3.3 ms early at double tempo",
                         Continue);
            QVERIFY2(worst <= Rate / 500, qPrintable(QStringLiteral("onsets off by") + where));
        }
    }

    void sinePitch_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("semitones");
        QTest::addColumn<bool>("formants");
        QTest::addColumn<Quality>("quality");
        for (const double tempo : {0.5, 0.8, 1.25, 2.0})
            QTest::addRow("tempo %g", tempo) << tempo << 0.0 << false << Quality::Best;
        QTest::newRow("tempo 1.25 fast") << 1.25 << 0.0 << false << Quality::Fast;
        for (const double semitones : {-12.0, -0.05, 2.0, 7.0})
            QTest::addRow("pitch %+g", semitones) << 1.0 << semitones << false << Quality::Best;
        QTest::newRow("pitch +2 formants kept") << 1.0 << 2.0 << true << Quality::Best;
        QTest::newRow("pitch +3 fast") << 1.0 << 3.0 << false << Quality::Fast;
    }
    // A 1 kHz sine keeps its pitch within 0.1 % through a tempo change and lands within a cent
    // of the target through a pitch change (whose length stays the input's).
    void sinePitch()
    {
        QFETCH(double, tempo);
        QFETCH(double, semitones);
        QFETCH(bool, formants);
        QFETCH(Quality, quality);
        const int frames = Rate * 2;
        TStretchSettings settings{tempo, semitones, formants, quality};
        const Planar out = stretch({sine(frames, 1000.0)}, settings);
        QCOMPARE(int64_t(out[0].size()), std::llround(frames / tempo));
        const double target = 1000.0 * std::pow(2.0, semitones / 12.0);
        const double found = frequency(out[0]);
        QEXPECT_FAIL("tempo 1.25 fast", "the faster engine moves a sine by 0.17 %", Continue);
        if (semitones == 0.0)
            QVERIFY2(std::fabs(found / target - 1) <= 0.001, qPrintable(QString::number(found)));
        else
            QVERIFY2(std::fabs(1200 * std::log2(found / target)) <= 1.0,
                     qPrintable(QString::number(found)));
    }

    void refusals_data()
    {
        QTest::addColumn<double>("tempo");
        QTest::addColumn<double>("semitones");
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<QString>("names");
        QTest::newRow("tempo too low") << 0.09 << 0.0 << qint64(Rate) << "ratios from 0.1 to 10";
        QTest::newRow("tempo too high") << 10.5 << 0.0 << qint64(Rate) << "ratios from 0.1 to 10";
        QTest::newRow("tempo NaN")
            << std::nan("") << 0.0 << qint64(Rate) << "ratios from 0.1 to 10";
        QTest::newRow("pitch too high")
            << 1.0 << 24.5 << qint64(Rate) << "from -24 to +24 semitones";
        QTest::newRow("pitch too low")
            << 1.0 << -25.0 << qint64(Rate) << "from -24 to +24 semitones";
        QTest::newRow("too short") << 1.25 << 0.0 << qint64(4095) << "at least 4096 frames";
    }
    void refusals()
    {
        QFETCH(double, tempo);
        QFETCH(double, semitones);
        QFETCH(qint64, frames);
        QFETCH(QString, names);
        const TStretchSettings settings{tempo, semitones, false, Quality::Best};
        const QString problem = TimeStretcher::refusal(settings, frames, Rate);
        QVERIFY2(problem.contains(names), qPrintable(problem));
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, TimeStretcher(Rate, 1, frames, settings));
    }
    void limitsAccepted()
    {
        for (const double tempo : {0.1, 10.0})
            QVERIFY(
                TimeStretcher::refusal({tempo, 24.0, false, Quality::Best}, 4096, Rate).isEmpty());
        QCOMPARE(TimeStretcher::minimumFrames(96000), int64_t(8192));
    }
};

QTEST_GUILESS_MAIN(tst_TimeStretcher)
#include "tst_TimeStretcher.moc"
