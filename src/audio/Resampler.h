#pragma once
// Resampler: sample-rate conversion of interleaved float frames with libsoxr, the one place the
// program talks to it. Channels are converted on libsoxr's own threads (one per core).
// One object per stream; not shared between threads.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct soxr;

class Resampler {
public:
    // libsoxr's recipes, from the quickest to the best; VeryHigh keeps aliasing and noise below
    // about -170 dB.
    enum class Quality { Quick, Low, Medium, High, VeryHigh };
    // Rates libsoxr converts between, frames per second.
    static constexpr uint32_t MinRate = 1000;
    static constexpr uint32_t MaxRate = 768000;

    // Throws EngineError, before any audio is touched, for rates outside MinRate … MaxRate and
    // when libsoxr refuses the conversion.
    Resampler(int Channels, uint32_t InRate, uint32_t OutRate, Quality Quality = Quality::VeryHigh);
    // Frames × Ratio output frames for Frames input frames, the rate left as it is (a tape played
    // at another speed; Ratio > 0). Throws EngineError when libsoxr refuses.
    Resampler(int Channels, double Ratio, Quality Quality);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    // Converts Frames frames of In (Frames × Channels values) and appends what is ready to Out.
    void process(const float *In, size_t Frames, std::vector<float> &Out);
    // Ends the input: appends the frames still held back to Out.
    void flush(std::vector<float> &Out);

    // Frames the whole output of Frames input frames has: Frames × OutRate / InRate, rounded.
    static int64_t outputFrames(int64_t Frames, uint32_t InRate, uint32_t OutRate);
    // Refuses a rate outside MinRate … MaxRate with the message naming the range.
    static void checkRate(uint32_t Rate);

private:
    void create(double InRate, double OutRate, Quality Quality);
    void run(const float *In, size_t Frames, std::vector<float> &Out);

    struct Deleter {
        void operator()(soxr *Handle) const;
    };
    std::unique_ptr<soxr, Deleter> m_handle;
    int m_channels;
    double m_ratio;
};
