// Export of each region as its own file: the pieces and their file names, files holding exactly
// what saverange writes of the same frames with the piece's title and track number (also when
// several are written at once, and at the document's depth), never replacing a file without
// asking, and a cancel or failure that leaves only finished files.
#include "AudioProbe.h"
#include "EditFixture.h"
#include "core/EngineError.h"
#include "document/ExportOperation.h"
#include "audio/FLACWriter.h"
#include "document/SaveOperation.h"
#include "document/ReplacementFile.h"
#include "TestSignal.h"
#include "audio/WAVWriter.h"
#include "document/WaveFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtEndian>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Items = QList<TMarker>;
constexpr int Rate = 8000;

TMarker m(int64_t at, const QString &name) { return {at, at, name}; }
TMarker r(int64_t a, int64_t b, const QString &name) { return {a, b, name}; }

TMarkerList listOf(const Items &items)
{
    TMarkerList list;
    for (const TMarker &item : items)
        list.Add(item);
    return list;
}

QString spans(const std::vector<TExportPiece> &pieces)
{
    QStringList out;
    for (const TExportPiece &p : pieces)
        out << QStringLiteral("%1:%2-%3 %4").arg(p.Number).arg(p.Start).arg(p.Stop).arg(p.Name);
    return out.join(QStringLiteral(", "));
}

// The body of a RIFF file's data chunk.
QByteArray dataChunk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const qsizetype size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
        if (bytes.mid(at, 4) == "data")
            return bytes.mid(at + 8, size);
        at += 8 + size + size % 2;
    }
    return {};
}

