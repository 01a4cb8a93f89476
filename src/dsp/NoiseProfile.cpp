/*
 * Learns a noise profile, the mean power of each STFT bin per channel, from audio. It also checks
 * a profile against the audio it will be applied to and stores it as text. Learner takes
 * interleaved samples over any number of Add calls, and Take averages them; Learn does both at
 * once. ToText and FromText are inverses, and Save and Load move that text to and from a file.
 * Every failure is thrown as a TDspError with a translated message.
 */
#include "dsp/NoiseProfile.h"

#include "dsp/DspError.h"
#include "dsp/StftProcessor.h"

#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace {

QString message(const char *Text)
{
    return QCoreApplication::translate("TNoiseProfile", Text);
}

QString milliseconds(int64_t Frames, uint32_t Rate)
{
    return QString::number(std::ceil(double(Frames) * 1000.0 / Rate));
}

} // namespace

// One full STFT frame, the least input that yields a spectrum.
int64_t TNoiseProfile::MinimumFrames(uint32_t Rate)
{
    return TStftProcessor::FrameSizeFor(Rate);
}

TNoiseProfile::Learner::Learner(int Channels, uint32_t Rate)
    : m_channels(Channels), m_rate(Rate),
      m_stft(std::make_unique<TStftProcessor>(TStftProcessor::FrameSizeFor(Rate), nullptr)),
      m_pending(size_t(Channels)),
      m_sum(size_t(Channels), std::vector<double>(size_t(m_stft->Bins())))
{
}

TNoiseProfile::Learner::~Learner() = default;

// Each channel keeps its unfinished frame in pending across calls, so audio fed in pieces gives
// the same spectra as audio fed in one call. A spectrum is taken whenever pending holds a whole
// frame. Then hop samples are dropped, so the next frame overlaps it: with a frame of 1024 and a
// hop of 256, 2048 frames give 5 spectra.
void TNoiseProfile::Learner::Add(const float *Samples, int64_t Frames)
{
    const size_t size = size_t(m_stft->FrameSize());
    const size_t hop = size_t(m_stft->Hop());
    std::vector<TStftProcessor::Bin> bins(size_t(m_stft->Bins()));
    for (int c = 0; c < m_channels; ++c) {
        std::vector<float> &pending = m_pending[size_t(c)];
        std::vector<double> &sum = m_sum[size_t(c)];
        int64_t spectra = 0;
        for (int64_t i = 0; i < Frames; ++i) {
            pending.push_back(Samples[size_t(i) * size_t(m_channels) + size_t(c)]);
            if (pending.size() < size)
                continue;
            m_stft->Spectrum(pending.data(), bins.data());
            for (size_t k = 0; k < bins.size(); ++k)
                sum[k] += std::norm(bins[k]);
            pending.erase(pending.begin(), pending.begin() + ptrdiff_t(hop));
            ++spectra;
        }
        // Every channel sees the same frames, so channel 0's count stands for all of them.
        if (c == 0)
            m_spectra += spectra;
    }
    m_frames += Frames;
}

TNoiseProfile TNoiseProfile::Learner::Take()
{
    // Requiring at least one whole frame in total guarantees m_spectra is at least one before the
    // division below.
    const int64_t minimum = MinimumFrames(m_rate);
    if (m_frames < minimum)
        throw TDspError(
            message("The noise selection is too short: select at least %1 ms (%2 frames) "
                    "of noise alone.")
                .arg(milliseconds(minimum, m_rate))
                .arg(minimum));
    TNoiseProfile profile;
    profile.m_rate = m_rate;
    profile.m_frame = m_stft->FrameSize();
    // Counts as silent only if every bin of every channel is exactly zero.
    bool silent = true;
    for (const std::vector<double> &sum : m_sum) {
        std::vector<float> power(sum.size());
        for (size_t k = 0; k < sum.size(); ++k) {
            power[k] = float(sum[k] / double(m_spectra));
            silent = silent && power[k] == 0.0f;
        }
        profile.m_power.push_back(std::move(power));
    }
    if (silent)
        throw TDspError(
            message("The noise selection is digital silence: there is no noise to learn."));
    return profile;
}

