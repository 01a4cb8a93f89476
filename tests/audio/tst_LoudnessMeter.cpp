// The loudness meter on the EBU test signals, synthesised here: 1 kHz stereo sines in level
// sequences (Tech 3341 cases 1-5, Tech 3342 ranges), the true-peak sines whose peaks fall between
// samples, silence and signals too short for a gating block.
#include "audio/LoudnessMeter.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <ebur128.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

namespace {

struct Segment {
    double Dbfs;     // peak level of the sine
    double Seconds;
};

constexpr uint32_t Rate = 48000;

// A stereo sine of Hz, both channels alike, through the levels of Segments in turn; Phase in
// radians at frame 0. Hz is a whole number.
LoudnessMeter::Job sineJob(std::vector<Segment> Segments, double Hz = 1000.0, double Phase = 0.0,
                           int Channels = 2)
{
    struct Piece {
        int64_t Stop;
        double Amplitude;
    };
    std::vector<Piece> pieces;
    int64_t frames = 0;
    for (const Segment &s : Segments) {
        frames += std::llround(s.Seconds * Rate);
        pieces.push_back({frames, s.Dbfs <= -200 ? 0.0 : std::pow(10.0, s.Dbfs / 20.0)});
    }
    // Whole-hertz sines repeat after Rate / gcd(Rate, Hz) frames: one period is computed.
    const int64_t period = Rate / std::gcd(int64_t(Rate), int64_t(Hz));
    std::vector<float> wave(size_t(period), 0.0f);
    for (int64_t k = 0; k < period; ++k)
        wave[size_t(k)] = float(std::sin(2.0 * std::numbers::pi * Hz * double(k) / Rate + Phase));
    LoudnessMeter::Job job;
    job.Channels = Channels;
    job.Rate = Rate;
    job.Frames = frames;
    job.Read = [pieces, wave, period, Channels](int64_t First, uint32_t Frames, float *Out) {
        size_t piece = 0;
        for (uint32_t i = 0; i < Frames; ++i) {
            const int64_t frame = First + i;
            while (pieces[piece].Stop <= frame)
                ++piece;
            const float value = float(pieces[piece].Amplitude) * wave[size_t(frame % period)];
            for (int c = 0; c < Channels; ++c)
                Out[size_t(i) * Channels + c] = value;
        }
    };
    return job;
}

double dB(double linear) { return 20.0 * std::log10(linear); }

// Channel c of each frame a sine of 200 + 100 c Hz at 0.3 / (1 + 0.2 c): every channel its own
// level, so a weight put on the wrong channel shows.
std::vector<float> layoutSignal(int Channels, int Frames)
{
    std::vector<float> out(size_t(Frames) * size_t(Channels));
    for (int f = 0; f < Frames; ++f)
        for (int c = 0; c < Channels; ++c)
            out[size_t(f) * size_t(Channels) + size_t(c)] = float(
                0.3 / (1.0 + 0.2 * c)
                * std::sin(2.0 * std::numbers::pi * (200.0 + 100.0 * c) * f / Rate));
    return out;
}

// The integrated loudness ffmpeg's ebur128 filter gives Samples in Layout (one decimal); NaN
// when it cannot be run or read.
double ffmpegIntegrated(const std::vector<float> &Samples, const QString &Layout)
{
    QTemporaryDir dir;
    QFile raw(dir.filePath("signal.raw"));
    if (!raw.open(QIODevice::WriteOnly)
        || raw.write(reinterpret_cast<const char *>(Samples.data()), qint64(Samples.size() * 4))
               != qint64(Samples.size() * 4))
        return std::nan("");
    raw.close();
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-nostats", "-hide_banner", "-f", "f32le", "-ar", QString::number(Rate),
                            "-ch_layout", Layout, "-i", raw.fileName(), "-af", "ebur128", "-f",
                            "null", "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
        return std::nan("");
    const QString err = QString::fromUtf8(ffmpeg.readAllStandardError());
    static const QRegularExpression summary(QStringLiteral("I:\\s+(-?[0-9.]+) LUFS\\s*$"),
                                            QRegularExpression::MultilineOption);
    QRegularExpressionMatch last;
    for (auto it = summary.globalMatch(err); it.hasNext();)
        last = it.next();
    return last.hasMatch() ? last.captured(1).toDouble() : std::nan("");
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Segment>)

class tst_LoudnessMeter : public QObject {
    Q_OBJECT
private slots:
    void integratedAndRangeOfTheTestSequences_data()
    {
        QTest::addColumn<std::vector<Segment>>("segments");
        QTest::addColumn<double>("integrated");
        QTest::addColumn<double>("range");  // nan: not checked
        const double any = std::nan("");
        QTest::newRow("-23 dBFS") << std::vector<Segment>{{-23, 20}} << -23.0 << any;
        QTest::newRow("-33 dBFS") << std::vector<Segment>{{-33, 20}} << -33.0 << any;
        QTest::newRow("case 3") << std::vector<Segment>{{-36, 10}, {-23, 60}, {-36, 10}} << -23.0
                                << any;
        QTest::newRow("case 4")
            << std::vector<Segment>{{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}
            << -23.0 << any;
        QTest::newRow("case 5") << std::vector<Segment>{{-26, 20}, {-20, 20.1}, {-26, 20}}
                                << -23.0 << any;
        // Loudness range: two levels 10, 5 and 20 LU apart.
        QTest::newRow("range 10") << std::vector<Segment>{{-20, 20}, {-30, 20}} << -22.6 << 10.0;
        QTest::newRow("range 5") << std::vector<Segment>{{-20, 20}, {-15, 20}} << -16.8 << 5.0;
        QTest::newRow("range 20") << std::vector<Segment>{{-40, 20}, {-20, 20}} << -20.0 << 20.0;
    }
    void integratedAndRangeOfTheTestSequences()
    {
        QFETCH(std::vector<Segment>, segments);
        QFETCH(double, integrated);
        QFETCH(double, range);
        const LoudnessFigures figures = LoudnessMeter::measure(sineJob(segments));
        QVERIFY(figures.Integrated);
        QVERIFY2(std::fabs(*figures.Integrated - integrated) <= 0.1,
                 qPrintable(QString::number(*figures.Integrated)));
        if (!std::isnan(range)) {
            QVERIFY(figures.Range);
            QVERIFY2(std::fabs(*figures.Range - range) <= 1.0,
                     qPrintable(QString::number(*figures.Range)));
        }
    }

    // Each layout's channels weighted as BS.1770 weights them (the LFE left out, surround,
    // side and back channels at 1.41): the figure ffmpeg's ebur128 filter gives for the same
    // samples in that layout.
    void layoutsWeightedAsFfmpegWeightsThem_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<QString>("layout");
        QTest::newRow("mono") << 1 << "mono";
        QTest::newRow("stereo") << 2 << "stereo";
        QTest::newRow("3.0") << 3 << "3.0";
        QTest::newRow("quad") << 4 << "quad";
        QTest::newRow("5.0") << 5 << "5.0";
        QTest::newRow("5.1") << 6 << "5.1";
        QTest::newRow("6.1") << 7 << "6.1";
        QTest::newRow("7.1") << 8 << "7.1";
    }
    void layoutsWeightedAsFfmpegWeightsThem()
    {
        QFETCH(int, channels);
        QFETCH(QString, layout);
        const std::vector<float> samples = layoutSignal(channels, 3 * int(Rate));
        const double expected = ffmpegIntegrated(samples, layout);
        QVERIFY2(!std::isnan(expected), "ffmpeg gave no integrated loudness");
        LoudnessMeter::Job job;
        job.Channels = channels;
        job.Rate = Rate;
        job.Frames = 3 * int64_t(Rate);
        job.Read = [&samples, channels](int64_t First, uint32_t Frames, float *Out) {
            std::copy_n(samples.begin() + First * channels, size_t(Frames) * size_t(channels), Out);
        };
        const LoudnessFigures figures = LoudnessMeter::measure(job);
        QVERIFY(figures.Integrated);
        QVERIFY2(std::fabs(*figures.Integrated - expected) <= 0.1,
                 qPrintable(QStringLiteral("%1 against ffmpeg's %2")
                                .arg(*figures.Integrated)
                                .arg(expected)));
    }

