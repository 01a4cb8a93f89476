// The equalizer, filter, compressor and limiter operations on documents of both kinds: the range
// written exactly as the kernel makes it from the whole range at once (blocks, the channels'
// threads and the limiter's delay change nothing), the rest untouched, one undo step, Cancel,
// refused settings and 16-bit clipping said.
#include "document/DspOperations.h"
#include "EditFixture.h"
#include "document/Rewrite.h"
#include "core/SampleConvert.h"

#include <QTest>

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

constexpr int Rate = 8000;
constexpr int Frames = 150000;  // more than two of the pass's steps
// The range leaves 1000 frames before it and 10000 after it, so any write outside the range shows
// up in the comparisons below.
constexpr int Start = 1000;
constexpr int Stop = 140000;

// Stereo: a swept tone in channel 0, bursts of a 440 Hz tone in channel 1, both loud enough for
// the compressor and the limiter to act.
std::vector<float> signal()
{
    // Interleaved stereo: frame i is at index 2i for channel 0 and 2i + 1 for channel 1.
    std::vector<float> out(size_t(Frames) * 2);
    for (int i = 0; i < Frames; ++i) {
        const double t = double(i) / Rate;
        // The phase (50 + 40t)·t makes the pitch rise from 50 Hz by 80 Hz per second, reaching
        // about 1550 Hz at 18.75 s, still below the 4000 Hz Nyquist frequency.
        out[size_t(i) * 2] = float(0.9 * std::sin(2.0 * std::numbers::pi * (50.0 + 40.0 * t) * t));
        // (i / 4000) % 2 alternates half-second blocks: frames 4000–7999, 12000–15999 and so on
        // carry the tone, and the blocks between hold a steady 0.01.
        out[size_t(i) * 2 + 1] =
            (i / 4000) % 2 ? float(0.7 * std::sin(2.0 * std::numbers::pi * 440.0 * t)) : 0.01f;
    }
    return out;
}

// The same rounding turns the float expectation into the 16-bit one, so both sides of a 16-bit
// comparison are quantized alike.
std::vector<int16_t> toInt16(const std::vector<float> &In)
{
    std::vector<int16_t> out(In.size());
    SampleConvert::nearest16(In.data(), out.data(), In.size());
    return out;
}

// start runs the document operation on a frame range, and kernel builds the same effect for a
// given channel count; perChannel makes expected() run it one channel at a time.
struct Case {
    std::function<void(Twavefile &, int64_t, int64_t)> start;
    std::function<std::unique_ptr<AudioEffect>(int Channels)> kernel;
    bool perChannel = false;
};

Case effect(const QString &Name)
{
    // The settings are built once and captured by value, so the operation and its kernel always
    // get identical parameters.
    EqualizerSettings eq = EqualizerSettings::preset(EqualizerSettings::Preset::VoiceClarity);
    eq.Bands.pop_back();  // its 8 kHz shelf lies above an 8 kHz document's Nyquist frequency
    const PassFilterSettings filter{true, 300.0, 8};
    CompressorSettings compressor;
    compressor.ThresholdDb = -20.0;
    const LimiterSettings limiter{-3.0, 20.0, 5.0};
    // Any other name falls through to the limiter.
    if (Name == "eq")
        return {[=](Twavefile &d, int64_t a, int64_t b) { DspOperations::Equalize(d, eq, a, b); },
                [=](int c) { return std::make_unique<Equalizer>(eq, Rate, c); }, true};
    if (Name == "highpass")
        return {[=](Twavefile &d, int64_t a, int64_t b) { DspOperations::Filter(d, filter, a, b); },
                [=](int c) { return std::make_unique<PassFilter>(filter, Rate, c); }, true};
    if (Name == "compress")
        return {[=](Twavefile &d, int64_t a, int64_t b) {
                    DspOperations::Compress(d, compressor, a, b);
                },
                [=](int c) { return std::make_unique<Compressor>(compressor, Rate, c); }};
    // compress and limit leave perChannel false, so expected() runs them over both channels
    // together.
    return {[=](Twavefile &d, int64_t a, int64_t b) { DspOperations::Limit(d, limiter, a, b); },
            [=](int c) { return std::make_unique<TruePeakLimiter>(limiter, Rate, c); }};
}

// The document's samples as floats after the effect, by the kernel over the whole range at
// once: each channel alone where the effect is per channel, the delay flushed with silence.
std::vector<float> expected(const Case &C, std::vector<float> In)
{
    std::vector<float> range(In.begin() + Start * 2, In.begin() + Stop * 2);
    if (C.perChannel) {
        for (int c = 0; c < 2; ++c) {
            // Deinterleaves channel c of the range into its own buffer.
            std::vector<float> lane(range.size() / 2);
            for (size_t i = 0; i < lane.size(); ++i)
                lane[i] = range[i * 2 + size_t(c)];
            // A fresh one-channel kernel for each channel, so no filter state carries from channel
            // 0 into channel 1.
            C.kernel(1)->process(lane.data(), uint32_t(lane.size()));
            for (size_t i = 0; i < lane.size(); ++i)
                range[i * 2 + size_t(c)] = lane[i];
        }
    } else {
        const auto kernel = C.kernel(2);
        const size_t latency = kernel->latency();
        // Appends latency frames of silence so the delayed output of the range's last frames comes
        // out, then drops the first latency frames. For example, a latency of 40 appends 80 floats
        // and erases 80, leaving exactly the range's size.
        range.resize(range.size() + latency * 2, 0.0f);
        kernel->process(range.data(), uint32_t(range.size() / 2));
        range.erase(range.begin(), range.begin() + ptrdiff_t(latency * 2));
    }
    // Only the processed range is written back; the frames before Start and from Stop on keep the
    // input.
    std::copy(range.begin(), range.end(), In.begin() + Start * 2);
    return In;
}

} // namespace

