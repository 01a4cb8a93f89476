// Tempo, pitch and speed changes as document operations: the range becomes exactly
// round(length / ratio) frames with what lies around it untouched, markers move with the time
// scale, undo brings everything back; a 16-bit result beyond full scale is clipped and said,
// a float one kept; bad settings and a too short range are refused before the history changes.
#include "EditFixture.h"
#include "core/EngineError.h"
#include "document/TempoOperations.h"

#include <QTest>

#include <cmath>
#include <numbers>

namespace {

// Sample rate of every test document in this file.
constexpr int Rate = 44100;

// Channels copies of a 440 Hz sine with a slow 3 Hz tremolo, amplitude Amplitude.
std::vector<float> tone(int Frames, int Channels, double Amplitude)
{
    // The frames are interleaved. Channel c carries 440 + 110·c Hz, so channel 1 is 550 Hz. The
    // tremolo swings the amplitude between 0.6 and 1.0 times Amplitude.
    std::vector<float> out(size_t(Frames) * Channels);
    for (int f = 0; f < Frames; ++f)
        for (int c = 0; c < Channels; ++c)
            out[size_t(f) * Channels + c] =
                float(Amplitude * (0.8 + 0.2 * std::sin(2 * std::numbers::pi * 3 * f / Rate)) *
                      std::sin(2 * std::numbers::pi * (440 + 110 * c) * f / Rate));
    return out;
}

std::vector<int16_t> toInt16(const std::vector<float> &In)
{
    // Each value is scaled by 32767 and rounded, so 1.0 maps to 32767 and -1.0 to -32767.
    std::vector<int16_t> out(In.size());
    for (size_t i = 0; i < In.size(); ++i)
        out[i] = int16_t(std::lround(In[i] * 32767.0));
    return out;
}

template <typename T>
std::vector<T> frames(const std::vector<T> &In, int Channels, int64_t First, int64_t Stop)
{
    // Returns the frames from First up to but not including Stop, as interleaved samples.
    return std::vector<T>(In.begin() + First * Channels, In.begin() + Stop * Channels);
}

// Each item is a start, an end and a name. A point marker has both positions equal.
TMarkerList markersAt(std::initializer_list<TMarker> Items)
{
    TMarkerList list;
    for (const TMarker &item : Items)
        list.Add(item);
    return list;
}

} // namespace

