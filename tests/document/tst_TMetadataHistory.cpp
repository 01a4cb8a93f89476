// Markers and tags through the document's history: every edit moves the markers, undo and redo
// bring back those of each state, and marker changes are cheap steps of their own among the
// store steps (no new store).
#include "EditFixture.h"
#include "document/MetadataHistory.h"
#include "document/WaveFile.h"
#include "document/WorkspaceRecord.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

// Registering the callable type lets a whole edit be a data column of the test table.
Q_DECLARE_METATYPE(std::function<void(Twavefile &)>)

namespace {

using Edit = std::function<void(Twavefile &)>;
using Items = QList<TMarker>;

TMarker m(int64_t at, const char *name) { return {at, at, QString::fromLatin1(name)}; }
TMarker r(int64_t a, int64_t b, const char *name) { return {a, b, QString::fromLatin1(name)}; }

// Building the expected lists through Add gives them the same sorted order as the document's list,
// so Items() can be compared directly.
TMarkerList listOf(const Items &items)
{
    TMarkerList list;
    for (const TMarker &item : items)
        list.Add(item);
    return list;
}

// Against an edit of frames 500..1000 (or at 500): a marker before, inside and after it, and
// regions overlapping its start, inside it, overlapping its end, and around it.
Items original()
{
    return {m(100, "before"), m(600, "inside"), m(1500, "after"), r(50, 700, "tail"),
            r(700, 1200, "within"), r(900, 1800, "head"), r(100, 1900, "around")};
}

// Interleaved two-channel 16-bit samples, two values per frame, following a repeating ramp between
// -10000 and 9999 so the audio is not silent.
std::vector<int16_t> ramp(int frames)
{
    std::vector<int16_t> samples(size_t(frames) * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = int16_t((i * 37) % 20000 - 10000);
    return samples;
}

}  // namespace

class tst_TMetadataHistory : public QObject {
    Q_OBJECT
private slots:
    void editsMoveMarkersAndUndoBringsThemBack_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<Items>("after");
        const Items unchanged = original();
        // Deleting 500..1000 drops "inside" at 600 and shifts "after" from 1500 to 1000. It cuts
        // "tail" at 500, turns "within" (700..1200) into 500..700, and shortens "head" and
        // "around" by 500 frames.
        QTest::newRow("delete") << Edit([](Twavefile &d) { d.Delete(500, 1000); })
                                << Items{m(100, "before"), m(1000, "after"), r(50, 500, "tail"),
                                         r(500, 700, "within"), r(500, 1300, "head"),
                                         r(100, 1400, "around")};
        QTest::newRow("cut") << Edit([](Twavefile &d) { d.Cut(500, 1000); })
                             << Items{m(100, "before"), m(1000, "after"), r(50, 500, "tail"),
                                      r(500, 700, "within"), r(500, 1300, "head"),
                                      r(100, 1400, "around")};
        // Inserting 300 frames at 500 shifts every position from 500 on: 600 becomes 900 and 1500
        // becomes 1800. Regions that span 500, such as "tail" (50..700 to 50..1000), grow.
        const Items inserted{m(100, "before"), m(900, "inside"), m(1800, "after"),
                             r(50, 1000, "tail"), r(1000, 1500, "within"), r(1200, 2100, "head"),
                             r(100, 2200, "around")};
        QTest::newRow("insert silence")
            << Edit([](Twavefile &d) { d.InsertSilence(500, 300); }) << inserted;
        // Paste inserts the 300 frames copied before the run, so it moves the markers exactly as
        // 300 frames of silence do.
        QTest::newRow("paste") << Edit([](Twavefile &d) { d.Paste(500); }) << inserted;
        // Only positions inside 500..1000 are mirrored: 600 becomes 1500 - 600 = 900. The end 700
        // of "tail" becomes 800, and the start 900 of "head" becomes 600.
        QTest::newRow("reverse range")
            << Edit([](Twavefile &d) { d.Reverse(500, 1000); })
            << Items{m(100, "before"), m(900, "inside"), m(1500, "after"), r(50, 800, "tail"),
                     r(800, 1200, "within"), r(600, 1800, "head"), r(100, 1900, "around")};
        // Reversing all 2000 frames mirrors every position as 2000 - x, with region ends swapped:
        // 100 becomes 1900, and "tail" 50..700 becomes 1300..1950.
        QTest::newRow("reverse whole")
            << Edit([](Twavefile &d) { d.Reverse(); })
            << Items{m(1900, "before"), m(1400, "inside"), m(500, "after"), r(1300, 1950, "tail"),
                     r(800, 1300, "within"), r(200, 1100, "head"), r(100, 1900, "around")};
        // Every expected position is twice the original: 100 becomes 200 and 1500 becomes 3000.
        QTest::newRow("resample doubles positions")
            << Edit([](Twavefile &d) { d.Resample(16000, 0); })
            << Items{m(200, "before"), m(1200, "inside"), m(3000, "after"), r(100, 1400, "tail"),
                     r(1400, 2400, "within"), r(1800, 3600, "head"), r(200, 3800, "around")};
        // Edits that keep the length and the order of frames leave the markers as they were, and
        // they emit no further OnMarkers (see the count check below).
        QTest::newRow("amplify leaves them")
            << Edit([](Twavefile &d) { d.Amplify(50, 500, 1000); }) << unchanged;
        QTest::newRow("fade leaves them")
            << Edit([](Twavefile &d) { d.FadeIn(500, 1000); }) << unchanged;
        QTest::newRow("channels leave them")
            << Edit([](Twavefile &d) { d.ChangeChannels(1); }) << unchanged;
    }

