/*
 * Checks the WAV writer through its whole path: WriterFiles::format builds a WAVEFORMATEX,
 * SampleBytes::make builds raw sample bytes, and TWAVWriter takes them through Open, Write and
 * Close. The written file is then compared byte for byte and read back through AudioProbe. Plain
 * 16-bit and 8-bit PCM get the 44-byte header with a 16-byte fmt chunk; other depths, more than
 * two channels, float and tag 0xFFFE get a 68-byte header with a 40-byte extensible fmt chunk. The
 * tests also cover refused formats, an empty save, replacing or refusing an existing file, the
 * RIFF pad byte, and where and how the RF64 form with its ds64 chunk takes over.
 */
#include "AudioProbe.h"
#include "core/EngineError.h"
#include "SampleBytes.h"
#include "audio/WAVWriter.h"
#include "WriterFiles.h"

#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QTest>

// Declared before the first use, or an optimised build instantiates the id first.
Q_DECLARE_METATYPE(WAVEFORMATEX)

namespace {



// These bytes follow the channel mask in each extensible fmt chunk. The two strings differ only in
// their first byte: 01 in the PCM rows and 03 in the float rows, matching the tags 1 and 3 those
// rows pass.
const char *const PcmGuid = "0100000000001000800000aa00389b71";
const char *const FloatGuid = "0300000000001000800000aa00389b71";

} // namespace