class tst_TempoOperations : public QObject {
    Q_OBJECT
private slots:
    void rangeBecomesExactLength_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<bool>("isFloat");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        // Columns: the kind of change; the ratio; the sample format; the channel count; and the
        // range as start and stop frames out of 30000. For pitch rows the tempo ratio stays 1 and
        // the shift is two semitones.
        QTest::newRow("tempo 1.25 whole, 16-bit") << "tempo" << 1.25 << false << 1 << 0 << 30000;
        QTest::newRow("tempo 0.8 range, float") << "tempo" << 0.8 << true << 2 << 7001 << 21000;
        QTest::newRow("pitch +2 range, 16-bit") << "pitch" << 1.0 << false << 2 << 5000 << 25000;
        // Odd range lengths test the rounding. Speed 2 over 3000..20001 is 17001 frames, which
        // becomes llround(8500.5) = 8501 frames. The range then ends at 11501, and the document
        // has 30000 − 17001 + 8501 = 21500 frames.
        QTest::newRow("speed 2 range, 16-bit") << "speed" << 2.0 << false << 2 << 3000 << 20001;
        QTest::newRow("speed 0.5 whole, float") << "speed" << 0.5 << true << 1 << 0 << 30000;
    }
    void rangeBecomesExactLength()
    {
        QFETCH(QString, change);
        QFETCH(double, ratio);
        QFETCH(bool, isFloat);
        QFETCH(int, channels);
        QFETCH(int, start);
        QFETCH(int, stop);
        const int total = 30000;
        const std::vector<float> source = tone(total, channels, 0.5);
        auto f = isFloat ? std::make_unique<EditFixture>(channels, source, Rate)
                         : std::make_unique<EditFixture>(channels, toInt16(source), Rate);
        // A point before the range, a point inside it, a region from inside the range to its end,
        // and a region after the range running to the end of the document.
        const TMarkerList marks = markersAt({{start / 2, start / 2, "before"},
                                             {start + 4000, start + 4000, "inside"},
                                             {start + 1000, stop, "region to the end"},
                                             {stop + (total - stop) / 2, total, "after"}});
        QVERIFY(f->Doc.SetMarkers(marks));
        const auto before16 = f->samples();
        const auto beforeFloat = f->floatSamples();
        // Speed takes only a ratio. Tempo and pitch take settings: a tempo ratio, semitones, a
        // flag and a quality.
        QVERIFY(f->run([&](Twavefile &Doc) {
            if (change == "speed")
                Doc.ChangeSpeed(ratio, start, stop);
            else
                Doc.ChangeTempo(
                    {ratio, change == "pitch" ? 2.0 : 0.0, false, TStretchSettings::TQuality::Best},
                    start, stop);
        }));
        // Pitch rows use ratio 1, so their length does not change.
        const int64_t length = std::llround((stop - start) / ratio);
        const int64_t end = start + length;
        // Only the range changes length. For example, tempo 1.25 over the whole 30000 frames
        // leaves 24000.
        QCOMPARE(f->Doc.Samples, total - (stop - start) + length);
        // Around the range, the samples as they were, bit for bit.
        if (isFloat) {
            const auto after = f->floatSamples();
            QCOMPARE(frames(after, channels, 0, start), frames(beforeFloat, channels, 0, start));
            QCOMPARE(frames(after, channels, end, end + total - stop),
                     frames(beforeFloat, channels, stop, total));
        } else {
            const auto after = f->samples();
            QCOMPARE(frames(after, channels, 0, start), frames(before16, channels, 0, start));
            QCOMPARE(frames(after, channels, end, end + total - stop),
                     frames(before16, channels, stop, total));
        }
        // Positions inside the range scale from its start. With speed 2 from 3000, the inside
        // marker at 7000 lands at 3000 + 2000 = 5000.
        const auto at = [&](int64_t p) { return start + std::llround((p - start) / ratio); };
        QCOMPARE(f->Doc.Markers,
                 markersAt({{start / 2, start / 2, "before"},
                            {at(start + 4000), at(start + 4000), "inside"},
                            {at(start + 1000), end, "region to the end"},
                            {end + (total - stop) / 2, end + total - stop, "after"}}));
        // The index kept after the edit must equal one rebuilt from the new samples.
        QVERIFY(f->indexMatchesRebuild());
        // Undo runs as an operation, so the test waits for Ready before comparing.
        f->Doc.Undo();
        QTRY_VERIFY(f->Doc.Ready);
        QCOMPARE(f->Doc.Samples, int64_t(total));
        // Samples and markers come back exactly as they were.
        QCOMPARE(f->samples(), before16);
        QCOMPARE(f->Doc.Markers, marks);
    }

    // A tape played faster: a 1 kHz sine at speed 1.25 becomes 1.25 kHz.
    void speedMovesPitchWithTime()
    {
        // One second of a 1 kHz sine at half scale.
        std::vector<float> sine(Rate);
        for (int i = 0; i < Rate; ++i)
            sine[size_t(i)] = float(0.5 * std::sin(2 * std::numbers::pi * 1000.0 * i / Rate));
        EditFixture f(1, sine, Rate);
        QVERIFY(f.run([](Twavefile &Doc) { Doc.ChangeSpeed(1.25, 0, Doc.Samples); }));
        const auto out = f.floatSamples();
        int crossings = 0;
        // Counts upward zero crossings over 20000 frames of the output. At speed 1.25 the output
        // is 44100 / 1.25 = 35280 frames long, so the window fits.
        for (size_t i = 8000; i + 1 < 28000; ++i)
            crossings += out[i] < 0 && out[i + 1] >= 0;
        // 20000 frames at 44100 Hz last about 0.4535 s. At 1250 Hz that is about 566.9 cycles, so
        // the count must be 567 ± 1.
        QVERIFY2(std::abs(crossings - 567) <= 1, qPrintable(QString::number(crossings)));
    }

    // A full-scale square wave rings past full scale when resampled: a 16-bit document clips and
    // says how many samples; a float document keeps them and says nothing.
    void overshootClippedAndSaid()
    {
        std::vector<float> square(20000);
        for (size_t i = 0; i < square.size(); ++i)
            square[i] = (i / 50) % 2 ? -1.0f : 1.0f;
        EditFixture f16(1, toInt16(square), Rate);
        QVERIFY(f16.run([](Twavefile &Doc) { Doc.ChangeSpeed(0.8, 0, Doc.Samples); }));
        // The count follows a fixed prefix, and only the prefix is checked.
        QVERIFY2(f16.Doc.Note.startsWith("Clipped samples: "), qPrintable(f16.Doc.Note));
        EditFixture f32(1, square, Rate);
        QVERIFY(f32.run([](Twavefile &Doc) { Doc.ChangeSpeed(0.8, 0, Doc.Samples); }));
        QVERIFY(f32.Doc.Note.isEmpty());
        const auto out = f32.floatSamples();
        // The float result keeps samples above 1.0.
        QVERIFY(*std::max_element(out.begin(), out.end()) > 1.0f);
    }

    void refusedBeforeTheHistoryChanges_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("names");
        // Each row puts one parameter outside its allowed range, and the error must name that
        // range.
        QTest::newRow("tempo 0.05") << "tempo" << 0.05 << 10000 << "ratios from 0.1 to 10";
        QTest::newRow("pitch -30") << "pitch" << -30.0 << 10000 << "from -24 to +24 semitones";
        QTest::newRow("speed 12") << "speed" << 12.0 << 10000 << "ratios from 0.1 to 10";
        // 3000 frames are fewer than the 4096 that a stretch needs.
        QTest::newRow("range too short") << "tempo" << 1.25 << 3000 << "at least 4096 frames";
    }
    void refusedBeforeTheHistoryChanges()
    {
        QFETCH(QString, change);
        QFETCH(double, value);
        QFETCH(int, frames);
        QFETCH(QString, names);
        EditFixture f(1, tone(20000, 1, 0.5), Rate);
        const QStringList files = f.files();
        // Each range starts at frame 100 of a 20000-frame document, and run returns false on the
        // refusal.
        QVERIFY(!f.run([&](Twavefile &Doc) {
            if (change == "speed")
                Doc.ChangeSpeed(value, 100, 100 + frames);
            else if (change == "pitch")
                Doc.ChangeTempo({1.0, value, false, TStretchSettings::TQuality::Fast}, 100,
                                100 + frames);
            else
                Doc.ChangeTempo({value, 0.0, false, TStretchSettings::TQuality::Best}, 100,
                                100 + frames);
        }));
        QVERIFY2(f.Doc.ErrorText.contains(names), qPrintable(f.Doc.ErrorText));
        // Nothing reached the history: there is no undo step, the length is unchanged, and no new
        // temporary file is left.
        QVERIFY(!f.Doc.CanUndo());
        QCOMPARE(f.Doc.Samples, int64_t(20000));
        QCOMPARE(f.files(), files);
    }

    void cancelLeavesDocument()
    {
        EditFixture f(2, tone(20000, 2, 0.5), Rate);
        const auto before = f.floatSamples();
        const QString store = f.Doc.StoreName;
        // Stretch is called directly, with its parameters and range set by hand, rather than
        // through an operation.
        f.Doc.Params = TStretchSettings{.Tempo = 0.5};
        f.Doc.RangeStart = 0;
        f.Doc.RangeStop = 20000;
        // Cancellation is requested before the call, so Stretch throws instead of producing a
        // result.
        f.Doc.CancelRequested = true;
        QVERIFY_THROWS_EXCEPTION(EngineError, TempoOperations::Stretch(f.Doc));
        QCOMPARE(f.Doc.ErrorText, QStringLiteral("Operation cancelled by user"));
        QCOMPARE(f.Doc.StoreName, store);
        QCOMPARE(f.floatSamples(), before);
        // Only the current store remains, and no other file is left behind.
        QCOMPARE(f.files().size(), 1);
    }
};

QTEST_GUILESS_MAIN(tst_TempoOperations)
#include "tst_TempoOperations.moc"