    void editsMoveMarkersAndUndoBringsThemBack()
    {
        QFETCH(Edit, edit);
        QFETCH(Items, after);
        EditFixture f(2, ramp(2000));
        Twavefile &doc = f.Doc;
        // The copy gives the paste row its 300 frames. It runs before the spy exists, so it adds
        // nothing to the count.
        QVERIFY(f.run([](Twavefile &d) { d.Copy(0, 300); }));  // what paste inserts
        QSignalSpy changed(&doc, &Twavefile::OnMarkers);
        QVERIFY(doc.SetMarkers(listOf(original())));
        QCOMPARE(changed.count(), 1);
        const QString before = doc.StoreName;

        QVERIFY(f.run(edit));
        QVERIFY(doc.StoreName != before);
        QCOMPARE(doc.Markers.Items(), listOf(after).Items());
        // One signal comes from SetMarkers, plus one more when the edit moved the markers.
        QCOMPARE(changed.count(), after == original() ? 1 : 2);

        QVERIFY(f.run([](Twavefile &d) { d.Undo(); }));
        // Undo brings back the earlier store name together with the markers that belong to that
        // state.
        QCOMPARE(doc.StoreName, before);
        QCOMPARE(doc.Markers.Items(), listOf(original()).Items());
        QVERIFY(f.run([](Twavefile &d) { d.Redo(); }));
        QCOMPARE(doc.Markers.Items(), listOf(after).Items());
        // When the markers differ, undo and redo each emit once more: 2 + 1 + 1 = 4.
        QCOMPARE(changed.count(), after == original() ? 1 : 4);
    }

