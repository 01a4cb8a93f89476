// A noise profile: learnt from noise alone, refused from too little or from digital silence,
// written to a file and read back, and refused for audio of another rate or channel count.
#include "dsp/DspError.h"
#include "dsp/NoiseProfile.h"
#include "VoiceSignal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

namespace {

// Runs Fn and returns the message of a TDspError it throws; if nothing is thrown it returns an
// empty string, and other exception types pass through.
QString failure(const std::function<void()> &Fn)
{
    try {
        Fn();
    } catch (const TDspError &e) {
        return e.message();
    }
    return {};
}

// Left is white noise (seed 5) at 0.1 and right is pink noise (seed 6) at 0.01, interleaved; an
// amplitude ratio of 10 is 20 dB.
std::vector<float> stereoNoise(size_t Frames)
{
    const std::vector<float> left = VoiceSignal::white(Frames, 5);
    const std::vector<float> right = VoiceSignal::pink(Frames, 6);
    std::vector<float> out(2 * Frames);
    for (size_t i = 0; i < Frames; ++i) {
        out[2 * i] = 0.1f * left[i];
        out[2 * i + 1] = 0.01f * right[i];
    }
    return out;
}

} // namespace

class tst_NoiseProfile : public QObject {
    Q_OBJECT
private slots:
    void learnsEachChannel();
    void partsGiveTheWhole();
    void refusesShortAndSilent_data();
    void refusesShortAndSilent();
    void fileRoundTrip();
    void refusesBadFiles_data();
    void refusesBadFiles();
    void refusesOtherFormats_data();
    void refusesOtherFormats();
};

void tst_NoiseProfile::learnsEachChannel()
{
    const std::vector<float> noise = stereoNoise(48000);
    // The arguments are samples, frame count, channels and rate: one second of stereo at 48 kHz.
    const TNoiseProfile profile = TNoiseProfile::Learn(noise.data(), 48000, 2, 48000);
    QCOMPARE(profile.Channels(), 2);
    QCOMPARE(profile.Rate(), 48000u);
    QCOMPARE(profile.FrameSize(), 2048);
    // White noise is flat; pink falls 3 dB per octave: 1 kHz and 8 kHz differ by about 9 dB.
    const auto level = [&](int Channel, double Hz) {
        double sum = 0;
        // The bin is Hz × 2048 / 48000, truncated: 1 kHz gives bin 42 and 8 kHz gives bin 341.
        const int bin = int(Hz * 2048 / 48000);
        // Seventeen bins, from bin-8 to bin+8, are averaged to steady the noisy estimate.
        for (int k = bin - 8; k <= bin + 8; ++k)
            sum += profile.Power(Channel)[size_t(k)];
        return 10 * std::log10(sum / 17);
    };
    QVERIFY(std::abs(level(0, 1000) - level(0, 8000)) < 1.0);
    // Three octaves at 3 dB each make 9 dB, allowed 1.5 dB either way.
    QVERIFY(std::abs(level(1, 1000) - level(1, 8000) - 9.0) < 1.5);
    // The right channel is 20 dB quieter.
    double left = 0, right = 0;
    for (size_t k = 0; k < profile.Power(0).size(); ++k) {
        left += profile.Power(0)[k];
        right += profile.Power(1)[k];
    }
    // The test expects the summed power of the two channels to differ by 20 dB, within 0.5 dB.
    QVERIFY(std::abs(10 * std::log10(left / right) - 20.0) < 0.5);
}

void tst_NoiseProfile::partsGiveTheWhole()
{
    const std::vector<float> noise = stereoNoise(30000);
    const TNoiseProfile whole = TNoiseProfile::Learn(noise.data(), 30000, 2, 44100);
    // The incremental learner takes the same 30000 frames in 30 blocks of 1000, and the test
    // expects Take to equal learning the whole at once.
    TNoiseProfile::Learner learner(2, 44100);
    // The offset is first*2 because the data is interleaved stereo.
    for (int64_t first = 0; first < 30000; first += 1000)
        learner.Add(noise.data() + first * 2, 1000);
    QCOMPARE(learner.Take(), whole);
}

