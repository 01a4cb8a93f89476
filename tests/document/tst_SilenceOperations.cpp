// Silence as document operations on speech with known pauses: finding them (regions, markers at
// their middles, the sound between them; dBFS or relative to the loudness), truncating them
// (lengths, the samples around each cut as they were, markers moved, one undo step), and the
// refusals said in words.
#include "EditFixture.h"
#include "SilenceFixture.h"
#include "document/SilenceOperations.h"

#include <QTest>

#include <cmath>

namespace {

// At 16000 samples per second the tolerance below is 160 samples, or 10 ms.
constexpr unsigned Rate = 16000;
// Edges found within this of the pause's own edges.
constexpr int64_t Tolerance = Rate / 100;

// True when the two positions differ by at most Tolerance either way: 16150 against 16000 differs
// by 150 and passes, while 16161 does not.
bool near(int64_t Found, int64_t Expected)
{
    return std::abs(Found - Expected) <= Tolerance;
}

} // namespace

class tst_SilenceOperations : public QObject {
    Q_OBJECT
private slots:
    void findsOnlyTheLongPauses_data()
    {
        QTest::addColumn<bool>("floats");
        QTest::addColumn<bool>("relative");
        QTest::newRow("16-bit, dBFS") << false << false;
        QTest::newRow("float, relative to the loudness") << true << true;
    }

    // Of the four pauses of 0.3, 0.8, 1.5 and 3.0 s, the 1.0 s minimum leaves only the last two.
    // Find must therefore return two silences that match Gaps[2] and Gaps[3] within Tolerance at
    // both edges.
    void findsOnlyTheLongPauses()
    {
        QFETCH(bool, floats);
        QFETCH(bool, relative);
        const SilenceFixture::Speech speech = SilenceFixture::withGaps({0.3, 0.8, 1.5, 3.0}, Rate);
        // The same speech goes in as floats or rounded to 16-bit, so Find runs on both sample
        // kinds.
        std::unique_ptr<EditFixture> f =
            floats ? std::make_unique<EditFixture>(1, speech.Samples, int(Rate))
                   : std::make_unique<EditFixture>(1, SilenceFixture::toInt16(speech.Samples),
                                                   int(Rate));
        TSilenceSettings settings;
        settings.Relative = relative;
        settings.ThresholdDb = relative ? -30.0 : -40.0;
        settings.MinSilenceSeconds = 1.0;
        SilenceOperations::Found found;
        QVERIFY(f->run([&](Twavefile &Doc) {
            found = SilenceOperations::Find(Doc, settings, 0, Doc.Samples);
        }));
        QString seen;
        for (const TSilence &s : *found)
            seen += QStringLiteral(" %1..%2").arg(s.Start).arg(s.Stop);
        for (const auto &[start, stop] : speech.Gaps)
            seen += QStringLiteral(" gap %1..%2").arg(start).arg(stop);
        QVERIFY2(found->size() == 2, qPrintable(seen));
        for (size_t k = 0; k < 2; ++k) {
            // Found silence k belongs to gap k + 2, because the first two gaps are shorter than
            // the minimum.
            const auto [start, stop] = speech.Gaps[k + 2];
            QVERIFY2(near((*found)[k].Start, start) && near((*found)[k].Stop, stop),
                     qPrintable(QStringLiteral("%1..%2 for %3..%4")
                                    .arg((*found)[k].Start)
                                    .arg((*found)[k].Stop)
                                    .arg(start)
                                    .arg(stop)));
        }
        QVERIFY(!f->Doc.CanUndo());

        // As regions, markers at the middles, or the sound between: one marker step each.
        const int64_t end = f->Doc.Samples;
        // Marked builds a marker list without touching the document. It makes a region per
        // silence, named with its 1-based number, so the second one is "Silence 2".
        const TMarkerList regions =
            SilenceOperations::Marked({}, *found, TSilenceMarks::Regions, 0, end);
        QCOMPARE(regions.Count(), 2);
        QCOMPARE(regions.At(1).Start, (*found)[1].Start);
        QCOMPARE(regions.At(1).End, (*found)[1].Stop);
        QCOMPARE(regions.At(1).Name, QStringLiteral("Silence 2"));
        const TMarkerList middles =
            SilenceOperations::Marked({}, *found, TSilenceMarks::Markers, 0, end);
        // A single marker at the midpoint, rounded down by integer division.
        QCOMPARE(middles.At(0).Start, ((*found)[0].Start + (*found)[0].Stop) / 2);
        QVERIFY(!middles.At(0).IsRegion());
        // Sound regions are the parts of 0..end outside the silences. Two silences leave three:
        // from 0 to the first start, between the two, and from the second stop to end.
        const TMarkerList sound =
            SilenceOperations::Marked({}, *found, TSilenceMarks::SoundRegions, 0, end);
        QCOMPARE(sound.Count(), 3);
        QCOMPARE(sound.At(0).Start, int64_t(0));
        QCOMPARE(sound.At(0).End, (*found)[0].Start);
        QCOMPARE(sound.At(1).Start, (*found)[0].Stop);
        QCOMPARE(sound.At(2).End, end);
        // Only setting the list on the document makes the undo step.
        QVERIFY(f->Doc.SetMarkers(sound));
        QVERIFY(f->Doc.CanUndo());
    }

    void truncatesTheLongPauses_data()
    {
        QTest::addColumn<double>("keep");
        QTest::newRow("shortened to 0.5 s") << 0.5;
        QTest::newRow("removed") << 0.0;
    }