    // Marker and tag changes sit between the store steps: each is undone and redone at once in
    // its place, and never makes a store.
    void markerStepsAmongStoreSteps()
    {
        EditFixture f(2, ramp(2000));
        Twavefile &doc = f.Doc;
        const QString s0 = doc.StoreName;
        const TMarkerList a = listOf({m(100, "a")});
        const TMarkerList ab = listOf({m(100, "a"), r(1200, 1500, "b")});
        TAudioTags titled;
        titled.set(QStringLiteral("title"), QStringLiteral("T"));

        QVERIFY(doc.SetMarkers(a));
        QVERIFY(doc.Modified);
        // Setting an equal list returns false and adds no history step.
        QVERIFY(!doc.SetMarkers(a));  // equal: no step
        QCOMPARE(doc.StoreName, s0);
        // Deleting 50 frames shifts marker "a" from 100 to 50.
        QVERIFY(f.run([](Twavefile &d) { d.Delete(0, 50); }));  // a: 100 -> 50
        const QString s1 = doc.StoreName;
        QVERIFY(doc.SetTags(titled));
        QVERIFY(doc.SetMarkers(ab));
        // A snapshot of the fixture's files, kept for the check at the end that marker and tag
        // steps created none.
        const QStringList files = f.files();

        // One undo or redo, followed by the store name, markers and tag state expected after it.
        struct Step {
            bool undo;
            QString store;
            TMarkerList markers;
            bool titled;
        };
        const TMarkerList moved = listOf({m(50, "a")});
        // Undo runs back through the marker step, then the tag step, then the delete (which
        // restores s0 and the unmoved "a"), then the first marker step. Redo then walks forward
        // again in the opposite order.
        const Step steps[] = {{true, s1, moved, true},  {true, s1, moved, false},
                              {true, s0, a, false},     {true, s0, {}, false},
                              {false, s0, a, false},    {false, s1, moved, false},
                              {false, s1, moved, true}, {false, s1, ab, true}};
        for (const Step &step : steps) {
            const QString storeBefore = doc.StoreName;
            // A step that keeps the store name is a marker or tag step. It is applied at once,
            // with no operation left running; steps that change the store go through the fixture.
            if (step.store == storeBefore) {
                step.undo ? doc.Undo() : doc.Redo();
                QVERIFY(!doc.Busy);  // at once, no operation
            } else {
                QVERIFY(f.run([&](Twavefile &d) { step.undo ? d.Undo() : d.Redo(); }));
            }
            QCOMPARE(doc.StoreName, step.store);
            QCOMPARE(doc.Markers, step.markers);
            QCOMPARE(doc.Tags == titled, step.titled);
        }
        // After redoing all four steps, there is nothing left to redo.
        QVERIFY(!doc.CanRedo());
        QCOMPARE(f.files(), files);  // marker steps made no store

        // Closing clears both the markers and the history, and after that SetMarkers fails.
        doc.Close();
        QVERIFY(doc.Markers.IsEmpty());
        QVERIFY(!doc.CanUndo());
        QVERIFY(!doc.SetMarkers(a));  // nothing open
    }

    // The record a crash leaves names the markers of the current state, of each history entry
    // and of each marker step, and reads back as written.
    void recordKeepsMarkers()
    {
        EditFixture f(2, ramp(2000));
        Twavefile &doc = f.Doc;
        // The names contain a space, a percent sign, non-ASCII letters and a tab, so the record's
        // encoding must carry them unchanged.
        QVERIFY(doc.SetMarkers(listOf({m(100, "a b%c"), r(300, 400, "Ünïcode\tname")})));
        QVERIFY(f.run([](Twavefile &d) { d.Delete(0, 50); }));
        QVERIFY(doc.SetMarkers(listOf({m(7, "later")})));
        QFile recordFile(doc.WorkspaceFolder() + QStringLiteral("record"));
        QVERIFY(recordFile.open(QIODevice::ReadOnly));
        const TWorkspaceRecord record = TWorkspaceRecord::parse(recordFile.readAll());
        QCOMPARE(record.Markers, doc.Markers);
        // The single history entry belongs to the delete and holds the markers as they were before
        // it.
        QCOMPARE(record.HistoryMarkers.size(), size_t(1));
        QCOMPARE(record.HistoryMarkers[0], listOf({m(100, "a b%c"), r(300, 400, "Ünïcode\tname")}));
        // There are two marker steps. The second one holds the list it replaced, already moved by
        // the delete (100 to 50, 300..400 to 250..350), and its Depth of 1 places it after the one
        // store step.
        QCOMPARE(record.TagUndo.size(), size_t(2));
        QCOMPARE(record.TagUndo[1].Markers, listOf({m(50, "a b%c"), r(250, 350, "Ünïcode\tname")}));
        QCOMPARE(record.TagUndo[1].Depth, qsizetype(1));
        // Parsing what serialise wrote and serialising it again gives the same text.
        QCOMPARE(TWorkspaceRecord::parse(record.serialise()).serialise(), record.serialise());
    }
};

QTEST_MAIN(tst_TMetadataHistory)
#include "tst_TMetadataHistory.moc"
