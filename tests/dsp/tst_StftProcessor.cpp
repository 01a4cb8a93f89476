// The overlap-add gives its input back unchanged when no bin is touched, aligned sample for
// sample and as long, whatever the block sizes it is fed in.
#include "dsp/StftProcessor.h"
#include "VoiceSignal.h"

#include <QTest>

#include <cmath>

class tst_StftProcessor : public QObject {
    Q_OBJECT
private slots:
    void reconstructs_data();
    void reconstructs();
    void frameSizeFollowsRate_data();
    void frameSizeFollowsRate();
    void halvedBinsHalveTheOutput();
};

// Rows mix frames that divide the input evenly with ones that do not: 48001 samples in blocks of
// 333 give 144 full blocks and a last one of 49, while 100 samples are fewer than one 2048 frame.
void tst_StftProcessor::reconstructs_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("block");
    QTest::newRow("2048, blocks of 4096") << 2048 << 48000 << 4096;
    QTest::newRow("2048, odd blocks") << 2048 << 48001 << 333;
    QTest::newRow("shorter than a frame") << 2048 << 100 << 64;
    QTest::newRow("one sample") << 256 << 1 << 1;
    QTest::newRow("one block") << 512 << 7777 << 7777;
}

void tst_StftProcessor::reconstructs()
{
    QFETCH(int, size);
    QFETCH(int, length);
    QFETCH(int, block);
    const std::vector<float> in = VoiceSignal::white(size_t(length));
    int frames = 0;
    // The callback sees each frame's spectrum; a real transform of size samples has size / 2 + 1
    // distinct bins, 1025 for 2048.
    TStftProcessor stft(size, [&](TStftProcessor::Bin *, int Count) {
        QCOMPARE(Count, size / 2 + 1);
        ++frames;
    });
    std::vector<float> out;
    // The last block is cut to what remains, e.g. 100 samples in blocks of 64 go in as 64 then 36.
    for (int first = 0; first < length; first += block)
        stft.Process(in.data() + first, size_t(std::min(block, length - first)), out);
    // Finish flushes the samples still held back, which is what lets the output reach the input's
    // length.
    stft.Finish(out);
    QCOMPARE(out.size(), in.size());
    double worst = 0;
    for (size_t i = 0; i < in.size(); ++i)
        worst = std::max(worst, double(std::abs(out[i] - in[i])));
    QVERIFY2(worst < 1e-5, qPrintable(QString::number(worst)));
    // This asks for at least one frame per quarter frame of input: 48000 / 512 gives 93; a single
    // sample with size 256 gives 0, so any count passes.
    QVERIFY(frames >= length / (size / 4));

    // A second stream after Finish starts afresh.
    std::vector<float> again;
    // The same object is reused, and the exact comparison holds only if Finish left no overlap or
    // count behind.
    stft.Process(in.data(), in.size(), again);
    stft.Finish(again);
    QCOMPARE(again, out);
}

void tst_StftProcessor::frameSizeFollowsRate_data()
{
    QTest::addColumn<unsigned>("rate");
    QTest::addColumn<int>("size");
    QTest::newRow("8000") << 8000u << 256;
    QTest::newRow("22050") << 22050u << 1024;
    QTest::newRow("44100") << 44100u << 2048;
    QTest::newRow("48000") << 48000u << 2048;
    QTest::newRow("96000") << 96000u << 4096;
    QTest::newRow("768000") << 768000u << 8192;
}

void tst_StftProcessor::frameSizeFollowsRate()
{
    QFETCH(unsigned, rate);
    QFETCH(int, size);
    QCOMPARE(TStftProcessor::FrameSizeFor(rate), size);
}

void tst_StftProcessor::halvedBinsHalveTheOutput()
{
    // The synthesis is linear and undelayed: scaling every bin scales the output in place.
    const std::vector<float> in = VoiceSignal::voice(3.0, 48000);
    // Halving every bin must halve the signal, sample for sample, with no shift in time.
    TStftProcessor stft(2048, [](TStftProcessor::Bin *Bins, int Count) {
        for (int k = 0; k < Count; ++k)
            Bins[k] *= 0.5f;
    });
    std::vector<float> out;
    stft.Process(in.data(), in.size(), out);
    stft.Finish(out);
    QCOMPARE(out.size(), in.size());
    for (size_t i = 0; i < in.size(); i += 97)
        QVERIFY(std::abs(out[i] - 0.5f * in[i]) < 1e-6);
}

QTEST_GUILESS_MAIN(tst_StftProcessor)
#include "tst_StftProcessor.moc"
