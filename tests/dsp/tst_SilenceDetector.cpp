// The silence detector on synthesised stretches: edges exact to the frame, the minimum silence,
// a short sound inside a pause, quiet on one channel only, zero crossings of a low tone, blocks of
// any size; and the settings it refuses.
#include "dsp/SilenceDetector.h"

#include <QTest>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// A low rate keeps the frame counts small: one second is 8000 frames.
constexpr unsigned Rate = 8000;

// A stretch of a stereo square wave: seconds, and each channel's magnitude.
struct Stretch {
    double Seconds;
    float Left;
    float Right;
};

// The sign flips every 20 frames, so each channel is a 200 Hz square wave whose absolute value
// never leaves its magnitude; a magnitude of 0 is digital silence.
std::vector<float> stretches(const QList<Stretch> &Parts)
{
    std::vector<float> out;
    for (const Stretch &part : Parts) {
        // Rounding to the nearest frame turns 0.99 s into 7920 frames, the same way f does, so the
        // expected edges match exactly.
        const auto frames = int64_t(std::llround(part.Seconds * Rate));
        for (int64_t i = 0; i < frames; ++i) {
            const float sign = (i / 20) % 2 ? -1.0f : 1.0f;
            out.push_back(sign * part.Left);
            out.push_back(sign * part.Right);
        }
    }
    return out;
}

// Runs the default detector over Frames in pieces of Block frames, with the last piece shorter,
// and returns what Finish reports.
std::vector<TSilence> detect(const std::vector<float> &Frames, int Channels, int64_t Block)
{
    TSilenceSettings settings;  // -40 dBFS, 1 s, 0.1 s
    TSilenceDetector detector(settings, TSilenceDetector::LevelOf(settings.ThresholdDb), Channels,
                              Rate);
    const auto frames = int64_t(Frames.size()) / Channels;
    for (int64_t first = 0; first < frames; first += Block)
        detector.Add(Frames.data() + first * Channels, std::min(Block, frames - first));
    return detector.Finish();
}

int64_t f(double Seconds)
{
    return std::llround(Seconds * Rate);
}

} // namespace

Q_DECLARE_METATYPE(QList<Stretch>)
Q_DECLARE_METATYPE(std::vector<TSilence>)

class tst_SilenceDetector : public QObject {
    Q_OBJECT
private slots:
    void findsTheSilences_data()
    {
        QTest::addColumn<QList<Stretch>>("parts");
        QTest::addColumn<std::vector<TSilence>>("expected");
        const float loud = 0.5f;
        const float quiet = 0.005f;  // -46 dBFS: under the threshold
        // The 0.99 s gap is under the 1 s minimum and is not reported; the 1.0 s quiet stretch at
        // 0.005 (about -46 dBFS) starts at 0.5 + 0.99 + 0.5 = 1.99 s.
        QTest::newRow("just under and at the minimum")
            << QList<Stretch>{{0.5, loud, loud}, {0.99, 0, 0}, {0.5, loud, loud},
                              {1.0, quiet, quiet}, {0.5, loud, loud}}
            << std::vector<TSilence>{{f(1.99), f(2.99)}};
        QTest::newRow("leading and trailing")
            << QList<Stretch>{{1.2, 0, 0}, {0.5, loud, loud}, {1.5, 0, 0}}
            << std::vector<TSilence>{{0, f(1.2)}, {f(1.7), f(3.2)}};
        // The 0.05 s burst is under the 0.1 s minimum sound, so 0.6 + 0.05 + 0.6 = 1.25 s form one
        // silence from 0.5 s to 1.75 s.
        QTest::newRow("a breath inside a pause does not split it")
            << QList<Stretch>{{0.5, loud, loud}, {0.6, 0, 0}, {0.05, loud, loud}, {0.6, 0, 0},
                              {0.5, loud, loud}}
            << std::vector<TSilence>{{f(0.5), f(1.75)}};
        // The silence starts at 0.6 s, after the short burst, so the 0.05 s gap before that burst
        // is not counted as part of it.
        QTest::newRow("a short sound beside a short gap is sound")
            << QList<Stretch>{{0.5, loud, loud}, {0.05, 0, 0}, {0.05, loud, loud}, {1.2, 0, 0},
                              {0.5, loud, loud}}
            << std::vector<TSilence>{{f(0.6), f(1.8)}};
        // While only the right channel is loud (0.5 s to 2.0 s) there is no silence; it begins
        // only when both channels fall quiet.
        QTest::newRow("one loud channel is sound")
            << QList<Stretch>{{0.5, loud, loud}, {1.5, 0, loud}, {1.5, 0, 0}}
            << std::vector<TSilence>{{f(2.0), f(3.5)}};
        QTest::newRow("no silence") << QList<Stretch>{{2.0, loud, quiet}}
                                    << std::vector<TSilence>{};
        QTest::newRow("all silence") << QList<Stretch>{{2.0, quiet, 0}}
                                     << std::vector<TSilence>{{0, f(2.0)}};
    }

    void findsTheSilences()
    {
        QFETCH(QList<Stretch>, parts);
        QFETCH(std::vector<TSilence>, expected);
        const std::vector<float> frames = stretches(parts);
        // Whatever the blocks, the same silences.
        for (const int64_t block : {int64_t(1) << 20, int64_t(777), int64_t(1)})
            QCOMPARE(detect(frames, 2, block), expected);
    }

    void zeroCrossingsOfALowToneAreNoSilence()
    {
        // 30 Hz: each half wave holds about a hole's worth of frames near zero at most.
        std::vector<float> tone(size_t(3 * Rate));
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(2 * std::numbers::pi * 30.0 * double(i) / Rate));
        // The tone is mono, fed in 1000-frame blocks.
        QVERIFY(detect(tone, 1, 1000).empty());
    }

    void refusesSettingsOutOfRange_data()
    {
        QTest::addColumn<double>("threshold");
        QTest::addColumn<double>("silence");
        QTest::addColumn<double>("sound");
        QTest::addColumn<QString>("problem");
        // Except for the usable row, only a keyword is checked, so the exact wording of each
        // message can change.
        QTest::newRow("usable") << -40.0 << 1.0 << 0.1 << QString();
        QTest::newRow("threshold above 0") << 3.0 << 1.0 << 0.1 << "threshold";
        // A NaN threshold must also be refused, not just one above 0.
        QTest::newRow("threshold nan") << qQNaN() << 1.0 << 0.1 << "threshold";
        QTest::newRow("no minimum silence") << -40.0 << 0.0 << 0.1 << "minimum silence";
        QTest::newRow("negative sound") << -40.0 << 1.0 << -0.1 << "minimum sound";
    }

    void refusesSettingsOutOfRange()
    {
        QFETCH(double, threshold);
        QFETCH(double, silence);
        QFETCH(double, sound);
        QFETCH(QString, problem);
        TSilenceSettings settings;
        settings.ThresholdDb = threshold;
        settings.MinSilenceSeconds = silence;
        settings.MinSoundSeconds = sound;
        // Usable settings must give an empty string exactly.
        if (problem.isEmpty())
            QCOMPARE(settings.problem(), QString());
        else
            QVERIFY2(settings.problem().contains(problem), qPrintable(settings.problem()));
    }
};

QTEST_GUILESS_MAIN(tst_SilenceDetector)
#include "tst_SilenceDetector.moc"