    void steadySineMaximaAndPeaks()
    {
        const LoudnessFigures figures = LoudnessMeter::measure(sineJob({{-23, 5}}));
        QVERIFY(figures.MaxMomentary && figures.MaxShortTerm);
        QVERIFY(std::fabs(*figures.MaxMomentary + 23.0) <= 0.1);
        QVERIFY(std::fabs(*figures.MaxShortTerm + 23.0) <= 0.1);
        QVERIFY(std::fabs(dB(figures.SamplePeak) + 23.0) <= 0.01);
        QVERIFY(std::fabs(dB(figures.TruePeak) + 23.0) <= 0.1);
        QCOMPARE(figures.Frames, int64_t(5 * Rate));
    }

    // A quarter of the rate at -6 dBFS (or +3) with its peaks at the given phase from the samples:
    // the samples read up to 3 dB low, the true peak must not.
    void truePeakBetweenSamples_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<double>("phaseDegrees");
        QTest::newRow("0 degrees") << -6.0 << 0.0;
        QTest::newRow("45 degrees") << -6.0 << 45.0;
        QTest::newRow("60 degrees") << -6.0 << 60.0;
        QTest::newRow("67.5 degrees") << -6.0 << 67.5;
        QTest::newRow("+3 dBTP at 45 degrees") << 3.0 << 45.0;
    }
    void truePeakBetweenSamples()
    {
        QFETCH(double, level);
        QFETCH(double, phaseDegrees);
        const double phase = phaseDegrees * std::numbers::pi / 180.0;
        const LoudnessFigures figures
            = LoudnessMeter::measure(sineJob({{level, 1}}, Rate / 4.0, phase));
        const double truePeak = dB(figures.TruePeak);
        QVERIFY2(truePeak >= level - 0.4 && truePeak <= level + 0.2,
                 qPrintable(QString::number(truePeak)));
    }