TNoiseProfile TNoiseProfile::Learn(const float *Samples, int64_t Frames, int Channels,
                                   uint32_t Rate)
{
    Learner learner(Channels, Rate);
    learner.Add(Samples, Frames);
    return learner.Take();
}

void TNoiseProfile::CheckFits(int Channels, uint32_t Rate) const
{
    if (IsEmpty())
        throw TDspError(
            message("There is no noise profile: learn one from a selection of noise alone "
                    "first."));
    if (Rate != m_rate)
        throw TDspError(
            message("The noise profile was learnt at %1 Hz and cannot be used for audio "
                    "at %2 Hz.")
                .arg(m_rate)
                .arg(Rate));
    if (Channels != this->Channels())
        throw TDspError(
            message("The noise profile was learnt from audio with %1 channels; this audio "
                    "has %2.")
                .arg(this->Channels())
                .arg(Channels));
}

// A header line, then the rate, channel count and frame size, then one line of Bins values per
// channel. Nine significant digits let each float read back exactly.
QByteArray TNoiseProfile::ToText() const
{
    QByteArray text = "tarvelo-noise-profile 1\n";
    text += "rate " + QByteArray::number(m_rate) + "\n";
    text += "channels " + QByteArray::number(Channels()) + "\n";
    text += "frame " + QByteArray::number(m_frame) + "\n";
    for (const std::vector<float> &power : m_power) {
        QByteArrayList values;
        for (float p : power)
            values << QByteArray::number(p, 'g', 9);
        text += values.join(' ') + "\n";
    }
    return text;
}

TNoiseProfile TNoiseProfile::FromText(const QByteArray &Text, const QString &FileName)
{
    const auto bad = [&] {
        return TDspError(message("%1 is not a noise profile of this program.").arg(FileName));
    };
    const QList<QByteArray> lines = Text.split('\n');
    // At least five lines means at least one channel line. The header is trimmed, so a trailing
    // carriage return is tolerated.
    if (lines.size() < 5 || lines[0].trimmed() != "tarvelo-noise-profile 1")
        throw bad();
    // The line must be exactly the key and a positive integer, with extra spaces allowed.
    const auto number = [&](const QByteArray &Line, const QByteArray &Key) {
        const QList<QByteArray> parts = Line.simplified().split(' ');
        bool ok = false;
        const qlonglong value = parts.size() == 2 && parts[0] == Key ? parts[1].toLongLong(&ok) : 0;
        if (!ok || value <= 0)
            throw bad();
        return value;
    };
    TNoiseProfile profile;
    const qlonglong rate = number(lines[1], "rate");
    const qlonglong channels = number(lines[2], "channels");
    const qlonglong frame = number(lines[3], "frame");
    // The frame must equal what this program derives from the rate, so the bin count matches a
    // learner at that rate. Any lines after the channel lines are ignored.
    if (rate > 768000 || channels > 8 || frame != TStftProcessor::FrameSizeFor(uint32_t(rate)) ||
        lines.size() < 4 + channels)
        throw bad();
    profile.m_rate = uint32_t(rate);
    profile.m_frame = int(frame);
    for (qlonglong c = 0; c < channels; ++c) {
        const QList<QByteArray> values = lines[int(4 + c)].simplified().split(' ');
        if (values.size() != frame / 2 + 1)
            throw bad();
        std::vector<float> power;
        for (const QByteArray &v : values) {
            bool ok = false;
            const float p = v.toFloat(&ok);
            // Powers must be finite and non-negative.
            if (!ok || !std::isfinite(p) || p < 0)
                throw bad();
            power.push_back(p);
        }
        profile.m_power.push_back(std::move(power));
    }
    return profile;
}

void TNoiseProfile::Save(const QString &FileName) const
{
    // QSaveFile writes to a temporary file and replaces FileName only on commit, so a failed write
    // leaves any older profile in place.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(ToText()) < 0 || !file.commit())
        throw TDspError(
            message("Cannot write the noise profile %1: %2").arg(FileName, file.errorString()));
}

TNoiseProfile TNoiseProfile::Load(const QString &FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw TDspError(
            message("Cannot read the noise profile %1: %2").arg(FileName, file.errorString()));
    // A profile is a few kilobytes; anything far larger is not one.
    const QByteArray text = file.read(4 << 20);
    // A file over 4 MiB reaches FromText cut short at that size.
    return FromText(text, FileName);
}