// Plants a symbolic link Name -> Target from a second process (as another user when root may
// say so), as whoever shares the folder would.
bool plantLink(const QString &Target, const QString &Name)
{
    QStringList command{QStringLiteral("ln"), QStringLiteral("-s"), Target, Name};
    if (::geteuid() == 0)
        command = QStringList{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                              QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups")}
            + command;
    return QProcess::execute(command.takeFirst(), command) == 0;
}

QByteArray contentOf(const QString &Name)
{
    QFile file(Name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class tst_ExportOperation : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        SaveOperation::MakeWriter = nullptr;
        ReplacementFile::BeforeCommit = nullptr;
        ExportOperation::Threads = 0;
    }

    // Exporting into a folder others may write: another process plants links at the names of
    // the pieces once the first file is being written (or at a piece's own name between its
    // check and its commit). No piece follows or replaces them: the private file keeps its
    // content, nothing is made in the private folder, and the message says which name was taken.
    void linksPlantedWhileExportingAreLeftAlone_data()
    {
        QTest::addColumn<QString>("pointsTo");  // "file": a private file; "folder": a new name
        QTest::addColumn<bool>("atOwnCommit");
        QTest::newRow("link to a private file") << "file" << false;
        QTest::newRow("link into a private folder") << "folder" << false;
        QTest::newRow("link at the name being committed") << "file" << true;
    }
    void linksPlantedWhileExportingAreLeftAlone()
    {
        QFETCH(QString, pointsTo);
        QFETCH(bool, atOwnCommit);
        EditFixture f(1, TestSignal::samples(1, 3000, Rate), Rate);
        Twavefile &doc = f.Doc;
        QVERIFY(doc.SetMarkers(listOf({r(0, 1000, "a"), r(1000, 2000, "b"), r(2000, 3000, "c")})));
        const QString shared = f.Dir.filePath("shared");
        const QString secret = f.Dir.filePath("private");
        QVERIFY(QDir().mkpath(shared));
        QVERIFY(QDir().mkpath(secret));
        QVERIFY(::chmod(QFile::encodeName(f.Dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(shared).constData(), 01777) == 0);
        QVERIFY(::chmod(QFile::encodeName(secret).constData(), 0700) == 0);
        const QString victim = secret + "/only-mine";
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("mine");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        const QString pointed = pointsTo == QLatin1String("file") ? victim : secret + "/new.wav";
        const QString taken = shared + (atOwnCommit ? "/01 a.wav" : "/02 b.wav");
        ExportOperation::Threads = 1;  // in order: the links are there before piece 2 starts
        bool planted = false;
        ReplacementFile::BeforeCommit = [&](const QString &) {
            if (!std::exchange(planted, true))
                QVERIFY(plantLink(pointed, taken));
        };
        QVERIFY(!f.run(
            [&](Twavefile &d) { QVERIFY(d.ExportRegions({shared, "{n} {name}", "wav"})); }));
        QVERIFY(planted);
        QVERIFY2(doc.ErrorText.contains(taken) && doc.ErrorText.contains("exists already"),
                 qPrintable(doc.ErrorText));
        QCOMPARE(contentOf(victim), QByteArray("mine"));
        QVERIFY(!QFileInfo::exists(secret + "/new.wav"));
        QVERIFY(QFileInfo(taken).isSymLink());
        const QStringList left = QDir(shared).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(left,
                 atOwnCommit ? QStringList{"01 a.wav"} : QStringList({"01 a.wav", "02 b.wav"}));
    }

    // Two regions named alike whose names reach the file-name limit: the mark that tells them
    // apart survives the shortening, so the export finds two names and ends.
    void alikeNamesAtTheLimitStayApart_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::newRow("300-byte name") << "{name}" << QString(300, QChar('x'));
        QTest::newRow("long source name") << "{source} {name}" << QStringLiteral("same");
    }
    void alikeNamesAtTheLimitStayApart()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        EditFixture f(1, TestSignal::samples(1, 2000, Rate), Rate);
        Twavefile &doc = f.Doc;
        doc.SourceName = f.Dir.filePath(QString(250, QChar('s')) + ".wav");
        QVERIFY(doc.SetMarkers(listOf({r(0, 1000, name), r(1000, 2000, name)})));
        const QString folder = f.Dir.filePath("export");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(f.run([&](Twavefile &d) { QVERIFY(d.ExportRegions({folder, pattern, "wav"})); }));
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QCOMPARE(left.size(), 2);
        for (const QString &file : left)
            QVERIFY(file.toUtf8().size() <= 255);
        QVERIFY2(left[0].endsWith(" (2).wav") || left[1].endsWith(" (2).wav"),
                 qPrintable(left.join(", ")));
    }

    void pieces_data()
    {
        QTest::addColumn<Items>("markers");
        QTest::addColumn<QString>("expected");
        QTest::newRow("regions, markers ignored")
            << Items{m(5, "m"), r(100, 200, "b"), r(10, 50, "a")} << "1:10-50 a, 2:100-200 b";
        QTest::newRow("spans between markers")
            << Items{m(300, "c"), m(0, "a"), m(100, "b")} << "1:0-100 a, 2:100-300 b";
        QTest::newRow("one marker, nothing") << Items{m(10, "x")} << "";
        QTest::newRow("markers at one place, no empty piece")
            << Items{m(10, "x"), m(10, "y"), m(20, "z")} << "1:10-20 y";
    }
    void pieces()
    {
        QFETCH(Items, markers);
        QFETCH(QString, expected);
        QCOMPARE(spans(ExportOperation::Pieces(listOf(markers))), expected);
    }

    void fileName_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("number and name") << "{n} {name}" << "Verse" << 3 << "02 Verse.wav";
        QTest::newRow("source, wide number") << "{source}-{n}" << "x" << 120 << "talk-002.wav";
        QTest::newRow("slash") << "{name}" << "a/b\\c" << 3 << "a_b_c.wav";
        QTest::newRow("dot dot") << "{name}" << ".." << 3 << "_..wav";
        QTest::newRow("hidden") << "{name}" << ".secret" << 3 << "_secret.wav";
        QTest::newRow("control characters") << "{name}" << "tab\there\nnow\x7f" << 3
                                            << "tab_here_now_.wav";
        QTest::newRow("empty name") << "{name}" << "" << 3 << "02.wav";
        QTest::newRow("folder in pattern") << "../{name}" << "up" << 3 << "_._up.wav";
    }
    void fileName()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QString, expected);
        const TExportPiece piece{0, 10, name, 2, {}};
        QCOMPARE(ExportOperation::FileName(pattern, piece, count, "/rec/talk.mp3", "wav"), expected);
    }

    // Names of 2-byte characters past 255 bytes are cut at a character, the extension kept.
    void longNameCutAtACharacter()
    {
        const TExportPiece piece{0, 10, QString(300, QChar(0xe9)), 1, {}};
        const QString name = ExportOperation::FileName("{name}", piece, 1, "s.wav", "flac");
        QVERIFY(name.toUtf8().size() <= 255);
        QVERIFY(name.toUtf8().size() >= 254);
        QVERIFY(name.endsWith(".flac"));
        QCOMPARE(QString::fromUtf8(name.toUtf8()), name);
    }

    // Each file holds the samples saverange writes of its frames, its title and track number,
    // and the source's other tags; an existing file is replaced only after asking.
    void exportWritesEachRegion_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::addColumn<unsigned>("threads");  // pieces written at once by encoding formats
        QTest::newRow("WAV") << "wav" << 2u;
        QTest::newRow("FLAC, one at a time") << "flac" << 1u;
        QTest::newRow("FLAC, two at once") << "flac" << 2u;
        QTest::newRow("MP3, three at once") << "mp3" << 3u;
        QTest::newRow("Ogg Vorbis, two at once") << "ogg" << 2u;
    }
    void exportWritesEachRegion()
    {
        QFETCH(QString, extension);
        QFETCH(unsigned, threads);
        ExportOperation::Threads = threads;
        EditFixture f(2, TestSignal::samples(2, 4000, Rate), Rate);
        Twavefile &doc = f.Doc;
        TAudioTags tags;
        tags.set("artist", "Someone");
        tags.set("title", "Whole");
        QVERIFY(doc.SetTags(tags));
        QVERIFY(doc.SetMarkers(listOf({r(0, 1000, "Intro"), r(1000, 2500, "Talk/Q&A"),
                                       r(2500, 4000, "Outro"), m(1200, "inside")})));
        const QString folder = f.Dir.filePath("export");
        QVERIFY(QDir().mkpath(folder));
        // The settings as they are.
        doc.AskMp3Settings = [](TMP3Settings &) { return true; };
        doc.AskVorbisSettings = [](TVorbisSettings &) { return true; };

        QSignalSpy notes(&doc, &Twavefile::OnNote);
        QVERIFY(f.run([&](Twavefile &d) {
            QVERIFY(d.ExportRegions({folder, "{n} {name}", extension}));
        }));
        const QStringList names{"01 Intro." + extension, "02 Talk_Q&A." + extension,
                                "03 Outro." + extension};
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);
        QCOMPARE(notes.size(), 1);

        const int64_t ranges[][2] = {{0, 1000}, {1000, 2500}, {2500, 4000}};
        const char *titles[] = {"Intro", "Talk/Q&A", "Outro"};
        for (int i = 0; i < 3; ++i) {
            const QString file = QDir(folder).filePath(names[i]);
            const QString single = f.Dir.filePath("single." + extension);
            QVERIFY(f.run([&](Twavefile &d) { d.SaveRange(single, ranges[i][0], ranges[i][1]); }));
            QCOMPARE(AudioProbe::decode16(file), AudioProbe::decode16(single));
            if (extension == "wav")  // the data chunks, byte for byte
                QCOMPARE(dataChunk(file), dataChunk(single));
            const auto exported = std::make_unique<Twavefile>();
            exported->TempFolder = f.Dir.filePath("reopen");
            QSignalSpy ready(exported.get(), &Twavefile::OnReady);
            exported->Open(file);
            QVERIFY(ready.wait(20000));
            // ffmpeg decodes a Vorbis stream's last block whole, past the length the last page
            // gives: the file's length is that one.
            if (extension == "ogg")
                QCOMPARE(qRound64(AudioProbe::probe(file).duration * Rate), ranges[i][1] - ranges[i][0]);
            else
                QCOMPARE(exported->Samples, ranges[i][1] - ranges[i][0]);
            QCOMPARE(exported->Tags.Fields.value("title"), QString(titles[i]));
            QCOMPARE(exported->Tags.Fields.value("track"), QString::number(i + 1));
            QCOMPARE(exported->Tags.Fields.value("artist"), QString("Someone"));
            if (i == 1 && extension != "ogg")  // Ogg files carry no markers
                QCOMPARE(exported->Markers.Items(),
                         listOf({r(0, 1500, "Talk/Q&A"), m(200, "inside")}).Items());
        }

        // Existing files: without the hook nothing starts; declined, nothing starts; agreed,
        // they are replaced.
        QString problem;
        QVERIFY(!doc.ExportRegions({folder, "{n} {name}", extension}, &problem));
        QVERIFY2(problem.contains(names[0]), qPrintable(problem));
        QStringList asked;
        doc.AskOverwrite = [&](const QStringList &files) {
            asked = files;
            return false;
        };
        QVERIFY(!doc.ExportRegions({folder, "{n} {name}", extension}, &problem));
        QCOMPARE(problem, QString());
        QCOMPARE(asked.size(), 3);
        doc.AskOverwrite = [](const QStringList &) { return true; };
        QVERIFY(f.run([&](Twavefile &d) {
            QVERIFY(d.ExportRegions({folder, "{n} {name}", extension}));
        }));
    }

    // Cancelled while the second file is written: the first stays, the second is gone, the
    // third never started, and the note names the finished one.
    void cancelLeavesOnlyFinishedFiles()
    {
        EditFixture f(2, TestSignal::samples(2, 3000, Rate), Rate);
        Twavefile &doc = f.Doc;
        QVERIFY(doc.SetMarkers(listOf({r(0, 1000, "a"), r(1000, 2000, "b"), r(2000, 3000, "c")})));
        const QString folder = f.Dir.filePath("export");
        QVERIFY(QDir().mkpath(folder));
        ExportOperation::Threads = 1;  // in order, so the cancel falls in the second file
        int made = 0;
        SaveOperation::MakeWriter = [&](const QString &, const QString &file) {
            if (++made == 2)
                doc.CancelRequested = true;
            return std::make_unique<TWAVWriter>(file);
        };
        QSignalSpy cancelled(&doc, &Twavefile::OnCancelled);
        QSignalSpy notes(&doc, &Twavefile::OnNote);
        QVERIFY(!f.run([&](Twavefile &d) { QVERIFY(d.ExportRegions({folder, "{name}", "wav"})); }));
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"a.wav"});
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0][0].toString(), QString("Export cancelled; these files were finished: a.wav"));
    }

    // An export to an encoded format asks for its settings as Save As does; declined, nothing
    // starts and nothing is written.
    void encoderSettingsAskedFirst_data()
    {
        QTest::addColumn<QString>("extension");
        QTest::newRow("MP3") << "mp3";
        QTest::newRow("Opus") << "opus";
        QTest::newRow("Ogg Vorbis") << "ogg";
    }
    void encoderSettingsAskedFirst()
    {
        QFETCH(QString, extension);
        EditFixture f(2, TestSignal::samples(2, 3000, Rate), Rate);
        Twavefile &doc = f.Doc;
        QVERIFY(doc.SetMarkers(listOf({r(0, 1000, "a"), r(1000, 3000, "b")})));
        const QString folder = f.Dir.filePath("export");
        QVERIFY(QDir().mkpath(folder));
        QStringList asked;
        doc.AskMp3Settings = [&](TMP3Settings &) { asked << "mp3"; return false; };
        doc.AskOpusSettings = [&](TOpusSettings &) { asked << "opus"; return false; };
        doc.AskVorbisSettings = [&](TVorbisSettings &) { asked << "ogg"; return false; };
        QString problem = "unchanged";
        QVERIFY(!doc.ExportRegions({folder, "{name}", extension}, &problem));
        QCOMPARE(problem, QString());
        QCOMPARE(asked, QStringList{extension});
        QVERIFY(!doc.Busy);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Pieces written at once, one of them failing: the others stop, no unfinished or temporary
    // file is left, and the message names exactly the files that are there.
    void failureWhileWritingAtOnceLeavesOnlyFinishedFiles()
    {
        EditFixture f(2, TestSignal::samples(2, 40000, Rate), Rate);
        Twavefile &doc = f.Doc;
        TMarkerList regions;
        for (int i = 0; i < 8; ++i)
            regions.Add(r(i * 5000, (i + 1) * 5000, QString::number(i + 1)));
        QVERIFY(doc.SetMarkers(regions));
        const QString folder = f.Dir.filePath("export");
        QVERIFY(QDir().mkpath(folder));
        ExportOperation::Threads = 2;
        std::atomic<int> made{0};
        SaveOperation::MakeWriter = [&](const QString &, const QString &file) -> std::unique_ptr<TAudioWriter> {
            if (++made == 3)
                throw EngineError("The disk is full.");
            return std::make_unique<TFLACWriter>(file);
        };
        QVERIFY(!f.run([&](Twavefile &d) { QVERIFY(d.ExportRegions({folder, "{name}", "flac"})); }));
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QVERIFY2(left.size() < 8, qPrintable(left.join(", ")));
        for (const QString &name : left)
            QVERIFY2(QRegularExpression("^[1-8]\\.flac$").match(name).hasMatch(), qPrintable(name));
        const QString expected = left.isEmpty()
            ? QString("The disk is full. No file was finished.")
            : QString("The disk is full. Finished: %1.").arg(left.join(", "));
        QCOMPARE(doc.ErrorText, expected);
    }

    // A document deeper than 16 bits is exported at the depth a save of it writes, each file's
    // samples those of saverange of the same frames (the old export wrote 16 bits regardless).
    void deepDocumentExportedAtItsDepth()
    {
        std::vector<float> samples;
        for (int i = 0; i < 2 * 3000; ++i)
            samples.push_back(float(std::sin(i * 0.013) * 0.8 + (i % 5) * 1e-6));
        EditFixture f(2, samples, Rate);
        Twavefile &doc = f.Doc;
        doc.SourceBits = 24;
        doc.SourceFloat = false;
        doc.SaveDepth = TSampleDepth::Int24;
        QVERIFY(doc.SetMarkers(listOf({r(0, 1000, "a"), r(1000, 3000, "b")})));
        const QString folder = f.Dir.filePath("export");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(f.run([&](Twavefile &d) { QVERIFY(d.ExportRegions({folder, "{name}", "wav"})); }));
        const QString single = f.Dir.filePath("single.wav");
        QVERIFY(f.run([&](Twavefile &d) { d.SaveRange(single, 1000, 3000); }));
        const QString piece = QDir(folder).filePath("b.wav");
        QCOMPARE(AudioProbe::probe(piece).codec, QString("pcm_s24le"));
        QCOMPARE(dataChunk(piece).size(), 2000 * 2 * 3);
        QVERIFY(dataChunk(piece) == dataChunk(single));
    }

    // Pieces of a float document written at fewer bits say so, as a save does: the export's
    // note names the depths (it said only how many files were written).
    void reducedDepthIsSaid()
    {
        std::vector<float> samples;
        for (int i = 0; i < 2 * 3000; ++i)
            samples.push_back(float(std::sin(i * 0.013) * 0.8));
        EditFixture f(2, samples, Rate);
        Twavefile &doc = f.Doc;
        doc.SourceBits = 32;
        doc.SourceFloat = true;
        doc.SaveDepth = TSampleDepth::Float32;
        doc.Dither = false;
        QVERIFY(doc.SetMarkers(listOf({r(0, 1000, "a"), r(1000, 3000, "b")})));
        const QString folder = f.Dir.filePath("export");
        QVERIFY(QDir().mkpath(folder));
        QSignalSpy notes(&doc, &Twavefile::OnNote);
        QVERIFY(f.run([&](Twavefile &d) { QVERIFY(d.ExportRegions({folder, "{name}", "flac"})); }));
        QCOMPARE(notes.size(), 1);
        QCOMPARE(notes[0][0].toString(),
                 QString("2 files written to %1. Saved as 24-bit from 32-bit float samples, rounded "
                         "to the nearest value.").arg(folder));
    }
};

QTEST_MAIN(tst_ExportOperation)
#include "tst_ExportOperation.moc"
