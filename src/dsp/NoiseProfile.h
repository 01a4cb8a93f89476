#pragma once
// TNoiseProfile: the noise of a recording as the noise reduction sees it: for each channel the
// mean power of each bin of the short-time spectrum (TStftProcessor's frames and windows), learnt
// from a stretch of noise alone. Kept with the document and saved to a small text file:
//   tarvelo-noise-profile 1
//   rate 48000
//   channels 2
//   frame 2048
//   <one line per channel: Bins() powers>
// A profile is used only at the rate and channel count it was learnt at.
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class TStftProcessor;

class TNoiseProfile {
public:
    bool IsEmpty() const { return m_power.empty(); }
    uint32_t Rate() const { return m_rate; }
    int Channels() const { return int(m_power.size()); }
    int FrameSize() const { return m_frame; }
    // The mean power of each bin of Channel (FrameSize / 2 + 1 values).
    const std::vector<float> &Power(int Channel) const { return m_power[size_t(Channel)]; }

    // The fewest frames a stretch of noise must have at Rate (one analysis window).
    static int64_t MinimumFrames(uint32_t Rate);
    // Learns from Frames interleaved frames of Channels channels at Rate. Throws TDspError when
    // the stretch is shorter than MinimumFrames (naming it) or is digital silence.
    static TNoiseProfile Learn(const float *Samples, int64_t Frames, int Channels, uint32_t Rate);
    // Starts learning with frames given in parts, for stretches too long to hold: Add takes the
    // frames in order; Take ends and checks as Learn does.
    class Learner {
    public:
        Learner(int Channels, uint32_t Rate);
        ~Learner();
        void Add(const float *Samples, int64_t Frames);
        TNoiseProfile Take();

    private:
        int m_channels;
        uint32_t m_rate;
        std::unique_ptr<TStftProcessor> m_stft;
        int64_t m_frames = 0;
        int64_t m_spectra = 0;
        std::vector<std::vector<float>> m_pending; // per channel: samples not yet a hop behind
        std::vector<std::vector<double>> m_sum;    // per channel, per bin: summed powers
    };

    // Throws TDspError saying why this profile cannot be used for audio of Channels channels at
    // Rate (another rate or channel count).
    void CheckFits(int Channels, uint32_t Rate) const;

    // The file's text, and a profile read from it. Load throws TDspError naming the file and
    // what is wrong with it.
    QByteArray ToText() const;
    static TNoiseProfile FromText(const QByteArray &Text, const QString &FileName);
    void Save(const QString &FileName) const; // throws TDspError when it cannot be written
    static TNoiseProfile Load(const QString &FileName);

    bool operator==(const TNoiseProfile &) const = default;

private:
    uint32_t m_rate = 0;
    int m_frame = 0;
    std::vector<std::vector<float>> m_power;
};