    void truncatesTheLongPauses()
    {
        QFETCH(double, keep);
        // Default settings are used here; the size check on found below shows they find the 1.5 s
        // and 3 s pauses and not the 0.8 s one.
        const SilenceFixture::Speech speech = SilenceFixture::withGaps({0.8, 1.5, 3.0}, Rate);
        EditFixture f(1, SilenceFixture::toInt16(speech.Samples), int(Rate));
        // A copy of the untouched samples, used for the final comparisons and to detect the
        // silences again on a second document.
        const std::vector<int16_t> before = f.samples();
        const auto [gapStart, gapStop] = speech.Gaps[2];
        const int64_t frames = f.Doc.Samples;
        // A marker inside the longest pause, one after it, and a region over the last words.
        TMarkerList markers;
        // One marker at the middle of the 3 s pause, one 1600 samples (0.1 s) after its end, and a
        // region from its end to the last frame.
        markers.Add({(gapStart + gapStop) / 2, (gapStart + gapStop) / 2, QStringLiteral("in")});
        markers.Add({gapStop + Rate / 10, gapStop + Rate / 10, QStringLiteral("after")});
        markers.Add({gapStop, frames, QStringLiteral("words")});
        QVERIFY(f.Doc.SetMarkers(markers));

        TSilenceSettings settings;
        QVERIFY(f.run([&](Twavefile &Doc) {
            SilenceOperations::Truncate(Doc, settings, keep, 0, Doc.Samples);
        }));
        QVERIFY(f.indexMatchesRebuild());
        // What the detector found in the 1.5 s and 3 s pauses, less what they keep, is gone.
        SilenceOperations::Found found;
        // A second fixture on the old samples is needed because f's audio is already cut; Find and
        // Removals on it give the cuts Truncate should have made.
        EditFixture g(1, before, int(Rate));
        QVERIFY(g.run([&](Twavefile &Doc) {
            found = SilenceOperations::Find(Doc, settings, 0, Doc.Samples);
        }));
        QCOMPARE(found->size(), size_t(2));
        const std::vector<TSilence> cuts =
            SilenceOperations::Removals(*found, std::llround(keep * Rate));
        QCOMPARE(cuts.size(), size_t(2));
        const int64_t removed = cuts[0].Length() + cuts[1].Length();
        QCOMPARE(f.Doc.Samples, frames - removed);
        // The two pauses last about 4.5 s and each keeps keep seconds, so for 0.5 about 56000
        // samples go. Four tolerances, 640 samples, cover the two edges of each pause.
        QVERIFY(std::abs(removed - int64_t(std::llround((4.5 - 2 * keep) * Rate))) <= 4 * Tolerance);

        // The samples are the old ones without the cuts.
        std::vector<int16_t> expected;
        int64_t at = 0;
        // Copies the old samples up to each cut's start and resumes at its stop; this relies on
        // the cuts coming in order and not overlapping.
        for (const TSilence &cut : cuts) {
            expected.insert(expected.end(), before.begin() + at, before.begin() + cut.Start);
            at = cut.Stop;
        }
        expected.insert(expected.end(), before.begin() + at, before.end());
        QVERIFY(f.samples() == expected);

        // The markers moved with the audio; the one inside a removed middle went.
        const TMarkerList moved = f.Doc.Markers;
        QCOMPARE(moved.Count(), 2);
        // Returns a copy of the marker with that name, or one at -1 so that a missing name fails
        // the comparisons below.
        const auto named = [&](const QString &Name) {
            for (const TMarker &m : moved.Items())
                if (m.Name == Name)
                    return m;
            return TMarker{-1, -1, {}};
        };
        // "after" lies past both cuts, so it moves back by the whole removed length; the end of
        // "words" at the last frame moves the same way.
        QCOMPARE(named("after").Start, gapStop + Rate / 10 - removed);
        QCOMPARE(named("words").End, frames - removed);
        QVERIFY(f.Doc.Note.contains(QStringLiteral("Silences shortened: 2")));

        // One undo step brings back the samples and the markers.
        QVERIFY(f.run([](Twavefile &Doc) { Doc.Undo(); }));
        QVERIFY(f.samples() == before);
        QCOMPARE(f.Doc.Markers, markers);
    }

    void refusalsSaidInWords_data()
    {
        QTest::addColumn<bool>("relative");
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("keep");
        QTest::addColumn<QString>("message");
        QTest::newRow("relative on digital silence")
            << true << 1.0 << 0.5 << QStringLiteral("needs a loudness");
        QTest::newRow("no minimum silence") << false << 0.0 << 0.5 << QStringLiteral("minimum silence");
        QTest::newRow("negative keep") << false << 1.0 << -1.0 << QStringLiteral("silences keep");
    }

    void refusalsSaidInWords()
    {
        QFETCH(bool, relative);
        QFETCH(double, minimum);
        QFETCH(double, keep);
        QFETCH(QString, message);
        // Two seconds of all-zero samples: 32000 frames with no loudness to set a relative
        // threshold from.
        EditFixture f(1, std::vector<int16_t>(size_t(2 * Rate), 0), int(Rate));
        TSilenceSettings settings;
        settings.Relative = relative;
        settings.MinSilenceSeconds = minimum;
        // For a refusal, run returns false, the reason is left in ErrorText, and no undo step is
        // made.
        QVERIFY(!f.run([&](Twavefile &Doc) {
            SilenceOperations::Truncate(Doc, settings, keep, 0, Doc.Samples);
        }));
        QVERIFY2(f.Doc.ErrorText.contains(message), qPrintable(f.Doc.ErrorText));
        QVERIFY(!f.Doc.CanUndo());
    }
};

QTEST_MAIN(tst_SilenceOperations)
#include "tst_SilenceOperations.moc"
