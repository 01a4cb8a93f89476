// Noise reduction as a document operation: a learnt profile or the automatic estimate over a
// range of either store kind, the rest of the document left byte for byte, the channels' result
// that of one thread, one undo step, Cancel; the edge cases said in words.
#include "EditFixture.h"
#include "core/EngineError.h"
#include "document/NoiseOperations.h"
#include "core/SampleConvert.h"
#include "VoiceSignal.h"

#include <QTest>

#include <cmath>

namespace {

// Every fixture, profile and reducer in this file uses this rate.
constexpr int Rate = 48000;

// Stereo: the voice in both channels, white noise on the left and pink on the right, 10 dB under.
std::vector<float> noisyStereo(double Seconds)
{
    const std::vector<float> voice = VoiceSignal::voice(Seconds, Rate);
    // White noise is on the left and pink on the right, each mixed 10 dB under the same voice.
    const std::vector<float> left = VoiceSignal::mix(voice, VoiceSignal::white(voice.size()), 10);
    const std::vector<float> right = VoiceSignal::mix(voice, VoiceSignal::pink(voice.size()), 10);
    std::vector<float> out(2 * voice.size());
    for (size_t i = 0; i < voice.size(); ++i) {
        out[2 * i] = left[i];
        out[2 * i + 1] = right[i];
    }
    return out;
}

std::vector<int16_t> toInt16(const std::vector<float> &In)
{
    std::vector<int16_t> out(In.size());
    // The floats are converted with the same rounding the test later applies to the expected
    // result, so the 16-bit comparison is exact.
    SampleConvert::nearest16(In.data(), out.data(), In.size());
    return out;
}

// What one reducer per channel gives for frames [Start, Stop) of Interleaved, on one thread.
std::vector<float> expected(const std::vector<float> &Interleaved, int64_t Start, int64_t Stop,
                            const TNoiseReductionSettings &Settings, const TNoiseProfile &Profile)
{
    // This expects Stop > Start, both within Interleaved's frames.
    const size_t frames = size_t(Stop - Start);
    std::vector<float> out(frames * 2);
    for (int c = 0; c < 2; ++c) {
        std::vector<float> in(frames);
        for (size_t i = 0; i < frames; ++i)
            in[i] = Interleaved[(size_t(Start) + i) * 2 + size_t(c)];
        // A learnt reduction uses channel c's power from the profile; automatic passes nullptr and
        // estimates the noise itself.
        TNoiseReducer reducer(Settings, Rate, Settings.Automatic ? nullptr : &Profile.Power(c));
        // The reducer is primed with the range's first PrimeSeconds, or all of it when the range
        // is shorter.
        reducer.Prime(in.data(), std::min(frames, size_t(TNoiseReducer::PrimeSeconds * Rate)));
        std::vector<float> made;
        // Process then Finish together append the channel's output to made, which must end up
        // holding frames samples.
        reducer.Process(in.data(), in.size(), made);
        reducer.Finish(made);
        for (size_t i = 0; i < frames; ++i)
            out[i * 2 + size_t(c)] = made[i];
    }
    return out;
}

} // namespace

class tst_NoiseOperations : public QObject {
    Q_OBJECT
private slots:
    void reducesTheRange_data();
    void reducesTheRange();
    void edgeCasesSaidInWords_data();
    void edgeCasesSaidInWords();
    void cancelLeavesTheDocument();
};

void tst_NoiseOperations::reducesTheRange_data()
{
    QTest::addColumn<bool>("floats");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<int>("hum");
    QTest::newRow("16-bit, learnt") << false << false << 0;
    QTest::newRow("16-bit, automatic, hum 50") << false << true << 50;
    QTest::newRow("float, learnt, hum 60") << true << false << 60;
    QTest::newRow("float, automatic") << true << true << 0;
}

