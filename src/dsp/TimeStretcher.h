#pragma once
// TimeStretcher: changes the tempo and the pitch of planar float audio independently, offline
// with librubberband (the one place the program talks to it): a study pass over the whole input,
// then the processing pass. The output has exactly outputFrames(N, Tempo) frames and is aligned
// with the input (a sound at input frame k starts at frame round(k / Tempo)); channels whose
// samples are all identical come out identical, bit for bit. Channels that differ are stretched
// each on a thread of its own, in step, so a stereo file uses two cores.
// One object per run; not shared between threads. Failures of the library throw
// std::runtime_error; settings outside the ranges are refused beforehand by refusal().
#include <QString>

#include <cstdint>
#include <functional>

struct TStretchSettings {
    enum class TQuality {
        Best, // the library's finer engine (R3)
        Fast, // its faster engine (R2), for long files
    };
    // Speed of the result relative to the input: 1.25 plays 25 % faster, so N frames become
    // round(N / 1.25). MinTempo … MaxTempo.
    double Tempo = 1.0;
    // Pitch change in semitones (fractions are cents / 100), -MaxSemitones … MaxSemitones.
    double Semitones = 0.0;
    // Keep the spectral envelope of a voice while its pitch changes.
    bool KeepFormants = false;
    TQuality Quality = TQuality::Best;
};

class TimeStretcher {
public:
    static constexpr double MinTempo = 0.1;
    static constexpr double MaxTempo = 10.0;
    static constexpr double MaxSemitones = 24.0;

    // Reads Frames frames from frame First of the input into one buffer per channel.
    using Reader = std::function<void(int64_t First, uint32_t Frames, float *const *Channels)>;
    // Takes the next Frames output frames, one buffer per channel.
    using Writer = std::function<void(const float *const *Channels, uint32_t Frames)>;
    // Called between blocks with the share done, 0 … 1 (study and processing together); may
    // throw to cancel.
    using Progress = std::function<void(double Done)>;

    // The frames N input frames become at Tempo: round(N / Tempo).
    static int64_t outputFrames(int64_t Frames, double Tempo);
    // The fewest input frames the stretcher takes at Rate frames per second: its analysis window.
    static int64_t minimumFrames(uint32_t Rate);
    // Why Settings cannot be applied to Frames frames at Rate, in the user's words; '' when they
    // can. Names the accepted range or the minimum.
    static QString refusal(const TStretchSettings &Settings, int64_t Frames, uint32_t Rate);

    // Throws std::invalid_argument when refusal() is not empty or Channels < 1.
    TimeStretcher(uint32_t Rate, int Channels, int64_t Frames, const TStretchSettings &Settings);

    // Stretches the whole input: In is read twice (study, then processing), in blocks; Out gets
    // exactly outputFrames(Frames, Tempo) frames in order. When the study pass found every
    // channel holding the same samples, only the first is stretched and copied to the others.
    void run(const Reader &In, const Writer &Out, const Progress &Report = {}) const;

private:
    uint32_t m_rate;
    int m_channels;
    int64_t m_frames;
    TStretchSettings m_settings;
};