class tst_WAVWriter : public QObject {
    Q_OBJECT
private slots:
    // Every row writes 240 data bytes, then checks the header byte for byte and has ffmpeg
    // read the file back to the very same sample bytes.
    void headerAndReadBack_data()
    {
        QTest::addColumn<WAVEFORMATEX>("fmt");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QByteArray>("header");
        // All fields are little-endian. RIFF size 0x114 is 276, which is 36 header bytes plus 240
        // data bytes. The rate 0xac44 is 44100, and the byte rate 0x2b110 is 176400, which is
        // 44100 × 4. The block align is 4, and the data size 0xf0 is 240.
        QTest::newRow("16-bit stereo, plain")
            << WriterFiles::format(1, 2, 44100, 16) << "s16le"
            << QByteArray("52494646 14010000 57415645 666d7420 10000000 0100 0200 44ac0000 10b10200"
                          " 0400 1000 64617461 f0000000");
        // At 8 bits stereo the block align is 2, so the byte rate is 22050 × 2 = 44100, which is
        // 0xac44.
        QTest::newRow("8-bit stereo, plain")
            << WriterFiles::format(1, 2, 22050, 8) << "u8"
            << QByteArray("52494646 14010000 57415645 666d7420 10000000 0100 0200 22560000 44ac0000"
                          " 0200 0800 64617461 f0000000");
        // More than two channels forces the extensible form. The fmt size is 0x28 (40) and the
        // RIFF size is 0x12c (300, that is 60 + 240). The align is 12, so the byte rate is 48000 ×
        // 12 = 576000 (0x8ca00). The extension size is 0x16 (22), followed by the valid bits and a
        // zero channel mask.
        QTest::newRow("16-bit 6 channels, extensible")
            << WriterFiles::format(1, 6, 48000, 16) << "s16le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0600 80bb0000 00ca0800"
                          " 0c00 1000 1600 1000 00000000 ") + PcmGuid + " 64617461 f0000000";
        // A single channel still gets the extensible form at 24 bits. The align is 3, so the byte
        // rate is 44100 × 3 = 132300 (0x204cc).
        QTest::newRow("24-bit mono, extensible")
            << WriterFiles::format(1, 1, 44100, 24) << "s24le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0100 44ac0000 cc040200"
                          " 0300 1800 1600 1800 00000000 ") + PcmGuid + " 64617461 f0000000";
        QTest::newRow("32-bit PCM stereo, extensible")
            << WriterFiles::format(1, 2, 44100, 32) << "s32le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0200 44ac0000 20620500"
                          " 0800 2000 1600 2000 00000000 ") + PcmGuid + " 64617461 f0000000";
        // Unlike tag 1 with the same depth and channels, tag 0xFFFE keeps the extensible header.
        QTest::newRow("tag 0xFFFE 16-bit stereo stays extensible")
            << WriterFiles::format(0xFFFE, 2, 44100, 16) << "s16le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0200 44ac0000 10b10200"
                          " 0400 1000 1600 1000 00000000 ") + PcmGuid + " 64617461 f0000000";
        QTest::newRow("32-bit float stereo")
            << WriterFiles::format(3, 2, 44100, 32) << "f32le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0200 44ac0000 20620500"
                          " 0800 2000 1600 2000 00000000 ") + FloatGuid + " 64617461 f0000000";
        // The align is 8, so the byte rate is 8000 × 8 = 64000 (0xfa00).
        QTest::newRow("64-bit float mono")
            << WriterFiles::format(3, 1, 8000, 64) << "f64le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0100 401f0000 00fa0000"
                          " 0800 4000 1600 4000 00000000 ") + FloatGuid + " 64617461 f0000000";
    }
    void headerAndReadBack()
    {
        QFETCH(WAVEFORMATEX, fmt);
        QFETCH(QString, raw);
        QFETCH(QByteArray, header);
        // The spaces only make the rows readable; they are stripped before decoding the hex.
        const QByteArray expected = QByteArray::fromHex(header.replace(' ', ""));
        QTemporaryDir dir;
        const QString path = dir.filePath("out.wav");
        const int bytesPerSample = fmt.wBitsPerSample / 8;
        // 240 divides evenly by every sample size used (1, 2, 3, 4 and 8 bytes), so each row gets
        // exactly 240 bytes. The size check confirms this.
        const QByteArray data = SampleBytes::make(raw, 240 / bytesPerSample);
        QCOMPARE(data.size(), 240);
        {
            TWAVWriter writer(path);
            writer.Open(fmt, nullptr);
            QVERIFY(!writer.Closed);
            // Two blocks, as the save operation hands them over.
            QCOMPARE(writer.Write(data.constData(), 120), 120);
            QCOMPARE(writer.Write(data.constData() + 120, 120), 120);
            writer.Close();
            QVERIFY(writer.Closed);
        }
        const QByteArray file = WriterFiles::read(path);
        // 240 is even, so no pad byte follows the data, and the file is exactly the header plus
        // the data.
        QCOMPARE(file.size(), expected.size() + 240);
        QCOMPARE(file.left(expected.size()).toHex(), expected.toHex());
        QCOMPARE(file.mid(expected.size()), data);

        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.channels, int(fmt.nChannels));
        QCOMPARE(info.sampleRate, int(fmt.nSamplesPerSec));
        // Decoding with the row's raw format must give back the exact bytes written, which checks
        // the sample layout as well as the header.
        QCOMPARE(AudioProbe::decodeRaw(path, raw), data);
    }

    void formatErrors_data()
    {
        QTest::addColumn<WAVEFORMATEX>("fmt");
        QTest::addColumn<QString>("message");
        QTest::newRow("float with 16 bits")
            << WriterFiles::format(3, 2, 44100, 16) << "Sample format not supported: wFormatTag=0003, Bits=16";
        QTest::newRow("unknown tag, upper-case hex")
            << WriterFiles::format(0x00ab, 2, 44100, 16) << "Sample format not supported: wFormatTag=00AB, Bits=16";
        QTest::newRow("PCM with 12 bits") << WriterFiles::format(1, 2, 44100, 12) << "Unsupported PCM: 12 bits";
        QTest::newRow("extensible with 20 bits") << WriterFiles::format(0xFFFE, 1, 44100, 20)
                                                 << "Unsupported PCM: 20 bits";
        WAVEFORMATEX badAlign = WriterFiles::format(1, 2, 44100, 16);
        badAlign.nBlockAlign = 2;
        // The block align must equal channels × bytes per sample; for 16-bit stereo that is 2 × 2
        // = 4.
        QTest::newRow("stereo 16-bit, align 2") << badAlign << "Wrong nBlockAlign, expected:4";
    }
    void formatErrors()
    {
        QFETCH(WAVEFORMATEX, fmt);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.wav");
        TWAVWriter writer(path);
        // A refused format leaves the writer closed and creates no file. A later Write returns -1
        // rather than writing anything.
        QCOMPARE(WriterFiles::openError(writer, fmt), message);
        QVERIFY(writer.Closed);
        QVERIFY(!QFile::exists(path));
        QCOMPARE(writer.Write("abcd", 4), -1);
    }

    // A save of nothing still makes a valid (empty) WAV file rather than a 0-byte one.
    void closedWithoutSamplesIsAValidEmptyFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.wav");
        TWAVWriter writer(path);
        writer.Open(MakeWaveFormat(44100, 2, 16), nullptr);
        writer.Close();
        // A second Close leaves the finished file unchanged.
        writer.Close();
        const QByteArray file = WriterFiles::read(path);
        // 44 bytes is the plain header with data size 0. The RIFF size 0x24 (36) is the header
        // less the 8-byte RIFF chunk head.
        QCOMPARE(file.size(), 44);
        QCOMPARE(file.mid(4, 4).toHex(), QByteArray("24000000"));
        QCOMPARE(file.mid(40, 4).toHex(), QByteArray("00000000"));
        QCOMPARE(AudioProbe::probe(path).channels, 2);
    }

    void replacesAnExistingFileUnlessExclusive()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("old.wav");
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(1000, 'x'));
        old.close();

        TWAVWriter exclusive(path);
        exclusive.Exclusive = true;
        // With Exclusive set, opening over an existing file throws, and the old 1000 bytes stay as
        // they were.
        QVERIFY_THROWS_EXCEPTION(EngineError, exclusive.Open(MakeWaveFormat(8000, 1, 16), nullptr));
        QCOMPARE(WriterFiles::read(path), QByteArray(1000, 'x'));

        TWAVWriter writer(path);
        writer.Open(MakeWaveFormat(8000, 1, 16), nullptr);
        QCOMPARE(writer.Write("\x01\x00", 2), 2);
        writer.Close();
        // 44 header bytes plus 2 data bytes means the old 1000-byte content was truncated, not
        // overwritten in place.
        QCOMPARE(WriterFiles::read(path).size(), 46);
    }

    // An odd number of data bytes (24-bit mono, odd frames) gets the pad byte RIFF asks for,
    // counted in the RIFF size but not in the data size.
    void oddDataGetsItsPadByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("odd.wav");
        const QByteArray data = SampleBytes::make("s24le", 5);
        TWAVWriter writer(path);
        writer.Open(WriterFiles::format(1, 1, 44100, 24), nullptr);
        // 5 mono 24-bit samples make 15 bytes, an odd count.
        QCOMPARE(writer.Write(data.constData(), int32_t(data.size())), 15);
        writer.Close();
        const QByteArray file = WriterFiles::read(path);
        // The file is the 68-byte extensible header, 15 data bytes and 1 pad byte, 84 in all. The
        // RIFF size at offset 4 is 76, the data size at offset 64 stays 15, and the last byte (83)
        // is the zero pad.
        QCOMPARE(file.size(), 68 + 16);
        QCOMPARE(qFromLittleEndian<uint32_t>(file.constData() + 4), uint32_t(file.size() - 8));
        QCOMPARE(qFromLittleEndian<uint32_t>(file.constData() + 64), 15u);
        QCOMPARE(file.at(83), '\0');
        QCOMPARE(AudioProbe::decodeRaw(path, "s24le"), data);
    }

    // Where the plain form's 32-bit sizes end: the RIFF size (data, pad byte and header less 8)
    // must fit in 0xFFFFFFFF.
    void rf64Threshold_data()
    {
        QTest::addColumn<WAVEFORMATEX>("fmt");
        QTest::addColumn<qint64>("dataBytes");
        QTest::addColumn<bool>("rf64");
        const WAVEFORMATEX plain = WriterFiles::format(1, 2, 44100, 16);
        const WAVEFORMATEX extensible = WriterFiles::format(1, 2, 96000, 24);
        // The plain header adds 36 to the data size, plus 1 for an odd count. 0xFFFFFFFF - 37 is
        // even, so the RIFF size is 0xFFFFFFFE. The next row is one byte larger and odd, so its
        // pad pushes the RIFF size to 0x100000000, which no longer fits.
        QTest::newRow("plain, largest") << plain << qint64(0xFFFFFFFFll - 36 - 1) << false;
        QTest::newRow("plain, one more") << plain << qint64(0xFFFFFFFFll - 36) << true;
        // The extensible header adds 60. 0xFFFFFFFF - 63 is a whole number of 6-byte frames,
        // giving a RIFF size of 0xFFFFFFFC. One frame more, 0xFFFFFFFF - 57, gives 0xFFFFFFFF + 3.
        QTest::newRow("extensible, largest") << extensible << qint64(0xFFFFFFFFll - 60 - 3) << false;
        QTest::newRow("extensible, next frame") << extensible << qint64(0xFFFFFFFFll - 60 + 3) << true;
        // 96000 × 7200 s × 6 bytes is 4,147,200,000, under the limit of about 4.29e9. Three hours
        // give 6,220,800,000, which is over it.
        QTest::newRow("two hours of 24/96 stereo") << extensible << qint64(4147200000ll) << false;
        QTest::newRow("three hours of 24/96 stereo") << extensible << qint64(6220800000ll) << true;
    }
    void rf64Threshold()
    {
        QFETCH(WAVEFORMATEX, fmt);
        QFETCH(qint64, dataBytes);
        QFETCH(bool, rf64);
        QCOMPARE(TWAVWriter::NeedsRf64(fmt, uint64_t(dataBytes)), rf64);
    }

    // The RF64 header for 6 GB of 24-bit stereo at 96 kHz, byte for byte; then the same header
    // before a sparse file of that length, which ffprobe reads with its whole duration.
    void rf64HeaderOfALargeFile()
    {
        const WAVEFORMATEX fmt = WriterFiles::format(1, 2, 96000, 24);
        const uint64_t frames = 96000ull * 60 * 60 * 3;  // three hours
        // Each frame is 6 bytes (3 bytes × 2 channels), so this is 6,220,800,000 bytes.
        const uint64_t dataBytes = frames * 6;
        const QByteArray header = TWAVWriter::Header(fmt, dataBytes, true);
        // The 104 bytes are the 68-byte extensible header plus a 36-byte ds64 chunk. That chunk is
        // an 8-byte head followed by 28 bytes: three 8-byte sizes and a 4-byte zero table length.
        QCOMPARE(header.size(), 68 + 36);
        QByteArray expected = QByteArray::fromHex(
            "52463634 ffffffff 57415645 64733634 1c000000");
        // The 64-bit RIFF size counts the whole file less its first 8 bytes.
        const uint64_t riff = dataBytes + 104 - 8;
        expected.append(reinterpret_cast<const char *>(&riff), 8);
        expected.append(reinterpret_cast<const char *>(&dataBytes), 8);
        expected.append(reinterpret_cast<const char *>(&frames), 8);
        expected.append(QByteArray::fromHex(
            "00000000 666d7420 28000000 feff 0200 00770100 00ca0800 0600 1800 1600 1800 00000000"
            " 0100000000001000800000aa00389b71 64617461 ffffffff"));
        QCOMPARE(header.toHex(), expected.toHex());

        QTemporaryDir dir;
        const QString path = dir.filePath("long.wav");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(header), header.size());
        // Resizing extends the file to its full length without writing 6 GB of samples.
        QVERIFY(file.resize(qint64(header.size()) + qint64(dataBytes)));
        file.close();
        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.sampleRate, 96000);
        // The expected duration is 6,220,800,000 / (96000 × 6) = 10800 seconds, so ffprobe must be
        // using the ds64 sizes.
        QCOMPARE(info.duration, 3.0 * 60 * 60);
    }

    // A writer told that a large save is coming writes RF64 from the start; with the data it
    // actually got, the file reads back as it was written.
    void expectedLargeDataMakesRf64()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("rf64.wav");
        const QByteArray data = SampleBytes::make("f32le", 100);
        TWAVWriter writer(path);
        // 5e9 bytes is past the 32-bit limit, so the RF64 form is chosen at Open even though only
        // 400 bytes (100 float samples) follow.
        writer.ExpectedDataBytes = 5'000'000'000ll;
        writer.Open(WriterFiles::format(3, 2, 48000, 32), nullptr);
        QCOMPARE(writer.Write(data.constData(), int32_t(data.size())), int32_t(data.size()));
        writer.Close();
        const QByteArray file = WriterFiles::read(path);
        QCOMPARE(file.left(4), QByteArray("RF64"));
        QCOMPARE(file.mid(104), data);
        // At Close the header is rewritten with the real data size but keeps the RF64 form chosen
        // at Open.
        QCOMPARE(TWAVWriter::Header(writer.Format, uint64_t(data.size()), true), file.left(104));
        QCOMPARE(AudioProbe::decodeRaw(path, "f32le"), data);
    }
};

QTEST_GUILESS_MAIN(tst_WAVWriter)
#include "tst_WAVWriter.moc"
