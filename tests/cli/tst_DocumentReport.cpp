// What the info and index steps of tarvelo-cli report.
#include "CliProcess.h"
#include "cli/DocumentReport.h"
#include "FileSizeLimit.h"
#include "TestSignal.h"
#include "document/WaveFile.h"
#include "core/WaveFormat.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <algorithm>
#include <cmath>

class tst_DocumentReport : public QObject {
    Q_OBJECT
private:
    // Shared by every test function, which names its fixtures in it by rate, channels and bits;
    // QTemporaryDir removes the folder and its contents when the test object is destroyed.
    QTemporaryDir m_dir;

private slots:
    // The rows vary rate, channel count and bit depth; the last has zero frames, so every
    // per-channel peak stays 0 and the expected max_level takes the -90 branch.
    void infoFields_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("bits");
        QTest::newRow("8000-1-16") << 8000 << 1 << 1000 << 16;
        QTest::newRow("44100-2-16") << 44100 << 2 << 1234 << 16;
        QTest::newRow("48000-6-24") << 48000 << 6 << 600 << 24;
        QTest::newRow("44100-2-16 empty") << 44100 << 2 << 0 << 16;
    }
    void infoFields()
    {
        QFETCH(int, rate);
        QFETCH(int, channels);
        QFETCH(int, frames);
        QFETCH(int, bits);
        const std::vector<int16_t> samples = TestSignal::samples(channels, frames, rate);
        // The expected peaks come from the interleaved samples: sample i belongs to channel i %
        // channels, so with two channels samples 0, 2, 4 are channel 0 and 1, 3, 5 are channel 1.
        QList<int> peaks(channels, 0);
        for (size_t i = 0; i < samples.size(); ++i)
            peaks[int(i % channels)] = std::max(peaks[int(i % channels)], std::abs(int(samples[i])));
        // The list has one entry per channel and channels is at least 1, so max_element never
        // dereferences an empty range.
        const int maxPeak = *std::max_element(peaks.begin(), peaks.end());
        // A zero peak has no finite dB value, so -90 stands for it; otherwise the PeakToDb result
        // is rounded to the nearest integer to match the integer field.
        const int maxLevel = maxPeak == 0 ? -90 : int(std::nearbyint(PeakToDb(maxPeak)));
        QString input = m_dir.filePath(QStringLiteral("%1-%2-16.wav").arg(rate).arg(channels));
        // A 16-bit file is always written first; deeper rows convert it, so the expected peaks
        // come from these 16-bit samples.
        QVERIFY(TestSignal::writeWav16(input, rate, channels, samples));
        if (bits != 16) {
            if (!TestSignal::haveTool("sox"))
                QSKIP("sox is needed to make a 24-bit fixture");
            const QString deep = m_dir.filePath(QStringLiteral("%1-%2-%3.wav").arg(rate).arg(channels).arg(bits));
            // The expected peaks and levels are still the 16-bit ones, so the test relies on the
            // sox conversion leaving the sample values unchanged.
            QVERIFY(TestSignal::runTool("sox", {input, "-b", QString::number(bits), deep}));
            input = deep;
        }

        const CliProcess::Result result = CliProcess::run({"--quiet", input, "info"});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(result.out.endsWith('\n'));
        // Exactly one newline: the whole info report is a single JSON line.
        QCOMPARE(result.out.count('\n'), 1);
        // The keys come in the documented order.
        QStringList keys;
        // Every quoted word followed by a colon is taken as a key, including keys inside nested
        // objects; the list below matches only because a freshly written file has empty tags,
        // markers and regions.
        for (const QRegularExpressionMatch &m : QRegularExpression("\"(\\w+)\":").globalMatch(result.out))
            keys << m.captured(1);
        QCOMPARE(keys, (QStringList{"source", "channels", "rate", "samples", "duration", "data_size",
                                    "source_bits", "sample_format", "peaks", "max_peak", "max_level", "modified",
                                    "can_undo", "can_redo", "tags", "markers", "regions"}));

        // value(0) yields an empty object when no report was parsed, so the comparisons below fail
        // instead of indexing past the list.
        const QJsonObject info = result.infos().value(0);
        QCOMPARE(info["source"].toString(), input);
        QCOMPARE(info["channels"].toInt(), channels);
        QCOMPARE(info["rate"].toInt(), rate);
        QCOMPARE(info["samples"].toInt(), frames);
        // Compared exactly as doubles, e.g. 1234 / 44100 for the second row.
        QCOMPARE(info["duration"].toDouble(), double(frames) / rate);
        // More than 16 bits: a float store of 4 bytes per sample.
        QCOMPARE(info["data_size"].toInt(), frames * channels * (bits > 16 ? 4 : 2));
        QCOMPARE(info["source_bits"].toInt(), bits);
        QCOMPARE(info["sample_format"].toString(), bits > 16 ? "f32" : "s16");
        QList<int> reported;
        for (const QJsonValue v : info["peaks"].toArray())
            reported << v.toInt();
        QCOMPARE(reported, peaks);
        QCOMPARE(info["max_peak"].toInt(), maxPeak);
        QCOMPARE(info["max_level"].toInt(), maxLevel);
        QCOMPARE(info["modified"].toBool(), false);
    }

    // The tags as an object; tag steps set and remove one, each an undoable step of its own,
    // and the save after them writes what is set.
    void tagsReportedSetAndSaved()
    {
        // The file name differs from the infoFields fixtures, so this test does not overwrite
        // them.
        const QString input = m_dir.filePath("44100-2-16.tags.wav");
        QVERIFY(TestSignal::writeWav16(input, 44100, 2, TestSignal::samples(2, 4410)));
        const QString out = m_dir.filePath("tagged.flac");
        // The title value holds quotes and '=', so the split must happen at the first '='. The
        // ARTIST key is reported in lowercase. An empty value removes the tag. The single undo
        // brings back only that removal.
        const CliProcess::Result result = CliProcess::run(
            {"--quiet", input, "info", "tag", "title=Ein \"Titel\" = gut", "tag", "ARTIST=Me",
             "info", "tag", "artist=", "info", "undo", "info", "save", out});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        const QList<QJsonObject> infos = result.infos();
        // One object per info step: before tagging, after both tags, after the removal, and after
        // the undo.
        QCOMPARE(infos.size(), 4);
        QCOMPARE(infos[0]["tags"].toObject(), QJsonObject());
        QCOMPARE(infos[1]["tags"].toObject(),
                 QJsonObject({{"title", "Ein \"Titel\" = gut"}, {"artist", "Me"}}));
        QCOMPARE(infos[1]["modified"].toBool(), true);
        QCOMPARE(infos[1]["can_undo"].toBool(), true);
        QCOMPARE(infos[2]["tags"].toObject(), QJsonObject({{"title", "Ein \"Titel\" = gut"}}));
        QCOMPARE(infos[3]["tags"].toObject(), infos[1]["tags"].toObject());
        // After undoing the removal, the removal can be redone.
        QCOMPARE(infos[3]["can_redo"].toBool(), true);

        // Reopening the saved FLAC shows that the state after the undo, with both tags, is what
        // was written.
        const CliProcess::Result saved = CliProcess::run({"--quiet", out, "info"});
        QVERIFY2(saved.exitCode == 0, qPrintable(saved.err));
        QCOMPARE(saved.infos().value(0)["tags"].toObject(), infos[1]["tags"].toObject());
    }

    void unknownTagKey()
    {
        // No in.wav is created; exit code 2 is the code these tests expect for an argument refused
        // before any work is done.
        const CliProcess::Result result = CliProcess::run({"in.wav", "tag", "mood=calm"});
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains("tag: 'mood=calm' must be KEY=VALUE with KEY one of title,"),
                 qPrintable(result.err));
    }

    // The source name is a JSON string whatever characters the path holds.
    void sourceNameIsEscaped()
    {
        // The name holds a double quote, a backslash, a UTF-8 é and a tab. Each of these must be
        // escaped in JSON, and the parsed value must equal the path exactly.
        const QString input = m_dir.filePath(QString::fromUtf8("a \"quoted\" \\ name \xc3\xa9\t.wav"));
        QVERIFY(TestSignal::writeWav16(input, 8000, 1, TestSignal::samples(1, 10, 8000)));
        const CliProcess::Result result = CliProcess::run({"--quiet", input, "info"});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QCOMPARE(result.infos().value(0)["source"].toString(), input);
    }

    // Raw little-endian (min, max) pairs, block × channels + channel, as the document holds
    // them after opening and after an edit.
    void indexDump_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("percent");
        QTest::newRow("opened") << QStringList{} << 100;
        // The expected values scale every one of the 1300 frames, so the test expects this amplify
        // step to halve the whole signal.
        QTest::newRow("amplified") << QStringList{"amplify", "50", "0", "1300"} << 50;
    }
    void indexDump()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, percent);
        // 1300 = 512 + 512 + 276, so the third block holds 276 frames.
        constexpr int Channels = 2, Frames = 1300;  // two whole blocks and a short one
        const QString input = m_dir.filePath("44100-2-16-index.wav");
        std::vector<int16_t> samples = TestSignal::samples(Channels, Frames, 44100);
        QVERIFY(TestSignal::writeWav16(input, 44100, Channels, samples));
        const QString dump = m_dir.filePath("index.raw");
        const CliProcess::Result result =
            CliProcess::run(QStringList{"--quiet", input} + steps + QStringList{"index", dump});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));

        // Integer arithmetic truncates toward zero, e.g. -3 × 50 / 100 = -1 and 3 × 50 / 100 = 1;
        // the test expects the document to hold exactly these values.
        for (int16_t &s : samples)
            s = int16_t(s * percent / 100);
        QList<int16_t> expected;
        // Blocks of 512 frames. Within each block, one (min, max) pair per channel in channel
        // order, so the order is block-major.
        for (int first = 0; first < Frames; first += 512) {
            for (int c = 0; c < Channels; ++c) {
                // The minimum starts at the largest int16_t and the maximum at the smallest, so
                // the first sample replaces both.
                int16_t lo = 32767, hi = -32768;
                for (int f = first; f < std::min(first + 512, Frames); ++f) {
                    lo = std::min(lo, samples[f * Channels + c]);
                    hi = std::max(hi, samples[f * Channels + c]);
                }
                expected << lo << hi;
            }
        }
        QFile file(dump);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Each value is two bytes: 3 blocks × 2 channels × 2 values × 2 bytes = 24 bytes.
        QCOMPARE(bytes.size(), expected.size() * 2);
        QList<int16_t> actual;
        for (qsizetype i = 0; i < bytes.size(); i += 2)
            actual << qFromLittleEndian<int16_t>(bytes.constData() + i);
        QCOMPARE(actual, expected);
    }

    void reportWriteFailures_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("stdoutFile");
        QTest::addColumn<QString>("message");
        // A path under a folder that does not exist cannot be opened. The message is matched only
        // up to the colon because the reason follows it.
        QTest::newRow("index into a missing folder")
            << QStringList{"index", "/nonexistent-folder/i.raw"} << QString()
            << "tarvelo-cli: cannot write the index to /nonexistent-folder/i.raw: ";
        // Writes to /dev/full fail because the device reports that no space is left, so the info
        // report cannot reach standard output.
        QTest::newRow("info to a full stdout")
            << QStringList{"info"} << "/dev/full" << "tarvelo-cli: cannot write to standard output";
    }
    void reportWriteFailures()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, stdoutFile);
        QFETCH(QString, message);
        const QString input = m_dir.filePath("8000-1-16.wav");
        QVERIFY(TestSignal::writeWav16(input, 8000, 1, TestSignal::samples(1, 100, 8000)));
        // A temp folder per data row, so files left by one row cannot show up in another row's
        // leftovers.
        const QString temp = m_dir.filePath("temp-" + QString::fromLatin1(QTest::currentDataTag()));
        // A QProcess is started directly so that its standard output can be redirected to a file.
        QProcess process;
        process.setProcessEnvironment(CliProcess::environment());
        if (!stdoutFile.isEmpty())
            process.setStandardOutputFile(stdoutFile);
        process.start(TARVELO_CLI, QStringList{"--quiet", "--temp", temp, input} + steps);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // Exit code 1 marks a failure while running, as opposed to 2 for refused arguments.
        QCOMPARE(process.exitCode(), 1);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith(message), qPrintable(err));
        // Even after the failed write, nothing may remain in the temp folder.
        QCOMPARE(CliProcess::leftovers(temp), QStringList());
    }

    // An index that cannot be written completely (the disk fills up) leaves no new FILE and an
    // existing FILE as it was.
    void failedIndexLeavesNoFile_data()
    {
        QTest::addColumn<bool>("existed");
        QTest::newRow("new file") << false;
        QTest::newRow("existing file") << true;
    }
    void failedIndexLeavesNoFile()
    {
        QFETCH(bool, existed);
        // A folder per row keeps each row's leftovers list limited to its own files.
        const QString folder = m_dir.filePath(QStringLiteral("index-") + QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/i.raw");
        if (existed) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        Twavefile doc;
        // 4096 entries are written as 4096 × 4 = 16384 bytes, well over the 1024-byte limit below.
        doc.Index.resize(4096);  // 16 KiB of index
        QString error;
        {
            // The limit holds only inside this block, so the second writeIndex call below runs
            // without it.
            FileSizeLimit full(1024);
            QVERIFY(full.active());
            error = DocumentReport::writeIndex(doc, target);
        }
        QVERIFY(!error.isEmpty());
        // The only file allowed in the folder is the old i.raw, so any temporary file from the
        // failed write counts as a leftover.
        const QStringList expected = existed ? QStringList{"i.raw"} : QStringList{};
        QCOMPARE(CliProcess::leftovers(folder), expected);
        if (existed) {
            QFile old(target);
            QVERIFY(old.open(QIODevice::ReadOnly));
            QCOMPARE(old.readAll(), QByteArray("old"));
        }
        // An empty string means success; the full 16384 bytes then replace the old three-byte
        // file.
        QCOMPARE(DocumentReport::writeIndex(doc, target), QString());
        QCOMPARE(QFileInfo(target).size(), 4096 * 4);
    }
};

QTEST_GUILESS_MAIN(tst_DocumentReport)
#include "tst_DocumentReport.moc"
