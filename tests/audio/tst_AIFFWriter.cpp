/*
 * Checks TAIFFWriter against the bytes of the files it writes: a 54-byte header of FORM, COMM and
 * SSND chunks, big-endian samples, a pad byte after odd data, and the sample rate as an 80-bit
 * extended float. Most tests open a writer on a path in a temporary directory, call Write, close
 * it, then read the file with WriterFiles::read and compare bytes. Several also decode the file
 * with AudioProbe to see that another reader gets the same samples. Format and size errors go
 * through WriterFiles::openError, and the writer must stay closed with no file on disk.
 */
#include "audio/AIFFWriter.h"
#include "AudioProbe.h"
#include "core/EngineError.h"
#include "SampleBytes.h"
#include "WriterFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Before the first use in a test row, or the type is instantiated before it is declared.
Q_DECLARE_METATYPE(WAVEFORMATEX)

namespace {

// Turns spaced hex text into bytes, so "0102 0304" gives 01 02 03 04; the spaces only group the
// bytes of one sample or field.
QByteArray hex(QByteArray text)
{
    return QByteArray::fromHex(text.replace(' ', ""));
}

} // namespace

class tst_AIFFWriter : public QObject {
    Q_OBJECT
private slots:
    void stereo16HeaderSizesAndSwappedSamples()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.aiff");
        const QByteArray data = SampleBytes::make("s16le", 2000);
        {
            TAIFFWriter writer(path);
            writer.Open(MakeWaveFormat(44100, 2, 16), nullptr);
            QCOMPARE(writer.Write(data.constData(), 4000), 4000);
            writer.Close();
            // SamplesWritten counts the samples of all channels, 2000, not the 1000 frames stored
            // in COMM.
            QCOMPARE(writer.SamplesWritten, int64_t(2000));
        }
        const QByteArray file = WriterFiles::read(path);
        // 54 header bytes plus 4000 data bytes; 4000 is even, so no pad byte follows.
        QCOMPARE(file.size(), 4054);
        // FORM size 0xfce = 4046 is the file less its own 8-byte chunk header; COMM holds 2
        // channels, 0x3e8 = 1000 frames, 16 bits and 44100 Hz; SSND size 0xfa8 = 4008 is the data
        // plus its zero offset and block size fields.
        QCOMPARE(file.left(54).toHex(),
                 hex("464f524d 00000fce 41494646 434f4d4d 00000012 0002 000003e8 0010"
                     " 400eac44000000000000 53534e44 00000fa8 00000000 00000000")
                     .toHex());
        // Each 16-bit sample has its two bytes swapped from the little-endian input.
        for (int i = 0; i < 4000; i += 2) {
            QCOMPARE(file[54 + i], data[i + 1]);
            QCOMPARE(file[54 + i + 1], data[i]);
        }
        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.codec, QString("pcm_s16be"));
        QCOMPARE(info.channels, 2);
        QCOMPARE(info.sampleRate, 44100);
        // Decoding back to s16le must give the input bytes unchanged.
        QCOMPARE(AudioProbe::decodeRaw(path, "s16le"), data);
    }

    // An odd number of data bytes (24-bit mono, odd frames) gets its pad byte, counted by FORM
    // and not by SSND.
    void oddDataGetsItsPadByte()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("odd.aiff");
        const QByteArray data = SampleBytes::make("s24le", 5);
        TAIFFWriter writer(path);
        writer.Open(MakeWaveFormat(44100, 1, 24), nullptr);
        QCOMPARE(writer.Write(data.constData(), 15), 15);
        writer.Close();
        const QByteArray file = WriterFiles::read(path);
        // 5 mono 24-bit frames are 15 data bytes, odd, so one zero byte follows: 54 + 15 + 1 = 70.
        QCOMPARE(file.size(), 54 + 16);
        // FORM size 0x3e = 62 = 70 - 8 includes the pad; SSND size at offset 42 is 0x17 = 23 = 15
        // + 8 and leaves it out.
        QCOMPARE(file.mid(4, 4).toHex(), QByteArray("0000003e"));
        QCOMPARE(file.mid(42, 4).toHex(), QByteArray("00000017"));
        QCOMPARE(file.at(69), '\0');
        QCOMPARE(AudioProbe::decodeRaw(path, "s24le"), data);
    }

    // A save longer than the format's 32-bit sizes hold is refused before any file exists.
    void tooLongForAiffIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("long.aiff");
        TAIFFWriter writer(path);
        // One byte over the limit must fail inside Open, before the path is created; the limit
        // itself still opens.
        writer.ExpectedDataBytes = TAIFFWriter::MaxDataBytes + 1;
        QCOMPARE(WriterFiles::openError(writer, MakeWaveFormat(96000, 2, 24)),
                 QString("AIFF files hold at most 4 GB of audio"));
        QVERIFY(!QFile::exists(path));
        writer.ExpectedDataBytes = TAIFFWriter::MaxDataBytes;
        QCOMPARE(WriterFiles::openError(writer, MakeWaveFormat(96000, 2, 24)), QString("(opened)"));
    }

    void closedWithoutSamples()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.aiff");
        TAIFFWriter writer(path);
        writer.Open(MakeWaveFormat(48000, 1, 16), nullptr);
        writer.Close();
        // A second Close must leave the file exactly as the first Close wrote it.
        writer.Close();
        const QByteArray file = WriterFiles::read(path);
        QCOMPARE(file.size(), 54);
        // With no data, FORM size is 0x2e = 46 = 54 - 8, the frame count is 0, and SSND holds only
        // its 8 bytes of offset and block size.
        QCOMPARE(file.mid(4, 4).toHex(), QByteArray("0000002e"));
        QCOMPARE(file.mid(22, 4).toHex(), QByteArray("00000000"));
        QCOMPARE(file.mid(28, 10).toHex(), QByteArray("400ebb80000000000000"));
        QCOMPARE(file.mid(42, 4).toHex(), QByteArray("00000008"));
        // Write on a closed writer returns -1 instead of writing.
        QCOMPARE(writer.Write("ab", 2), -1);
    }

    void extendedRate_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QByteArray>("bytes");
        // The exponent is biased by 16383 and the 64-bit mantissa has an explicit leading bit;
        // 44100 is 0xac44, a 16-bit number, so the exponent is 16383 + 15 = 0x400e.
        QTest::newRow("44100") << 44100.0 << QByteArray("400eac44000000000000");
        QTest::newRow("48000") << 48000.0 << QByteArray("400ebb80000000000000");
        // 11025 is 44100 / 4: the same mantissa with the exponent two lower.
        QTest::newRow("11025") << 11025.0 << QByteArray("400cac44000000000000");
        // 96000 is 2 × 48000: the same mantissa with the exponent one higher.
        QTest::newRow("96000") << 96000.0 << QByteArray("400fbb80000000000000");
        // 1.0 has exponent 0x3fff, the bias alone, and only the leading mantissa bit set.
        QTest::newRow("1") << 1.0 << QByteArray("3fff8000000000000000");
        // Zero has no leading bit to normalise, so all ten bytes are zero.
        QTest::newRow("0") << 0.0 << QByteArray("00000000000000000000");
    }
    void extendedRate()
    {
        QFETCH(double, rate);
        QFETCH(QByteArray, bytes);
        uint8_t out[10];
        TAIFFWriter::EncodeExtended(rate, out);
        QCOMPARE(QByteArray(reinterpret_cast<const char *>(out), 10).toHex(), bytes);
    }

    // Little-endian input becomes big-endian output; 8-bit samples turn signed.
    void sampleConversion_data()
    {
        QTest::addColumn<WAVEFORMATEX>("fmt");
        QTest::addColumn<QByteArray>("in");
        QTest::addColumn<QByteArray>("out");
        // 8-bit input is unsigned and the output signed, so the top bit flips: 00 -> 80, 7f -> ff,
        // 80 -> 00, ff -> 7f.
        QTest::newRow("PCM8") << WriterFiles::format(1, 1, 8000, 8) << hex("00 7f 80 ff") << hex("80 ff 00 7f");
        QTest::newRow("PCM16") << WriterFiles::format(1, 2, 8000, 16) << hex("0102 0304") << hex("0201 0403");
        // Each 3-byte sample is reversed on its own: 563412 becomes 123456.
        QTest::newRow("PCM24") << WriterFiles::format(1, 1, 8000, 24) << hex("563412 abcdef")
                               << hex("123456 efcdab");
        QTest::newRow("PCM32") << WriterFiles::format(1, 1, 8000, 32) << hex("01020304") << hex("04030201");
        // 1.0f is 3f800000; its little-endian input is 0000803f.
        QTest::newRow("Float32") << WriterFiles::format(3, 1, 8000, 32) << hex("0000803f") << hex("3f800000");
        QTest::newRow("Float64") << WriterFiles::format(3, 1, 8000, 64) << hex("000000000000f03f")
                                 << hex("3ff0000000000000");
    }
    void sampleConversion()
    {
        QFETCH(WAVEFORMATEX, fmt);
        QFETCH(QByteArray, in);
        QFETCH(QByteArray, out);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.aiff");
        TAIFFWriter writer(path);
        writer.Open(fmt, nullptr);
        QCOMPARE(writer.Write(in.constData(), in.size()), in.size());
        writer.Close();
        const QByteArray file = WriterFiles::read(path);
        QCOMPARE(file.mid(54).toHex(), out.toHex());
        // The bit depth field of COMM sits at offsets 26 and 27, so 24 bits must read 0018.
        QCOMPARE(file.mid(26, 2).toHex(), QByteArray::number(fmt.wBitsPerSample, 16).rightJustified(4, '0'));
    }

    // ffmpeg reads what we wrote back to the very samples we gave.
    void readBack_data()
    {
        QTest::addColumn<WAVEFORMATEX>("fmt");
        QTest::addColumn<QString>("raw");
        // The raw names give the input layout; 8-bit input is unsigned, so it decodes back as u8.
        QTest::newRow("6 channels 16-bit") << WriterFiles::format(1, 6, 48000, 16) << "s16le";
        QTest::newRow("8-bit mono") << WriterFiles::format(1, 1, 22050, 8) << "u8";
        QTest::newRow("24-bit stereo") << WriterFiles::format(1, 2, 96000, 24) << "s24le";
    }
    void readBack()
    {
        QFETCH(WAVEFORMATEX, fmt);
        QFETCH(QString, raw);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.aiff");
        const int frames = 1234;
        const QByteArray data = SampleBytes::make(raw, frames * fmt.nChannels);
        {
            TAIFFWriter writer(path);
            writer.Open(fmt, nullptr);
            QCOMPARE(writer.Write(data.constData(), data.size()), data.size());
            writer.Close();
        }
        const QByteArray file = WriterFiles::read(path);
        // 1234 frames = 0x4d2 for every row, whatever the channel count.
        QCOMPARE(file.mid(22, 4).toHex(), QByteArray("000004d2")); // frames = samples / channels
        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.channels, int(fmt.nChannels));
        QCOMPARE(info.sampleRate, int(fmt.nSamplesPerSec));
        QCOMPARE(AudioProbe::decodeRaw(path, raw), data);
    }

    void formatErrors_data()
    {
        QTest::addColumn<WAVEFORMATEX>("fmt");
        QTest::addColumn<QString>("message");
        // Format tag 0xFFFE is refused even with plain 16-bit samples.
        QTest::newRow("extensible 16-bit") << WriterFiles::format(0xFFFE, 2, 44100, 16)
                                           << "AIFF supports only PCM and IEEE float formats";
        // 20 bits is not among the depths the writer takes for PCM.
        QTest::newRow("PCM 20 bits") << WriterFiles::format(1, 2, 44100, 20) << "Unsupported bit depth: 20";
        // Float samples of 16 bits are refused.
        QTest::newRow("float 16 bits") << WriterFiles::format(3, 2, 44100, 16) << "Unsupported bit depth: 16";
        // 2 channels of 16 bits need 4 bytes per frame, so 6 must be refused.
        WAVEFORMATEX badAlign = WriterFiles::format(1, 2, 44100, 16);
        badAlign.nBlockAlign = 6;
        QTest::newRow("wrong block align") << badAlign << "Invalid BlockAlign value";
    }
    void formatErrors()
    {
        QFETCH(WAVEFORMATEX, fmt);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.aiff");
        TAIFFWriter writer(path);
        QCOMPARE(WriterFiles::openError(writer, fmt), message);
        // A failed Open leaves the writer marked closed and creates no file at the path.
        QVERIFY(writer.Closed);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_GUILESS_MAIN(tst_AIFFWriter)
#include "tst_AIFFWriter.moc"
