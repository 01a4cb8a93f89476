/*
 * Checks the 16-bit sample helpers and the PCM format builders against hand-computed values. Each
 * slot runs on its own, and clipSample takes its rows from clipSample_data.
 */
#include "core/WaveFormat.h"

#include <QTest>

class tst_WaveFormat : public QObject {
    Q_OBJECT
private slots:
    void clipSample_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("inside") << 1234 << 1234;
        QTest::newRow("max") << 32767 << 32767;
        // 32768 is one past the largest 16-bit value, so it must saturate to 32767 rather than
        // wrap.
        QTest::newRow("above") << 32768 << 32767;
        QTest::newRow("min") << -32768 << -32768;
        QTest::newRow("below") << -40000 << -32768;
    }
    void clipSample()
    {
        QFETCH(int, value);
        QFETCH(int, expected);
        QCOMPARE(int(ClipSample(value)), expected);
    }

    void peakToDb()
    {
        QCOMPARE(PeakToDb(0), -90.0);
        QCOMPARE(PeakToDb(-5), -90.0);
        QCOMPARE(PeakToDb(32768), 0.0);
        // 16384 is half of 32768, so the result is 20·log10(0.5) ≈ −6.0206 dB.
        QVERIFY(qAbs(PeakToDb(16384) + 6.0206) < 1e-3);
    }

    void makeWaveFormat()
    {
        const WAVEFORMATEX f = MakeWaveFormat(44100, 2, 16);
        QCOMPARE(f.wFormatTag, uint16_t(1));
        // 2 channels × 16 bits / 8 = 4 bytes per frame, and 44100 × 4 = 176400 bytes per second.
        QCOMPARE(f.nBlockAlign, uint16_t(4));
        QCOMPARE(f.nAvgBytesPerSec, 176400u);
        QCOMPARE(f.cbSize, uint16_t(0));
    }

    void makeWaveHeader()
    {
        const TWaveHeader h = MakeWaveHeader(48000, 6, 1200);
        QCOMPARE(QByteArray(h.riffId, 4), QByteArray("RIFF"));
        // 1236 = 1200 data bytes + the 36 header bytes that follow the RIFF size field.
        QCOMPARE(h.RiffSize, 1236u);
        // 12 = 6 channels × 2 bytes, so the byte rate is 48000 × 12 = 576000.
        QCOMPARE(h.nBlockAlign, uint16_t(12));
        QCOMPARE(h.nAvgBytesPerSec, 576000u);
        QCOMPARE(QByteArray(h.dataId, 4), QByteArray("data"));
        QCOMPARE(h.DataSize, 1200u);
    }
};

QTEST_GUILESS_MAIN(tst_WaveFormat)
#include "tst_WaveFormat.moc"