    void silenceAndShortSignalsHaveNoIntegratedLoudness_data()
    {
        QTest::addColumn<std::vector<Segment>>("segments");
        QTest::addColumn<bool>("hasPeak");
        QTest::newRow("silence") << std::vector<Segment>{{-300, 5}} << false;
        QTest::newRow("300 ms") << std::vector<Segment>{{-10, 0.3}} << true;
        QTest::newRow("one frame") << std::vector<Segment>{{-10, 1.0 / Rate}} << true;
    }
    void silenceAndShortSignalsHaveNoIntegratedLoudness()
    {
        QFETCH(std::vector<Segment>, segments);
        QFETCH(bool, hasPeak);
        const LoudnessFigures figures = LoudnessMeter::measure(sineJob(segments, 1000.0, 1.0));
        QVERIFY(!figures.Integrated);
        QVERIFY(!figures.Range);
        QVERIFY(!figures.MaxShortTerm);
        QCOMPARE(LoudnessFigures::decibels(figures.TruePeak).has_value(), hasPeak);
        QCOMPARE(LoudnessFigures::decibels(figures.SamplePeak).has_value(), hasPeak);
    }

    // One loud click in a quiet sine: the true peak is found at its frame, whichever part of the
    // time line it falls into.
    void truePeakPositionIsTheLoudestFrame_data()
    {
        QTest::addColumn<int64_t>("clickFrame");
        QTest::newRow("early") << int64_t(1000);
        QTest::newRow("mid block") << int64_t(1234567);
        QTest::newRow("last frame") << int64_t(3 * 1048576 - 1);
    }
    void truePeakPositionIsTheLoudestFrame()
    {
        QFETCH(int64_t, clickFrame);
        LoudnessMeter::Job job = sineJob({{-40, 3 * 1048576.0 / Rate}});
        const LoudnessMeter::FrameReader sine = job.Read;
        job.Read = [sine, clickFrame](int64_t First, uint32_t Frames, float *Out) {
            sine(First, Frames, Out);
            if (clickFrame >= First && clickFrame < First + Frames)
                Out[size_t(clickFrame - First) * 2 + 1] = 0.5f;
        };
        job.Threads = 2;
        const LoudnessFigures figures = LoudnessMeter::measure(job);
        QVERIFY(std::fabs(dB(figures.TruePeak) - dB(0.5)) < 0.5);
        QVERIFY2(std::llabs(figures.TruePeakFrame - clickFrame) <= 1,
                 qPrintable(QString::number(figures.TruePeakFrame)));
    }

    // Spread over threads (parts of the time line per channel) the figures are those of one pass,
    // to the bit.
    void threadsGiveTheFiguresOfOnePass()
    {
        LoudnessMeter::Job job = sineJob({{-30, 20}, {-12, 25}, {-24, 20}}, 1000.0, 0.3);
        job.Threads = 1;
        const LoudnessFigures one = LoudnessMeter::measure(job);
        job.Threads = 4;
        const LoudnessFigures four = LoudnessMeter::measure(job);
        QCOMPARE(four.Integrated, one.Integrated);
        QCOMPARE(four.Range, one.Range);
        QCOMPARE(four.MaxMomentary, one.MaxMomentary);
        QCOMPARE(four.MaxShortTerm, one.MaxShortTerm);
        QCOMPARE(four.TruePeak, one.TruePeak);
        QCOMPARE(four.TruePeakFrame, one.TruePeakFrame);
        QCOMPARE(four.SamplePeak, one.SamplePeak);
    }

