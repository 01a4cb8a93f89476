// Markers and regions in files: written by our saves and read back by our open for each format,
// read from files other tools made, and bad input skipped (said once) without failing the open.
#include "audio/AudioMarkers.h"
#include "EditFixture.h"
#include "TestSignal.h"
#include "document/WaveFile.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <memory>

namespace {

using Items = QList<TMarker>;

constexpr int Rate = 44100;
constexpr int Frames = 3 * Rate;

TMarker m(int64_t at, const QString &name) { return {at, at, name}; }
TMarker r(int64_t a, int64_t b, const QString &name) { return {a, b, name}; }

TMarkerList listOf(const Items &items)
{
    TMarkerList list;
    for (const TMarker &item : items)
        list.Add(item);
    return list;
}

// Opens FileName in a new document and waits for it; null when the open failed.
std::unique_ptr<Twavefile> opened(const QString &FileName, const QString &TempFolder,
                                  QStringList *Notes = nullptr)
{
    auto doc = std::make_unique<Twavefile>();
    doc->TempFolder = TempFolder;
    QSignalSpy ready(doc.get(), &Twavefile::OnReady);
    QSignalSpy notes(doc.get(), &Twavefile::OnNote);
    doc->Open(FileName);
    if (!ready.wait(30000) || !doc->Succeeded)
        return nullptr;
    if (Notes)
        for (const QList<QVariant> &note : notes)
            *Notes << note.at(0).toString();
    return doc;
}

void putLe32(QByteArray &out, uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

QByteArray riffChunk(const char *id, const QByteArray &body)
{
    QByteArray out(id, 4);
    putLe32(out, uint32_t(body.size()));
    out += body;
    if (body.size() % 2)
        out += '\0';
    return out;
}

QByteArray cuePoint(uint32_t id, uint32_t offset)
{
    QByteArray p;
    putLe32(p, id);
    putLe32(p, offset);
    p += "data";
    putLe32(p, 0);
    putLe32(p, 0);
    putLe32(p, offset);
    return p;
}

}  // namespace

class tst_AudioMarkers : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Saved by us, opened by us: every marker and region comes back with its name, beside the
    // tags. Positions on whole milliseconds, which MP3 chapters and FLAC chapter times hold.
    void roundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("WAV") << "round.wav";
        QTest::newRow("FLAC") << "round.flac";
        QTest::newRow("MP3") << "round.mp3";
        QTest::newRow("AIFF") << "round.aiff";
    }
    void roundTrip()
    {
        QFETCH(QString, name);
        EditFixture f(2, TestSignal::samples(2, Frames, Rate), Rate);
        const TMarkerList markers
            = listOf({m(0, "Start"), m(4410, "Intro ü \"quoted\""), r(8820, 44100, "Verse 1"),
                      r(44100, 88200, "Verse 2"), m(Frames, "End")});
        QVERIFY(f.Doc.SetMarkers(markers));
        TAudioTags tags;
        tags.set("title", "Song");
        QVERIFY(f.Doc.SetTags(tags));
        f.Doc.AskMp3Settings = [](TMP3Settings &) { return true; };
        const QString target = m_dir.filePath(name);
        QVERIFY(f.run([&](Twavefile &d) { d.SaveAs(target); }));

        const auto back = opened(target, f.Dir.filePath("reopen"));
        QVERIFY(back);
        QCOMPARE(back->Tags.Fields.value("title"), QString("Song"));
        TMarkerList expected = markers;
        expected.ClampTo(back->Samples);  // a decoded MP3 may end a few frames early
        QCOMPARE(back->Markers.Items(), expected.Items());
        QVERIFY(!back->Modified);
    }

    // Markers at any frame come back at that very frame from every format that holds frames:
    // WAV and AIFF count them, FLAC, Ogg Vorbis and Opus chapter times carry the decimals the
    // frame needs. MP3 chapters count whole milliseconds: the positions come back rounded, and
    // the save says how many were.
    void roundTripFrameExact_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("WAV") << "exact.wav";
        QTest::newRow("AIFF") << "exact.aiff";
        QTest::newRow("FLAC") << "exact.flac";
        QTest::newRow("Ogg Vorbis") << "exact.ogg";
        QTest::newRow("Opus") << "exact.opus";
        QTest::newRow("MP3") << "exact.mp3";
    }
    void roundTripFrameExact()
    {
        QFETCH(QString, name);
        constexpr int rate = 48000;  // Opus's own: its file holds the document's frames
        constexpr int frames = 3 * rate;
        EditFixture f(2, TestSignal::samples(2, frames, rate), rate);
        const TMarkerList markers = listOf({m(1, "one"), m(12345, "odd"), r(1001, 77777, "region"),
                                            r(96000, frames - 1, "to the end"), m(frames, "End")});
        QVERIFY(f.Doc.SetMarkers(markers));
        f.Doc.AskMp3Settings = [](TMP3Settings &) { return true; };
        f.Doc.AskOpusSettings = [](TOpusSettings &) { return true; };
        f.Doc.AskVorbisSettings = [](TVorbisSettings &) { return true; };
        const QString target = m_dir.filePath(name);
        QVERIFY(f.run([&](Twavefile &d) { d.SaveAs(target); }));

        const auto back = opened(target, f.Dir.filePath("reopen"));
        QVERIFY(back);
        const bool mp3 = name.endsWith(QLatin1String(".mp3"));
        if (!mp3) {
            QCOMPARE(back->Samples, int64_t(frames));
            QCOMPARE(back->Markers.Items(), markers.Items());
            QCOMPARE(f.Doc.SaveReport.MarkersRounded, int64_t(0));
            return;
        }
        // To the nearest millisecond, 48 frames: 1 -> 0, 12345 -> 12336, 1001 -> 1008,
        // 77777 -> 77760, 143999 -> 144000.
        TMarkerList rounded = listOf({m(0, "one"), m(12336, "odd"), r(1008, 77760, "region"),
                                      r(96000, frames, "to the end"), m(frames, "End")});
        rounded.ClampTo(back->Samples);  // a decoded MP3 may end a few frames early
        QCOMPARE(back->Markers.Items(), rounded.Items());
        QCOMPARE(f.Doc.SaveReport.MarkersRounded, int64_t(5));
        QVERIFY2(f.Doc.SaveReport.Text().contains("5 marker or region positions were rounded"),
                 qPrintable(f.Doc.SaveReport.Text()));
    }

    // A MARK chunk of 65,535 points (the most it holds), regions' starts and ends listed from
    // the last to the first: every pair is found, by name, at a cost that grows as n log n.
    void manyAiffPointsPairUp()
    {
        constexpr int regions = 32767;
        TMarkerList expected;
        QList<TMarker> items;
        for (int k = 0; k < regions; ++k)
            items.append(r(10 * k, 10 * k + 5, QStringLiteral("R%1").arg(k)));
        items.append(m(10 * regions, "last"));
        expected.AddAll(items);
        std::reverse(items.begin(), items.end());
        QByteArray points;
        uint16_t id = 0;
        const auto add = [&](int64_t at, const QByteArray &name) {
            char b[4];
            qToBigEndian<uint16_t>(++id, b);
            points.append(b, 2);
            qToBigEndian<uint32_t>(uint32_t(at), b);
            points.append(b, 4);
            points += char(name.size()) + name;
            if ((name.size() + 1) % 2)
                points += '\0';
        };
        for (const TMarker &item : std::as_const(items)) {
            add(item.Start, item.Name.toUtf8());
            if (item.IsRegion())
                add(item.End, item.Name.toUtf8() + TAudioMarkers::EndSuffix);
        }
        QByteArray body(2, '\0');
        qToBigEndian<uint16_t>(id, body.data());
        QCOMPARE(int(id), 65535);
        const TAudioMarkers::ReadResult back = TAudioMarkers::ReadAiffMarkChunk(body + points,
                                                                                 1 << 20);
        QCOMPARE(back.Skipped, 0);
        QCOMPARE(back.Markers.Items(), expected.Items());
    }

    // A cue list of more points than a file gives, in an order that puts each point into the
    // middle of those before it: the first MaxMarkers in time are taken, the rest said once.
    // A read asked to stop gives nothing and says so.
    void cueListPastTheLimit()
    {
        const qsizetype count = TAudioMarkers::MaxMarkers + 5;
        const int frames = int(count) * 2;
        QByteArray cue;
        putLe32(cue, uint32_t(count));
        for (qsizetype i = 0; i < count; ++i) {
            // 0, count - 1, 1, count - 2, ...: always between the two halves.
            const qsizetype at = i % 2 ? count - 1 - i / 2 : i / 2;
            cue += cuePoint(uint32_t(i + 1), uint32_t(2 * at));
        }
        QByteArray fmt;
        putLe32(fmt, 0x00010001);
        putLe32(fmt, 8000);
        putLe32(fmt, 16000);
        putLe32(fmt, 0x00100002);
        QByteArray body("WAVE");
        body += riffChunk("fmt ", fmt) + riffChunk("cue ", cue)
            + riffChunk("data", QByteArray(frames * 2, '\0'));
        const QString path = m_dir.filePath("many.wav");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(riffChunk("RIFF", body));
        file.close();

        const TAudioMarkers::ReadResult read = TAudioMarkers::Read(path, 8000, frames);
        QCOMPARE(read.Markers.Count(), TAudioMarkers::MaxMarkers);
        QCOMPARE(read.LeftOut, qsizetype(5));
        QCOMPARE(read.Markers.At(0).Start, int64_t(0));
        QCOMPARE(read.Markers.Items().last().Start, int64_t(2 * (TAudioMarkers::MaxMarkers - 1)));

        QStringList notes;
        const auto doc = opened(path, m_dir.filePath("many-temp"), &notes);
        QVERIFY(doc);
        QCOMPARE(doc->Markers.Count(), TAudioMarkers::MaxMarkers);
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes[0].contains("were taken, 5 left out"), qPrintable(notes[0]));

        const TAudioMarkers::ReadResult stopped
            = TAudioMarkers::Read(path, 8000, frames, [] { return true; });
        QVERIFY(stopped.Cancelled);
        QVERIFY(stopped.Markers.IsEmpty());
    }

    // A range saved holds the markers inside it, moved to its start; regions are cut to it.
    void rangeHoldsWhatIsInside()
    {
        const TMarkerList all = listOf({m(50, "before"), m(100, "at start"), m(150, "inside"),
                                        m(300, "at end"), r(20, 120, "head"), r(250, 400, "tail"),
                                        r(10, 20, "outside")});
        QCOMPARE(TAudioMarkers::InRange(all, 100, 300).Items(),
                 listOf({m(0, "at start"), m(50, "inside"), m(200, "at end"), r(0, 20, "head"),
                         r(150, 200, "tail")})
                     .Items());
    }

    // Chapters ffmpeg writes into MP3 (ID3v2 CHAP frames, each with an end: regions) and
    // CHAPTERnnn comments another tool put into a FLAC file open with their names.
    void chaptersOfAnotherTool_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<Items>("expected");
        QTest::newRow("MP3 chapters") << "tool.mp3"
                                      << QStringList{"-map_metadata", "1", "-map_chapters", "1"}
                                      << Items{r(0, Rate, "One"), r(Rate, Rate * 5 / 2, "Zwei ü")};
        QTest::newRow("FLAC comments")
            << "tool.flac"
            << QStringList{"-metadata", "CHAPTER001=00:00:00.000", "-metadata",
                           "CHAPTER001NAME=One", "-metadata", "CHAPTER002=00:00:01.500",
                           "-metadata", "CHAPTER002NAME=Zwei ü"}
            << Items{m(0, "One"), m(Rate * 3 / 2, "Zwei ü")};
    }
    void chaptersOfAnotherTool()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, options);
        QFETCH(Items, expected);
        if (!TestSignal::haveTool("ffmpeg"))
            QSKIP("ffmpeg is not installed");
        const QString source = m_dir.filePath("tool-source.wav");
        QVERIFY(TestSignal::writeWav16(source, Rate, 2, TestSignal::samples(2, Frames, Rate)));
        const QString metadata = m_dir.filePath("chapters.txt");
        QFile text(metadata);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=One\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2500\ntitle=Zwei \xc3\xbc\n");
        text.close();
        const QString target = m_dir.filePath(name);
        QVERIFY(TestSignal::runTool("ffmpeg", QStringList{"-v", "error", "-y", "-i", source, "-i",
                                                          metadata} + options + QStringList{target}));
        const auto doc = opened(target, m_dir.filePath("tool-temp"));
        QVERIFY(doc);
        QCOMPARE(doc->Markers.Items(), listOf(expected).Items());
    }

    // A WAV laid out as other programs write it: cue and adtl before the audio, a label of odd
    // length with its pad byte, a note chunk, a region length; bad items (a point past the end,
    // a repeated id, a label without a point) are left out and said once, and the audio opens.
    void wavOfAnotherToolWithBadItems()
    {
        const int frames = 1000;
        QByteArray cue;
        putLe32(cue, 5);
        cue += cuePoint(1, 100) + cuePoint(2, 400) + cuePoint(3, 5000) + cuePoint(2, 10);
        cue += cuePoint(4, 999);
        QByteArray adtl("adtl");
        QByteArray label;
        putLe32(label, 1);
        label += QByteArray("Four") + '\0';  // 9 bytes: padded
        adtl += riffChunk("labl", label);
        QByteArray region;
        putLe32(region, 2);
        putLe32(region, 200);
        region += "rgn ";
        region += QByteArray(8, '\0');
        adtl += riffChunk("ltxt", region);
        QByteArray named;
        putLe32(named, 2);
        named += QByteArray("Region") + '\0';
        adtl += riffChunk("labl", named);
        QByteArray note;
        putLe32(note, 1);
        note += QByteArray("a note") + '\0';
        adtl += riffChunk("note", note);
        QByteArray orphan;
        putLe32(orphan, 77);
        orphan += QByteArray("nobody") + '\0';
        adtl += riffChunk("labl", orphan);

        QByteArray fmt;
        putLe32(fmt, 0x00010001);  // PCM, mono
        putLe32(fmt, 8000);
        putLe32(fmt, 16000);
        putLe32(fmt, 0x00100002);  // block align 2, 16 bits
        QByteArray body("WAVE");
        body += riffChunk("fmt ", fmt) + riffChunk("cue ", cue) + riffChunk("LIST", adtl)
            + riffChunk("data", QByteArray(frames * 2, '\x01'));
        const QString path = m_dir.filePath("other.wav");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(riffChunk("RIFF", body));
        file.close();

        QStringList notes;
        const auto doc = opened(path, m_dir.filePath("other-temp"), &notes);
        QVERIFY(doc);
        QCOMPARE(doc->Samples, int64_t(frames));
        QCOMPARE(doc->Markers.Items(), listOf({m(100, "Four"), r(400, 600, "Region"), m(999, "")}).Items());
        QCOMPARE(notes.size(), 1);
        QVERIFY2(notes[0].contains("could not be read"), qPrintable(notes[0]));
    }

    // The MARK chunk: what is written reads back (regions as a pair of points); a count larger
    // than the chunk, repeated ids and points past the end are left out.
    void aiffMarkChunk()
    {
        const TMarkerList markers = listOf({m(5, "a"), r(10, 20, "odd"), m(30, "")});
        const QByteArray chunk = TAudioMarkers::AiffMarkChunk(markers);
        QCOMPARE(chunk.left(4), QByteArray("MARK"));
        QCOMPARE(chunk.size() % 2, 0);
        const QByteArray body = chunk.mid(8, qFromBigEndian<uint32_t>(chunk.constData() + 4));
        TAudioMarkers::ReadResult back = TAudioMarkers::ReadAiffMarkChunk(body, 100);
        QCOMPARE(back.Markers, markers);
        QCOMPARE(back.Skipped, 0);

        QByteArray damaged = body;
        damaged[0] = '\x7f';  // claims 32,000-odd points
        back = TAudioMarkers::ReadAiffMarkChunk(damaged, 25);  // the one at 30 lies past the end
        QCOMPARE(back.Markers, listOf({m(5, "a"), r(10, 20, "odd")}));
        QVERIFY(back.Skipped > 0);
        QCOMPARE(TAudioMarkers::ReadAiffMarkChunk(body.left(10), 100).Markers, listOf({m(5, "a")}));
    }
};

QTEST_MAIN(tst_AudioMarkers)
#include "tst_AudioMarkers.moc"
