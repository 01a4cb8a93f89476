#include "AudioProbe.h"
#include "EngineError.h"
#include "SampleBytes.h"
#include "WAVWriter.h"
#include "WriterFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Declared before the first use, or an optimised build instantiates the id first.
Q_DECLARE_METATYPE(WAVEFORMATEX)

namespace {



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
        QTest::newRow("16-bit stereo, plain")
            << WriterFiles::format(1, 2, 44100, 16) << "s16le"
            << QByteArray("52494646 14010000 57415645 666d7420 10000000 0100 0200 44ac0000 10b10200"
                          " 0400 1000 64617461 f0000000");
        QTest::newRow("8-bit stereo, plain")
            << WriterFiles::format(1, 2, 22050, 8) << "u8"
            << QByteArray("52494646 14010000 57415645 666d7420 10000000 0100 0200 22560000 44ac0000"
                          " 0200 0800 64617461 f0000000");
        QTest::newRow("16-bit 6 channels, extensible")
            << WriterFiles::format(1, 6, 48000, 16) << "s16le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0600 80bb0000 00ca0800"
                          " 0c00 1000 1600 1000 00000000 ") + PcmGuid + " 64617461 f0000000";
        QTest::newRow("24-bit mono, extensible")
            << WriterFiles::format(1, 1, 44100, 24) << "s24le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0100 44ac0000 cc040200"
                          " 0300 1800 1600 1800 00000000 ") + PcmGuid + " 64617461 f0000000";
        QTest::newRow("32-bit PCM stereo, extensible")
            << WriterFiles::format(1, 2, 44100, 32) << "s32le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0200 44ac0000 20620500"
                          " 0800 2000 1600 2000 00000000 ") + PcmGuid + " 64617461 f0000000";
        QTest::newRow("tag 0xFFFE 16-bit stereo stays extensible")
            << WriterFiles::format(0xFFFE, 2, 44100, 16) << "s16le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0200 44ac0000 10b10200"
                          " 0400 1000 1600 1000 00000000 ") + PcmGuid + " 64617461 f0000000";
        QTest::newRow("32-bit float stereo")
            << WriterFiles::format(3, 2, 44100, 32) << "f32le"
            << QByteArray("52494646 2c010000 57415645 666d7420 28000000 feff 0200 44ac0000 20620500"
                          " 0800 2000 1600 2000 00000000 ") + FloatGuid + " 64617461 f0000000";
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
        const QByteArray expected = QByteArray::fromHex(header.replace(' ', ""));
        QTemporaryDir dir;
        const QString path = dir.filePath("out.wav");
        const int bytesPerSample = fmt.wBitsPerSample / 8;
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
        QCOMPARE(file.size(), expected.size() + 240);
        QCOMPARE(file.left(expected.size()).toHex(), expected.toHex());
        QCOMPARE(file.mid(expected.size()), data);

        const AudioProbe::StreamInfo info = AudioProbe::probe(path);
        QCOMPARE(info.channels, int(fmt.nChannels));
        QCOMPARE(info.sampleRate, int(fmt.nSamplesPerSec));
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
        QTest::newRow("stereo 16-bit, align 2") << badAlign << "Wrong nBlockAlign, expected:4";
    }
    void formatErrors()
    {
        QFETCH(WAVEFORMATEX, fmt);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath("out.wav");
        TWAVWriter writer(path);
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
        writer.Close();
        const QByteArray file = WriterFiles::read(path);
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
        QVERIFY_THROWS_EXCEPTION(EngineError, exclusive.Open(MakeWaveFormat(8000, 1, 16), nullptr));
        QCOMPARE(WriterFiles::read(path), QByteArray(1000, 'x'));

        TWAVWriter writer(path);
        writer.Open(MakeWaveFormat(8000, 1, 16), nullptr);
        QCOMPARE(writer.Write("\x01\x00", 2), 2);
        writer.Close();
        QCOMPARE(WriterFiles::read(path).size(), 46);
    }
};

QTEST_GUILESS_MAIN(tst_WAVWriter)
#include "tst_WAVWriter.moc"