    // Blocks too quiet to hold the true peak are not over-sampled, and the figures stay those of
    // over-sampling every block: among them a stretch whose samples are all below the loud
    // part's but whose peaks between the samples pass it (a sine at a quarter of the rate, its
    // samples at 45 degrees), found wherever the parts' borders fall.
    void skippedBlocksChangeNoFigure_data()
    {
        QTest::addColumn<unsigned>("threads");
        QTest::addColumn<uint32_t>("rate");
        QTest::newRow("one thread, 48 kHz") << 1u << 48000u;
        QTest::newRow("four threads, 48 kHz") << 4u << 48000u;
        QTest::newRow("two threads, 96 kHz") << 2u << 96000u;
        QTest::newRow("two threads, 192 kHz") << 2u << 192000u;
    }
    void skippedBlocksChangeNoFigure()
    {
        QFETCH(unsigned, threads);
        QFETCH(uint32_t, rate);
        const int64_t second = rate;
        LoudnessMeter::Job job;
        job.Channels = 2;
        job.Rate = rate;
        job.Frames = 90 * second;
        job.Threads = threads;
        // 0-30 s a 1 kHz sine at 0.5; 30-60 s quiet noise-like tones; 60-61 s the quarter-rate
        // sine of amplitude 0.6 (samples at 0.42); then quiet again. Channel 1 at half level.
        job.Read = [second](int64_t First, uint32_t Frames, float *Out) {
            for (uint32_t i = 0; i < Frames; ++i) {
                const int64_t f = First + i;
                double v;
                if (f < 30 * second)
                    v = 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * double(f) / double(second));
                else if (f >= 60 * second && f < 61 * second)
                    v = 0.6 * std::sin(std::numbers::pi / 2.0 * double(f) + std::numbers::pi / 4.0);
                else
                    v = 0.05 * std::sin(0.37 * double(f)) * std::sin(0.0001 * double(f));
                Out[2 * i] = float(v);
                Out[2 * i + 1] = float(v / 2.0);
            }
        };
        job.SkipQuietBlocks = false;
        const LoudnessFigures every = LoudnessMeter::measure(job);
        job.SkipQuietBlocks = true;
        const LoudnessFigures skipping = LoudnessMeter::measure(job);
        // libebur128 over-samples below 192 kHz only; above, the true peak is the sample peak.
        QVERIFY(std::fabs(every.TruePeak - (rate < 192000 ? 0.6 : 0.5)) < 0.01);
        QCOMPARE(skipping.TruePeak, every.TruePeak);
        QCOMPARE(skipping.TruePeakFrame, every.TruePeakFrame);
        QCOMPARE(skipping.SamplePeak, every.SamplePeak);
        QCOMPARE(skipping.Integrated, every.Integrated);
    }

    // The momentary and short-term maxima, taken from the 100 ms steps' energies, are those
    // libebur128 gives for its own windows after each step, to well within a rounding.
    void windowMaximaAreTheLibrarys()
    {
        const LoudnessMeter::Job job = sineJob({{-30, 5}, {-12, 3.05}, {-45, 4}, {-20, 6}}, 997.0, 0.7);
        const LoudnessFigures figures = LoudnessMeter::measure(job);
        ebur128_state *state = ebur128_init(2, Rate, EBUR128_MODE_I | EBUR128_MODE_S);
        QVERIFY(state);
        const uint32_t step = Rate / 10;
        std::vector<float> buffer(size_t(step) * 2);
        double momentary = -HUGE_VAL, shortTerm = -HUGE_VAL;
        for (int64_t first = 0, steps = 1; first + step <= job.Frames; first += step, ++steps) {
            job.Read(first, step, buffer.data());
            ebur128_add_frames_float(state, buffer.data(), step);
            double value = 0.0;
            if (steps >= 4 && ebur128_loudness_momentary(state, &value) == EBUR128_SUCCESS)
                momentary = std::max(momentary, value);
            if (steps >= 30 && ebur128_loudness_shortterm(state, &value) == EBUR128_SUCCESS)
                shortTerm = std::max(shortTerm, value);
        }
        ebur128_destroy(&state);
        QVERIFY(figures.MaxMomentary && figures.MaxShortTerm);
        QVERIFY2(std::fabs(*figures.MaxMomentary - momentary) < 1e-9,
                 qPrintable(QString::number(*figures.MaxMomentary - momentary)));
        QVERIFY2(std::fabs(*figures.MaxShortTerm - shortTerm) < 1e-9,
                 qPrintable(QString::number(*figures.MaxShortTerm - shortTerm)));
    }

    void cancelStopsEveryThread()
    {
        LoudnessMeter::Job job = sineJob({{-20, 60}});
        std::atomic<int> reads{0};
        const LoudnessMeter::FrameReader sine = job.Read;
        job.Read = [&](int64_t First, uint32_t Frames, float *Out) {
            ++reads;
            sine(First, Frames, Out);
        };
        job.Cancelled = [&] { return reads.load() > 20; };
        job.Threads = 3;
        const LoudnessFigures figures = LoudnessMeter::measure(job);
        QVERIFY(!figures.Integrated);
        QVERIFY(reads.load() < 40);
    }
};


QTEST_GUILESS_MAIN(tst_LoudnessMeter)
#include "tst_LoudnessMeter.moc"
