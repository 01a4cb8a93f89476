// The command line of tarvelo-cli: usage errors exit 2 with a message and the usage text before
// anything is opened; --help prints the usage.
#include "AudioProbe.h"
#include "CliProcess.h"
#include "TestSignal.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

class tst_CliArguments : public QObject {
    Q_OBJECT
private slots:
    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("message");
        // Every "IN" in these rows becomes the path of a valid input, so only the arguments can
        // cause the error.
        QTest::newRow("no input") << QStringList{} << "tarvelo-cli: no input file";
        QTest::newRow("bad step") << QStringList{"IN", "info", "wobble"} << "unknown step 'wobble'";
        // delete takes exactly A and B. One number is not enough.
        QTest::newRow("missing argument")
            << QStringList{"IN", "delete", "5"} << "'delete' needs its arguments: delete A B";
        QTest::newRow("not a number")
            << QStringList{"IN", "delete", "a", "5"} << "delete: A must be a whole number";
        // The message shows the accepted range, 0 to 288230376151711743.
        QTest::newRow("negative length")
            << QStringList{"IN", "silence", "0", "-5"} << "silence: N must be a whole number from 0 to 288230376151711743, not '-5'";
        // This value is one more than the upper bound shown in the previous row.
        QTest::newRow("past 32 bits")
            << QStringList{"IN", "paste", "288230376151711744"} << "paste: P must be a whole number";
        QTest::newRow("reversed range")
            << QStringList{"IN", "fadein", "10", "5"} << "fadein: A (10) must not be after B (5)";
        // An optional range is given whole or not at all. A lone 5 is refused.
        QTest::newRow("optional range without B")
            << QStringList{"IN", "reverse", "5"} << "'reverse' needs its arguments: reverse [A B]";
        // The optional range of invert is read as 10 and 5, and then checked like a required
        // range.
        QTest::newRow("optional range reversed")
            << QStringList{"IN", "invert", "10", "5", "info"} << "invert: A (10) must not be after B (5)";
        QTest::newRow("normalize above 100")
            << QStringList{"IN", "normalize", "101"} << "normalize: PCT must be from 0 to 100, not '101'";
        QTest::newRow("amplify above 200")
            << QStringList{"IN", "amplify", "201", "0", "1"} << "amplify: PCT must be from 0 to 200";
        // .aiff is accepted but .aif is not in the list of writable endings.
        QTest::newRow("aif has no writer")
            << QStringList{"IN", "save", "out.aif"} << "save: 'out.aif' must end in .wav, .aiff, .mp3, .flac, .opus or .ogg";
        // saverange checks the ending of its target the same way save does.
        QTest::newRow("saverange to oga")
            << QStringList{"IN", "saverange", "x.oga", "0", "1"} << "must end in .wav, .aiff, .mp3, .flac, .opus or .ogg";
        // The encoder ranges are checked while parsing. The "=" form in the next rows is parsed
        // the same way.
        QTest::newRow("opus bitrate below 6")
            << QStringList{"--opus-bitrate", "5", "IN"} << "--opus-bitrate must be from 6 to 510, not '5'";
        QTest::newRow("vorbis quality above 10")
            << QStringList{"--vorbis-quality=10.5", "IN"} << "--vorbis-quality must be from -1 to 10, not '10.5'";
        QTest::newRow("flac level") << QStringList{"--flac-level", "9", "IN"} << "--flac-level must be from 0 to 8, not '9'";
        QTest::newRow("unknown option") << QStringList{"--frobnicate", "IN"} << "unknown option --frobnicate";
        QTest::newRow("option without value") << QStringList{"IN", "--temp"} << "--temp needs a value";
        QTest::newRow("flag with value") << QStringList{"--quiet=yes", "IN"} << "--quiet takes no value";
        QTest::newRow("mp3 mode") << QStringList{"--mp3", "fast", "IN"} << "--mp3 takes cbr, vbr or abr, not 'fast'";
        // 100 is not a bitrate in MP3's table, unlike 96 or 112.
        QTest::newRow("bitrate") << QStringList{"--bitrate=100", "IN"} << "--bitrate takes an MP3 bitrate";
        QTest::newRow("quality") << QStringList{"--quality", "10", "IN"} << "--quality must be from 0 to 9";
        QTest::newRow("marker without name")
            << QStringList{"IN", "marker", "10"} << "'marker' needs its arguments: marker POS NAME";
        // A region needs A strictly before B. Equal values are refused, while fadein only refuses
        // A after B.
        QTest::newRow("empty region")
            << QStringList{"IN", "region", "10", "10", "R"} << "region: A must be before B";
        QTest::newRow("bits") << QStringList{"--bits", "20", "IN"} << "--bits takes 16, 24, 32 or f32, not '20'";
        // FLAC takes only 16 or 24, so --bits 32 is refused at the save that would use it.
        QTest::newRow("bits FLAC cannot hold")
            << QStringList{"IN", "--bits=32", "save", "x.flac"} << "save: 'x.flac' cannot hold --bits 32 (it takes 16, 24)";
        QTest::newRow("float AIFF")
            << QStringList{"IN", "--bits", "f32", "saverange", "x.aiff", "0", "1"} << "cannot hold --bits f32";
    }
    // Parsing ends before the input is opened: nothing lands in the store folder, and a usage
    // error wins over an input that would not open.
    void usageErrors()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString input = dir.filePath("in.wav");
        // The input is valid, so the exit status must come from the arguments alone.
        QVERIFY(TestSignal::writeWav16(input, 8000, 1, TestSignal::samples(1, 100, 8000)));
        const QString temp = dir.filePath("temp");
        QStringList arguments{"--temp", temp};
        for (const QString &step : steps)
            arguments << (step == "IN" ? input : step);

        const CliProcess::Result result = CliProcess::run(arguments);
        QVERIFY(!result.crashed);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(message), qPrintable(result.err));
        QVERIFY(result.err.contains("usage: tarvelo-cli [OPTIONS] INPUT [STEP ARGS...]..."));
        QVERIFY(result.out.isEmpty());
        // The temp folder was never created, which shows that parsing stopped before anything was
        // opened.
        QVERIFY(!QFileInfo::exists(temp));
    }

    // The MP3 options fill the settings of the saves that follow them: the first frame of the
    // file (the encoder's info frame) shows the mode ("Info" for a constant bitrate, "Xing"
    // otherwise), the bitrate and the CRC protection bit.
    void mp3OptionsReachTheEncoder_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("tag");
        // VBR and ABR rows pass 0 because their first frame's bitrate index is not compared.
        QTest::addColumn<int>("kbps");  // 0 = not checked
        QTest::addColumn<bool>("crc");
        QTest::newRow("default") << QStringList{} << QByteArray("Info") << 128 << false;
        QTest::newRow("cbr 192") << QStringList{"--bitrate", "192"} << QByteArray("Info") << 192 << false;
        QTest::newRow("vbr") << QStringList{"--mp3", "vbr", "--quality", "0"} << QByteArray("Xing") << 0 << false;
        QTest::newRow("abr") << QStringList{"--mp3=abr", "--bitrate=96", "--maxbitrate=160"}
                             << QByteArray("Xing") << 0 << false;
        QTest::newRow("crc") << QStringList{"--crc"} << QByteArray("Info") << 128 << true;
        QTest::newRow("only later saves")
            << QStringList{"save", "FIRST", "--bitrate", "192"} << QByteArray("Info") << 192 << false;
    }
    void mp3OptionsReachTheEncoder()
    {
        QFETCH(QStringList, options);
        QFETCH(QByteArray, tag);
        QFETCH(int, kbps);
        QFETCH(bool, crc);
        QTemporaryDir dir;
        const QString input = dir.filePath("44100-2-16.wav");
        QVERIFY(TestSignal::writeWav16(input, 44100, 2, TestSignal::samples(2, 44100)));
        const QString first = dir.filePath("first.mp3");
        const QString out = dir.filePath("out.mp3");
        QStringList arguments{"--quiet", input};
        for (const QString &option : options)
            arguments << (option == "FIRST" ? first : option);
        // The save to out is always the last step, after every option in the row.
        const CliProcess::Result result = CliProcess::run(arguments + QStringList{"save", out});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));

        // MPEG-1 layer III bitrates by header index, kbit/s.
        constexpr int Bitrates[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
        auto header = [](const QString &path) {
            QFile file(path);
            // 512 bytes covers the first frame's header and its info tag.
            return file.open(QIODevice::ReadOnly) ? file.read(512) : QByteArray();
        };
        const QByteArray bytes = header(out);
        QVERIFY(bytes.size() > 4);
        QCOMPARE(uchar(bytes[0]), uchar(0xFF));
        // 0xFE masks off the protection bit, leaving the MPEG-1 layer III bits.
        QCOMPARE(uchar(bytes[1]) & 0xFE, 0xFA);  // MPEG-1 layer III
        QVERIFY(bytes.contains(tag));
        // A protection bit of 0 means CRC-protected frames, which --crc should produce.
        QCOMPARE((uchar(bytes[1]) & 1) == 0, crc);
        if (kbps)
            QCOMPARE(Bitrates[uchar(bytes[2]) >> 4], kbps);
        if (options.contains("FIRST"))
            QCOMPARE(Bitrates[uchar(header(first)[2]) >> 4], 128);
    }

    // --bits sets the sample format of the saves after it; before it they keep the source's own.
    void bitsReachTheWriters()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath("44100-2-16.wav");
        QVERIFY(TestSignal::writeWav16(input, 44100, 2, TestSignal::samples(2, 4410)));
        const QString plain = dir.filePath("plain.wav");
        const QString wide = dir.filePath("wide.wav");
        const QString flac = dir.filePath("wide.flac");
        const QString mp3 = dir.filePath("any.mp3");
        const CliProcess::Result result = CliProcess::run(
            {"--quiet", input, "save", plain, "--bits", "f32", "save", wide, "--bits=24", "save",
             flac, "save", mp3});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // A 16-bit source widened to f32 or 24 bits is never reduced, so nothing is told on
        // stderr.
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));  // nothing was reduced
        QCOMPARE(AudioProbe::probe(plain).codec, QString("pcm_s16le"));
        QCOMPARE(AudioProbe::probe(wide).codec, QString("pcm_f32le"));
        QCOMPARE(AudioProbe::probe(flac).bitsPerRawSample, 24);
        // Decoding both to 16 bits gives the same samples, so the widening lost nothing.
        QCOMPARE(AudioProbe::decodeRaw(flac, "s16le"), AudioProbe::decodeRaw(input, "s16le"));
        QCOMPARE(AudioProbe::decodeRaw(wide, "s16le"), AudioProbe::decodeRaw(input, "s16le"));
        QCOMPARE(AudioProbe::probe(mp3).codec, QString("mp3"));
    }

    // A save from 24-bit samples to 16 bits is never silent: stderr says from what to what and
    // how (dither, or with --no-dither rounding), whatever --quiet says.
    void reductionIsToldOnStderr_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("told");
        QTest::newRow("dither") << QStringList{"--bits", "16"}
                                << "tarvelo-cli: save: Saved as 16-bit from 24-bit samples, with dither.";
        QTest::newRow("no dither") << QStringList{"--no-dither", "--bits", "16"}
                                   << "tarvelo-cli: save: Saved as 16-bit from 24-bit samples, rounded to the nearest value.";
    }
    void reductionIsToldOnStderr()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, told);
        QTemporaryDir dir;
        const QString input = dir.filePath("44100-2-16.wav");
        QVERIFY(TestSignal::writeWav16(input, 44100, 2, TestSignal::samples(2, 4410)));
        const QString deep = dir.filePath("deep.wav");
        // ffmpeg rewrites the input with 24-bit samples, so a 16-bit save has to reduce them.
        QVERIFY(TestSignal::runTool("ffmpeg", {"-v", "error", "-i", input, "-c:a", "pcm_s24le", deep}));
        const QString out = dir.filePath("out.wav");
        const CliProcess::Result result =
            CliProcess::run(QStringList{"--quiet", deep} + options + QStringList{"save", out});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // Even with --quiet, the whole stderr is that one line about the reduction.
        QCOMPARE(result.err.trimmed(), told);
        QCOMPARE(AudioProbe::probe(out).codec, QString("pcm_s16le"));
    }

    // --flac-level reaches the encoder of the saves after it: level 0 (fixed predictors) stores
    // the test signal in more bytes than level 8 (long linear prediction).
    void flacLevelReachesTheEncoder()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath("44100-2-16.wav");
        QVERIFY(TestSignal::writeWav16(input, 44100, 2, TestSignal::samples(2, 44100)));
        const QString fast = dir.filePath("fast.flac");
        const QString small = dir.filePath("small.flac");
        const CliProcess::Result result = CliProcess::run(
            {"--quiet", input, "--flac-level", "0", "save", fast, "--flac-level=8", "save", small});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        // The same samples take more bytes at level 0, which shows each level reached its own
        // save.
        QVERIFY(QFileInfo(fast).size() > QFileInfo(small).size());
        QFile head(fast);
        QVERIFY(head.open(QIODevice::ReadOnly));
        QCOMPARE(head.read(4), QByteArray("fLaC"));
    }

    // --opus-bitrate and --vorbis-quality reach the encoders of the saves after them: the lower
    // setting gives the smaller file; Opus is written at 48 kHz from a 44.1 kHz document.
    void oggSettingsReachTheEncoders()
    {
        QTemporaryDir dir;
        const QString input = dir.filePath("44100-2-16.wav");
        // Three seconds of signal, long enough for the encoders' settings to show in the file
        // sizes.
        QVERIFY(TestSignal::writeWav16(input, 44100, 2, TestSignal::samples(2, 3 * 44100)));
        const QString names[] = {dir.filePath("low.opus"), dir.filePath("high.opus"),
                                 dir.filePath("low.ogg"), dir.filePath("high.ogg")};
        // Each pair is saved with a low setting and then a high one: Opus 24 then 256, and Vorbis
        // -1 then 9.5.
        const CliProcess::Result result = CliProcess::run(
            {"--quiet", input, "--opus-bitrate", "24", "save", names[0], "--opus-bitrate=256",
             "save", names[1], "--vorbis-quality", "-1", "save", names[2], "--vorbis-quality=9.5",
             "save", names[3]});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(QFileInfo(names[0]).size() < QFileInfo(names[1]).size());
        QVERIFY(QFileInfo(names[2]).size() < QFileInfo(names[3]).size());
        const AudioProbe::StreamInfo opus = AudioProbe::probe(names[1]);
        QCOMPARE(opus.codec, QString("opus"));
        // The Opus file is at 48000 Hz, while the Vorbis file keeps the document's 44100 Hz.
        QCOMPARE(opus.sampleRate, 48000);
        const AudioProbe::StreamInfo vorbis = AudioProbe::probe(names[3]);
        QCOMPARE(vorbis.codec, QString("vorbis"));
        QCOMPARE(vorbis.sampleRate, 44100);
    }

    void helpPrintsUsage()
    {
        // Help goes to stdout with exit status 0, unlike the usage text printed on errors.
        const CliProcess::Result result = CliProcess::run({"--help"});
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.out.startsWith("usage: tarvelo-cli"));
        QVERIFY(result.out.contains("saverange OUT A B"));
        QVERIFY(result.err.isEmpty());
    }

    // A file name whose bytes are not UTF-8 is refused, naming it; no file is opened or written
    // under another name.
    void nameThatIsNotUtf8IsRefused_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("shown");
        // printf makes the single byte that the message shows as \xe9, so the file name is not
        // UTF-8.
        QTest::newRow("input") << R"sh(exec "$0" --quiet "$(printf 'in-\351.wav')" save "$2")sh"
                               << "'in-\\xe9.wav' is not valid UTF-8";
        QTest::newRow("save target") << R"sh(exec "$0" --quiet "$1" save "$(printf 'out-\351.wav')")sh"
                                     << "'out-\\xe9.wav' is not valid UTF-8";
    }
    void nameThatIsNotUtf8IsRefused()
    {
        QFETCH(QString, script);
        QFETCH(QString, shown);
        QTemporaryDir dir;
        const QString input = dir.filePath("8000-1-16.wav");
        QVERIFY(TestSignal::writeWav16(input, 8000, 1, TestSignal::samples(1, 100, 8000)));
        QProcess process;
        process.setProcessEnvironment(CliProcess::environment());
        // The working folder is dir, so a file written under any relative name would show up among
        // the leftovers.
        process.setWorkingDirectory(dir.path());
        // With sh -c, the argument after the script becomes $0 (the cli path), then $1 the input
        // and $2 out.wav. exec makes the script's exit status the cli's own.
        process.start("/bin/sh", {"-c", script, TARVELO_CLI, input, dir.filePath("out.wav")});
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 2);
        const QString err = QString::fromUtf8(process.readAllStandardError());
        QVERIFY2(err.startsWith("tarvelo-cli: " + shown), qPrintable(err));
        // Only the input remains: no output and no store folder, under either name.
        QCOMPARE(CliProcess::leftovers(dir.path()), QStringList{"8000-1-16.wav"});
    }
};

QTEST_GUILESS_MAIN(tst_CliArguments)
#include "tst_CliArguments.moc"