void tst_NoiseOperations::reducesTheRange()
{
    QFETCH(bool, floats);
    QFETCH(bool, automatic);
    QFETCH(int, hum);
    const std::vector<float> source = noisyStereo(4.0);
    // values is what the reducer works on. For the 16-bit store it is the rounded samples divided
    // by 32768, not the original floats.
    std::vector<float> values = source;
    std::unique_ptr<EditFixture> f;
    if (floats) {
        f = std::make_unique<EditFixture>(2, source, Rate);
    } else {
        const std::vector<int16_t> samples = toInt16(source);
        f = std::make_unique<EditFixture>(2, samples, Rate);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(samples[i]) / 32768.0f;
    }
    // This is the store's raw bytes, 4 per float sample or 2 per 16-bit sample, so regions can be
    // compared byte for byte.
    const auto bytes = [&] {
        return floats ? QByteArray(reinterpret_cast<const char *>(f->floatSamples().data()),
                                   qsizetype(source.size() * 4))
                      : QByteArray(reinterpret_cast<const char *>(f->samples().data()),
                                   qsizetype(source.size() * 2));
    };
    const QByteArray before = bytes();

    // The second of noise alone before the first word.
    QVERIFY(f->run([](Twavefile &Doc) { Doc.LearnNoiseProfile(0, Rate); }));
    // Learning a profile gives one profile per channel, adds no undo step and changes no bytes.
    QCOMPARE(f->Doc.NoiseProfile.Channels(), 2);
    QVERIFY(!f->Doc.CanUndo());
    QCOMPARE(bytes(), before);

    TNoiseReductionSettings settings;
    settings.Automatic = automatic;
    settings.HumHz = hum;
    // The range starts at half a second plus 123 frames and stops 4567 frames before the end, so
    // neither edge falls on a round boundary.
    const int64_t start = Rate / 2 + 123;
    const int64_t stop = f->Doc.Samples - 4567;
    QVERIFY(f->run([&](Twavefile &Doc) { Doc.ReduceNoise(settings, start, stop); }));
    QVERIFY(f->Doc.CanUndo());
    QVERIFY(f->indexMatchesRebuild());

    // Outside the range, byte for byte as before; inside, what one thread per channel gives.
    const QByteArray after = bytes();
    const int width = floats ? 4 : 2;
    // Byte offsets are frames times 2 channels times the sample width.
    QCOMPARE(after.left(start * 2 * width), before.left(start * 2 * width));
    QCOMPARE(after.mid(stop * 2 * width), before.mid(stop * 2 * width));
    const std::vector<float> made = expected(values, start, stop, settings, f->Doc.NoiseProfile);
    if (floats) {
        const std::vector<float> got = f->floatSamples();
        // Floats must match exactly: the document's per-channel work has to give the same bits as
        // one thread doing each channel in turn.
        QVERIFY(std::equal(made.begin(), made.end(), got.begin() + start * 2));
    } else {
        const std::vector<int16_t> got = f->samples();
        const std::vector<int16_t> want = toInt16(made);
        // The expected floats are rounded to 16-bit the same way before comparing.
        QVERIFY(std::equal(want.begin(), want.end(), got.begin() + start * 2));
    }

    QVERIFY(f->run([](Twavefile &Doc) { Doc.Undo(); }));
    // After Undo the whole store is byte for byte as before.
    QCOMPARE(bytes(), before);
}

void tst_NoiseOperations::edgeCasesSaidInWords_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    // The "short" case learns from frames 100 to 2147, which is 2047 frames, one under the 2048
    // the message asks for.
    QTest::newRow("noise selection too short")
        << "short"
        << "The noise selection is too short: select at least 43 ms (2048 frames) of noise alone.";
    QTest::newRow("silence") << "silence"
                             << "The audio is digital silence: there is no noise to reduce.";
    QTest::newRow("profile of other channels")
        << "channels"
        << "The noise profile was learnt from audio with 1 channels; this audio has 2.";
    QTest::newRow("no profile")
        << "none"
        << "There is no noise profile: learn one from a selection of noise alone first.";
}

void tst_NoiseOperations::edgeCasesSaidInWords()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    // Silence is 20000 zero samples, which is 10000 stereo frames.
    const std::vector<int16_t> samples =
        kind == "silence" ? std::vector<int16_t>(20000, 0) : toInt16(noisyStereo(1.5));
    EditFixture f(2, samples, Rate);
    const int64_t frames = f.Doc.Samples;
    TNoiseReductionSettings settings;
    // Only the silence case is automatic. The others need a learnt profile, and the "none" case
    // never learns one.
    settings.Automatic = kind == "silence";
    bool ok = true;
    if (kind == "short") {
        ok = f.run([](Twavefile &Doc) { Doc.LearnNoiseProfile(100, 2147); });
    } else {
        if (kind == "channels") {
            const std::vector<float> mono = VoiceSignal::white(4096);
            // This profile comes from 4096 mono samples of white noise, so it has 1 channel
            // against the document's 2.
            f.Doc.NoiseProfile = TNoiseProfile::Learn(mono.data(), 4096, 1, Rate);
        }
        ok = f.run([&](Twavefile &Doc) { Doc.ReduceNoise(settings, 0, frames); });
    }
    // Only silence succeeds, and its text arrives in Note instead of ErrorText.
    QCOMPARE(ok, kind == "silence");
    QCOMPARE(ok ? f.Doc.Note : f.Doc.ErrorText, text);
    QVERIFY(!f.Doc.CanUndo());
    // Success or failure, no case changes the samples or adds an undo step.
    QCOMPARE(f.samples(), samples);
}

void tst_NoiseOperations::cancelLeavesTheDocument()
{
    const std::vector<int16_t> samples = toInt16(noisyStereo(1.5));
    EditFixture f(2, samples, Rate);
    const QString store = f.Doc.StoreName;
    // The range and CancelRequested are set on the document directly, because Reduce is called
    // here without run(). It is expected to throw EngineError.
    f.Doc.RangeStart = 0;
    f.Doc.RangeStop = f.Doc.Samples;
    f.Doc.CancelRequested = true;
    QVERIFY_THROWS_EXCEPTION(EngineError, NoiseOperations::Reduce(f.Doc));
    // After the cancel the same store is still in use, only one file exists, the samples are
    // unchanged and the document stays Ready.
    QCOMPARE(f.Doc.StoreName, store);
    QCOMPARE(f.samples(), samples);
    QCOMPARE(f.files().size(), 1);
    QVERIFY(f.Doc.Ready);
}

QTEST_GUILESS_MAIN(tst_NoiseOperations)
#include "tst_NoiseOperations.moc"
