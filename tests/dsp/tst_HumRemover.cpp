// Mains hum (50 or 60 Hz and harmonics, drifting) taken out of a voice: what is left of the hum
// (the hum alone through the remover) lies 60 dB and more below the voice;
// the voice's spectrum outside the notches stays within 0.5 dB; no delay, no change of length.
#include "dsp/Fft.h"
#include "dsp/HumRemover.h"
#include "VoiceSignal.h"

#include <QTest>

#include <cmath>

namespace {

constexpr unsigned Rate = 48000;
constexpr double Pi = 3.14159265358979323846;

std::vector<float> removeHum(const std::vector<float> &In, double Mains)
{
    THumRemover remover(Mains, Rate);
    std::vector<float> out;
    for (size_t first = 0; first < In.size(); first += 5000)
        remover.Process(In.data() + first, std::min<size_t>(5000, In.size() - first), out);
    remover.Finish(out);
    return out;
}

// Mean power spectrum (Hann frames of 8192, half overlapping), one value per bin.
std::vector<double> spectrum(const std::vector<float> &Signal)
{
    TFft fft(8192);
    std::vector<double> sum(size_t(fft.Bins()));
    std::vector<float> power(size_t(fft.Bins()));
    for (size_t first = 0; first + 8192 <= Signal.size(); first += 4096) {
        std::copy_n(Signal.begin() + ptrdiff_t(first), 8192, fft.Frame());
        fft.Power(power.data());
        for (size_t k = 0; k < power.size(); ++k)
            sum[k] += power[k];
    }
    return sum;
}

} // namespace

class tst_HumRemover : public QObject {
    Q_OBJECT
private slots:
    void removesHum_data();
    void removesHum();
    void withoutHumNothingButNotches();
};

void tst_HumRemover::removesHum_data()
{
    QTest::addColumn<double>("mains");
    QTest::addColumn<double>("drift");
    QTest::addColumn<double>("humDb");
    QTest::newRow("50 Hz steady, 10 dB under the voice") << 50.0 << 0.0 << -10.0;
    QTest::newRow("50 Hz drifting +0.3 Hz") << 50.0 << 0.3 << -10.0;
    QTest::newRow("60 Hz drifting -0.2 Hz, as loud as the voice") << 60.0 << -0.2 << 0.0;
}

void tst_HumRemover::removesHum()
{
    QFETCH(double, mains);
    QFETCH(double, drift);
    QFETCH(double, humDb);
    const std::vector<float> voice = VoiceSignal::voice(8.0, Rate);
    const int harmonics = int(1000 / mains);
    const std::vector<float> hum = VoiceSignal::hum(voice.size(), Rate, mains, drift, harmonics);
    const std::vector<float> noisy = VoiceSignal::mix(voice, hum, -humDb);
    const std::vector<float> out = removeHum(noisy, mains);
    QCOMPARE(out.size(), voice.size());
    QCOMPARE(VoiceSignal::peakLag(voice, out, 50), 0);

    // What is left of the hum: the hum alone through the remover, against the voice's level.
    std::vector<float> scaledHum(hum.size());
    for (size_t i = 0; i < hum.size(); ++i)
        scaledHum[i] = noisy[i] - voice[i];
    const double after = 10 * std::log10(VoiceSignal::power(removeHum(scaledHum, mains)) /
                                         VoiceSignal::power(voice));
    qInfo("hum %.1f dB under the voice before, %.1f dB after", -humDb, -after);
    QVERIFY2(after < -60.0, qPrintable(QString::number(after)));

    // Outside ±8 Hz of each harmonic's path the voice's spectrum is kept, per 100 Hz band.
    const std::vector<double> a = spectrum(voice);
    const std::vector<double> b = spectrum(out);
    const double binHz = double(Rate) / 8192;
    for (double low = 100; low < 4000; low += 100) {
        double sa = 0, sb = 0;
        for (size_t k = size_t(low / binHz); k < size_t((low + 100) / binHz); ++k) {
            const double f = k * binHz;
            bool inNotch = false;
            for (int h = 1; h <= harmonics; ++h)
                inNotch = inNotch || (f > h * (mains + std::min(drift, 0.0)) - 8 &&
                                      f < h * (mains + std::max(drift, 0.0)) + 8);
            if (!inNotch) {
                sa += a[k];
                sb += b[k];
            }
        }
        const double change = 10 * std::log10(sb / sa);
        QVERIFY2(std::abs(change) <= 0.5,
                 qPrintable(QStringLiteral("%1 Hz: %2 dB").arg(low).arg(change)));
    }
}

void tst_HumRemover::withoutHumNothingButNotches()
{
    // A 1 kHz tone between the harmonics of 60 Hz (and above them) passes as it is.
    std::vector<float> tone(96000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = float(0.5 * std::sin(2 * Pi * 1030.0 * double(i) / Rate));
    const std::vector<float> out = removeHum(tone, 60.0);
    QCOMPARE(out.size(), tone.size());
    QVERIFY(VoiceSignal::snrDb(tone, out) > 60.0);
}

QTEST_GUILESS_MAIN(tst_HumRemover)
#include "tst_HumRemover.moc"