class tst_DspOperations : public QObject {
    Q_OBJECT
private slots:
    // Eight rows: each of the four effects on a 16-bit document and on a float document.
    void rangeIsTheKernelsResult_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("floatStore");
        for (const char *name : {"eq", "highpass", "compress", "limit"})
            for (const bool isFloat : {false, true})
                QTest::addRow("%s, %s", name, isFloat ? "float" : "16-bit") << name << isFloat;
    }
    void rangeIsTheKernelsResult()
    {
        QFETCH(QString, name);
        QFETCH(bool, floatStore);
        const Case c = effect(name);
        if (floatStore) {
            const std::vector<float> in = signal();
            EditFixture f(2, in, Rate);
            QVERIFY(f.run([&](Twavefile &d) { c.start(d, Start, Stop); }));
            const std::vector<float> out = f.floatSamples();
            const std::vector<float> want = expected(c, in);
            QCOMPARE(out.size(), want.size());
            // memcmp demands bit-identical floats, so block sizes, threads and the limiter's delay
            // must not change a single rounding.
            QVERIFY(std::memcmp(out.data(), want.data(), out.size() * sizeof(float)) == 0);
            QVERIFY(f.indexMatchesRebuild());
            // One undo step brings the samples back.
            QVERIFY(f.run([](Twavefile &d) { d.Undo(); }));
            QVERIFY(std::memcmp(f.floatSamples().data(), in.data(), in.size() * sizeof(float))
                    == 0);
        } else {
            const std::vector<int16_t> in = toInt16(signal());
            EditFixture f(2, in, Rate);
            QVERIFY(f.run([&](Twavefile &d) { c.start(d, Start, Stop); }));
            // Dividing by 32768 gives the floats the kernel sees for a 16-bit document; toInt16
            // then rounds the kernel's output back.
            std::vector<float> asFloats(in.size());
            for (size_t i = 0; i < in.size(); ++i)
                asFloats[i] = float(in[i]) / 32768.0f;
            QCOMPARE(f.samples(), toInt16(expected(c, asFloats)));
            QVERIFY(f.indexMatchesRebuild());
            QVERIFY(f.run([](Twavefile &d) { d.Undo(); }));
            QCOMPARE(f.samples(), in);
        }
    }

    void cancelLeavesTheDocument()
    {
        const std::vector<int16_t> in = toInt16(signal());
        EditFixture f(2, in, Rate);
        const QString store = f.Doc.StoreName;
        // The hook requests cancellation just after the rewrite begins; it is cleared right after
        // so later tests run normally.
        Rewrite::AfterBegin = [](Twavefile &d) { d.CancelRequested = true; };
        const bool ran = f.run([](Twavefile &d) { effect("eq").start(d, 0, Frames); });
        Rewrite::AfterBegin = nullptr;
        QVERIFY(!ran);
        QCOMPARE(f.Doc.ErrorText, QStringLiteral("Operation cancelled by user"));
        QCOMPARE(f.Doc.StoreName, store);
        QCOMPARE(f.samples(), in);
        // Only the original store remains: the cancelled rewrite leaves no file behind.
        QCOMPARE(f.files().size(), 1);
        QVERIFY(!f.Doc.CanUndo());
    }

    void refusedSettingsNameTheValidRange()
    {
        EditFixture f(2, toInt16(signal()), Rate);
        const QString store = f.Doc.StoreName;
        // A peaking band at exactly 4000 Hz, which is half of the 8000 Hz rate, so it is refused
        // because it is not below that limit.
        const EqualizerSettings eq{{{Biquad::Type::Peaking, 4000.0, 3.0, 1.0}}};
        QVERIFY(!f.run([&](Twavefile &d) { DspOperations::Equalize(d, eq, 0, Frames); }));
        QCOMPARE(f.Doc.ErrorText, QStringLiteral("The frequency 4000 Hz is outside the valid "
                                                 "range: above 0 and below 4000 Hz (half the "
                                                 "sample rate)."));
        QCOMPARE(f.Doc.StoreName, store);
    }

    void clippingIsSaid_data()
    {
        QTest::addColumn<bool>("floatStore");
        QTest::newRow("16-bit") << false;
        QTest::newRow("float") << true;
    }
    void clippingIsSaid()
    {
        QFETCH(bool, floatStore);
        // A +12 dB peak at 440 Hz lifts channel 1's 0.7 bursts well past full scale.
        const EqualizerSettings boost{{{Biquad::Type::Peaking, 440.0, 12.0, 1.0}}};
        const auto start = [&](Twavefile &d) { DspOperations::Equalize(d, boost, 0, Frames); };
        if (floatStore) {
            EditFixture f(2, signal(), Rate);
            QVERIFY(f.run(start));
            QCOMPARE(f.Doc.Note, QString());
            const std::vector<float> out = f.floatSamples();
            QVERIFY(*std::max_element(out.begin(), out.end()) > 1.5f);  // kept, not clipped
        } else {
            EditFixture f(2, toInt16(signal()), Rate);
            QVERIFY(f.run(start));
            QVERIFY2(f.Doc.Note.endsWith(
                         QStringLiteral(" samples were clipped to the 16-bit range.")),
                     qPrintable(f.Doc.Note));
            const std::vector<int16_t> out = f.samples();
            // In a 16-bit store the boosted bursts saturate at the largest int16 value.
            QCOMPARE(*std::max_element(out.begin(), out.end()), int16_t(32767));
        }
    }
};

QTEST_MAIN(tst_DspOperations)
#include "tst_DspOperations.moc"