void tst_NoiseProfile::refusesShortAndSilent_data()
{
    QTest::addColumn<int>("frames");
    QTest::addColumn<float>("level");
    QTest::addColumn<QString>("message");
    // 2047 frames is one short of the 2048-frame window; 2048 / 48000 s is 42.7 ms, shown as 43
    // ms.
    QTest::newRow("shorter than a window")
        << 2047 << 0.1f
        << "The noise selection is too short: select at least 43 ms (2048 frames) of noise alone.";
    QTest::newRow("digital silence")
        << 48000 << 0.0f << "The noise selection is digital silence: there is no noise to learn.";
    // Exactly one window is accepted, and the empty message means nothing was thrown.
    QTest::newRow("one window is enough") << 2048 << 0.1f << "";
}

void tst_NoiseProfile::refusesShortAndSilent()
{
    QFETCH(int, frames);
    QFETCH(float, level);
    QFETCH(QString, message);
    // A level of 0 turns the white noise into all zeros, the digital-silence row.
    std::vector<float> noise = VoiceSignal::white(size_t(frames));
    for (float &v : noise)
        v *= level;
    QCOMPARE(failure([&] { TNoiseProfile::Learn(noise.data(), frames, 1, 48000); }), message);
}

void tst_NoiseProfile::fileRoundTrip()
{
    QTemporaryDir dir;
    const std::vector<float> noise = stereoNoise(20000);
    const TNoiseProfile profile = TNoiseProfile::Learn(noise.data(), 20000, 2, 48000);
    const QString path = dir.filePath(QStringLiteral("room.noise"));
    profile.Save(path);
    QCOMPARE(TNoiseProfile::Load(path), profile);
    // The saved profile must stay under 100000 bytes.
    QVERIFY(QFile(path).size() < 100000);
}

void tst_NoiseProfile::refusesBadFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("another file") << QByteArray("RIFF....WAVEfmt ");
    QTest::newRow("too few values")
        << QByteArray("tarvelo-noise-profile 1\nrate 8000\nchannels 1\nframe 256\n1 2 3\n");
    QTest::newRow("negative power")
        << (QByteArray("tarvelo-noise-profile 1\nrate 8000\nchannels 1\nframe 256\n-1") +
            QByteArray(" 1").repeated(128) + "\n");
    // This text matches the negative-power row except for the rate; at 48000 Hz the learner above
    // uses 2048-point frames, not 256.
    QTest::newRow("frame not of the rate")
        << (QByteArray("tarvelo-noise-profile 1\nrate 48000\nchannels 1\nframe 256\n1") +
            QByteArray(" 1").repeated(128) + "\n");
}

void tst_NoiseProfile::refusesBadFiles()
{
    QFETCH(QByteArray, text);
    // Every bad text produces the same message, naming the file passed in.
    QCOMPARE(failure([&] { TNoiseProfile::FromText(text, QStringLiteral("x.noise")); }),
             QStringLiteral("x.noise is not a noise profile of this program."));
}

void tst_NoiseProfile::refusesOtherFormats_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<unsigned>("rate");
    QTest::addColumn<QString>("message");
    QTest::newRow("same") << 2 << 48000u << "";
    QTest::newRow("rate") << 2 << 44100u
                          << "The noise profile was learnt at 48000 Hz and cannot be used for "
                             "audio at 44100 Hz.";
    QTest::newRow("channels") << 1 << 48000u
                              << "The noise profile was learnt from audio with 2 channels; this "
                                 "audio has 1.";
}

void tst_NoiseProfile::refusesOtherFormats()
{
    QFETCH(int, channels);
    QFETCH(unsigned, rate);
    QFETCH(QString, message);
    const std::vector<float> noise = stereoNoise(4096);
    const TNoiseProfile profile = TNoiseProfile::Learn(noise.data(), 4096, 2, 48000);
    QCOMPARE(failure([&] { profile.CheckFits(channels, rate); }), message);
    // A default-constructed profile refuses even mono audio at 48 kHz; only the fact that there is
    // a message is checked.
    QVERIFY(!failure([&] { TNoiseProfile().CheckFits(1, 48000); }).isEmpty());
}

QTEST_GUILESS_MAIN(tst_NoiseProfile)
#include "tst_NoiseProfile.moc"
