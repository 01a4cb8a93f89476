// Markers in WAV files: our cue/adtl chunks read back, chunks as other tools write them, and
// damaged chunks that must never fail an open.
#include "audio/WavMarkerChunks.h"

#include <QTest>
#include <QtEndian>

namespace {

// Returns the four bytes of V in little-endian order, the order RIFF uses for sizes and counts.
// For example, u32(2) gives the bytes 02 00 00 00.
QByteArray u32(uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}
// Builds a chunk from its id, the body size, the body, and one zero pad byte when the size is odd.
// The size field counts only the body, so a 5-byte body makes 4 + 4 + 5 + 1 = 14 bytes.
QByteArray chunk(const char *id, const QByteArray &body)
{
    return QByteArray(id, 4) + u32(uint32_t(body.size())) + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
}
QByteArray point(uint32_t id, uint32_t frame)
{
    // One 24-byte cue point. Frame goes in both the second and the last word, and the two words
    // after "data" are zero.
    return u32(id) + u32(frame) + "data" + u32(0) + u32(0) + u32(frame);
}
// A small 8 kHz mono 16-bit WAV of Frames frames followed by Extra chunks.
QByteArray wave(uint32_t frames, const QByteArray &extra)
{
    // The two hex pieces together make the 16-byte body of the fmt chunk.
    QByteArray fmt = QByteArray::fromHex("01000100401f0000803e00000200") + QByteArray::fromHex("1000");
    // The data body holds two zero bytes per frame. Extra comes after it, so marker chunks follow
    // the audio the way appended chunks do.
    QByteArray body = "WAVE" + chunk("fmt ", fmt) + chunk("data", QByteArray(frames * 2, '\0')) + extra;
    // The RIFF size counts everything after its own field: "WAVE" and every chunk.
    return "RIFF" + u32(uint32_t(body.size())) + body;
}
using Items = QList<TMarker>;

}  // namespace

class tst_WavMarkerChunks : public QObject {
    Q_OBJECT
private slots:
    void roundTrip()
    {
        TMarkerList list;
        list.Add({0, 0, QStringLiteral("Start")});
        list.Add({100, 700, QString::fromUtf8("Strophe \xc3\xbc")});
        list.Add({900, 900, QString()});
        // The frame count passed to Read matches the data chunk. The damaged cases show that
        // markers are checked and clamped against this count.
        const auto read = TWavMarkerChunks::Read(wave(1000, TWavMarkerChunks::Write(list)), 1000);
        QCOMPARE(read.Markers, list);
        QCOMPARE(read.Skipped, 0);
        // An empty list writes no bytes at all, not empty cue or LIST chunks.
        QVERIFY(TWavMarkerChunks::Write(TMarkerList()).isEmpty());
    }

    // Chunks as another program writes them: ids not in order, a Latin-1 label, a region named
    // only in its ltxt, and a LIST/INFO chunk beside the adtl one.
    void otherWriters()
    {
        // Id 7 at frame 4000 comes before id 3 at frame 100. The expected list puts frame 100
        // first, so the cue order does not decide the order read.
        const QByteArray cue = chunk("cue ", u32(2) + point(7, 4000) + point(3, 100));
        // The labl names id 7 with a NUL-ended label. The ltxt gives id 3 a length of 50 with
        // purpose "rgn ", eight zero bytes, then the text "Take 1". That makes a region from 100
        // to 100 + 50 = 150.
        const QByteArray adtl = chunk("LIST", "adtl" + chunk("labl", u32(7) + "Ende\xe4" + '\0')
                                                  + chunk("ltxt", u32(3) + u32(50) + "rgn " + QByteArray(8, '\0') + "Take 1"));
        // This LIST chunk has type INFO, not adtl, so its INAM must not turn into a marker name.
        const QByteArray info = chunk("LIST", "INFO" + chunk("INAM", "title\0"));
        // The INFO chunk comes first, so the reader must search every chunk after data rather than
        // expect cue first.
        const auto read = TWavMarkerChunks::Read(wave(5000, info + cue + adtl), 5000);
        // The byte 0xe4 on its own is not valid UTF-8, and the expected name is its Latin-1
        // reading.
        QCOMPARE(read.Markers.Items(), (Items{{100, 150, QStringLiteral("Take 1")},
                                              {4000, 4000, QString::fromLatin1("Ende\xe4")}}));
    }

    // Damaged chunks: skipped or clamped, counted once, the rest still read.
    void damaged_data()
    {
        QTest::addColumn<QByteArray>("extra");
        QTest::addColumn<Items>("markers");
        QTest::addColumn<int>("skipped");
        // Names the point with id 1 "a". Most rows reuse it so that the label still has to find
        // its point.
        const QByteArray named = chunk("LIST", "adtl" + chunk("labl", u32(1) + "a\0"));
        QTest::newRow("point past the end")
            << chunk("cue ", u32(2) + point(1, 10) + point(2, 99999)) + named << Items{{10, 10, "a"}} << 1;
        QTest::newRow("duplicate id")
            << chunk("cue ", u32(2) + point(1, 10) + point(1, 20)) + named << Items{{10, 10, "a"}} << 1;
        QTest::newRow("label without a point")
            << chunk("cue ", u32(1) + point(1, 10)) + chunk("LIST", "adtl" + chunk("labl", u32(9) + "x\0"))
            << Items{{10, 10, ""}} << 1;
        QTest::newRow("count claims millions")
            << chunk("cue ", u32(5'000'000) + point(1, 10)) + named << Items{{10, 10, "a"}} << 1;
        QTest::newRow("region past the end is cut")
            << chunk("cue ", u32(1) + point(1, 900))
                   + chunk("LIST", "adtl" + chunk("ltxt", u32(1) + u32(5000) + "rgn " + QByteArray(8, '\0')))
            << Items{{900, 1000, ""}} << 0;
        QTest::newRow("truncated adtl sub-chunk")
            << chunk("cue ", u32(1) + point(1, 10)) + chunk("LIST", "adtl" + QByteArray("labl\xff\xff\0\0", 8) + "a")
            << Items{{10, 10, ""}} << 0;
        QTest::newRow("cue chunk past the file's end")
            << QByteArray("cue ") + u32(1000) + u32(1) + point(1, 10) << Items{} << 0;
    }
    void damaged()
    {
        QFETCH(QByteArray, extra);
        QFETCH(Items, markers);
        QFETCH(int, skipped);
        // Every row's chunks follow a 1000-frame data chunk.
        const auto read = TWavMarkerChunks::Read(wave(1000, extra), 1000);
        QCOMPARE(read.Markers.Items(), markers);
        QCOMPARE(read.Skipped, skipped);
    }
};

QTEST_GUILESS_MAIN(tst_WavMarkerChunks)
#include "tst_WavMarkerChunks.moc"
