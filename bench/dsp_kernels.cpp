// bench_dsp_kernels SECONDS KERNEL -- the time one effect kernel takes over SECONDS of stereo
// 44.1 kHz audio (a minute of pink-ish noise with a slow tremolo, repeated), in blocks of 65536
// frames as the document's pass runs it; per-channel kernels run one channel per thread. KERNEL:
// eq (the five bands of bench/dsp.sh), compress, limit. Prints the wall seconds of the kernel
// work alone (no store reads or writes).
#include "dsp/Compressor.h"
#include "dsp/Equalizer.h"
#include "dsp/TruePeakLimiter.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr uint32_t Block = 65536;

// Deterministic (seed 1). Three one-pole low-pass filters of the same white noise are summed with
// a little of the white itself for a pink-ish spectrum. Both channels get identical samples.
std::vector<float> minute()
{
    std::vector<float> out(size_t(Rate) * 60 * 2);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    float b0 = 0, b1 = 0, b2 = 0;
    for (size_t i = 0; i < out.size() / 2; ++i) {
        const float white = noise(random);
        b0 = 0.99765f * b0 + white * 0.0990460f;
        b1 = 0.96300f * b1 + white * 0.2965164f;
        b2 = 0.57000f * b2 + white * 1.0526913f;
        // Gain swings between 0.2 and 1.0 with a 2 s period (0.5 Hz).
        const float tremolo = 0.6f + 0.4f * std::sin(float(i) * 6.2831853f * 0.5f / Rate);
        out[i * 2] = out[i * 2 + 1] = (b0 + b1 + b2 + white * 0.1848f) * 0.3f * tremolo;
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    // A wrong argument count exits with 2 and prints nothing.
    if (argc != 3)
        return 2;
    const long seconds = std::atol(argv[1]);
    const std::string kernel = argv[2];
    const std::vector<float> source = minute();
    const size_t sourceFrames = source.size() / 2;
    // 90 seconds gives 3,969,000 frames: 60 full blocks of 65536 (3,932,160) and a last block of
    // 36,840.
    const int64_t frames = int64_t(seconds) * Rate;

    EqualizerSettings eq{{{Biquad::Type::LowShelf, 100, 3, 0.707},
                          {Biquad::Type::Peaking, 400, -2, 1},
                          {Biquad::Type::Peaking, 1500, 2, 1.4},
                          {Biquad::Type::Peaking, 4000, -3, 2},
                          {Biquad::Type::HighShelf, 8000, 4, 0.707}}};
    CompressorSettings compressor;
    compressor.ThresholdDb = -20;
    compressor.Ratio = 4;
    compressor.KneeDb = 6;
    compressor.AttackMs = 10;
    compressor.ReleaseMs = 100;
    compressor.MakeupDb = 0.0;
    compressor.Detect = CompressorSettings::Detection::Peak;
    const LimiterSettings limiter{-1.0, 50.0, 5.0};

    std::vector<float> block(size_t(Block) * 2);
    std::vector<float> lanes[2] = {std::vector<float>(Block), std::vector<float>(Block)};
    std::unique_ptr<AudioEffect> stereo;
    std::unique_ptr<AudioEffect> mono[2];
    // Any kernel name other than eq or compress selects the limiter.
    if (kernel == "eq") {
        mono[0] = std::make_unique<Equalizer>(eq, Rate, 1);
        mono[1] = std::make_unique<Equalizer>(eq, Rate, 1);
    } else if (kernel == "compress") {
        stereo = std::make_unique<Compressor>(compressor, Rate, 2);
    } else {
        stereo = std::make_unique<TruePeakLimiter>(limiter, Rate, 2);
    }
    const auto start = std::chrono::steady_clock::now();
    double check = 0.0;
    for (int64_t done = 0; done < frames; done += Block) {
        const uint32_t n = uint32_t(std::min<int64_t>(Block, frames - done));
        for (uint32_t i = 0; i < n; ++i) {
            // The source minute repeats: at 2,646,000 frames, frame 2,646,000 reads source frame 0
            // again.
            const size_t s = size_t(done + i) % sourceFrames;
            block[i * 2] = source[s * 2];
            block[i * 2 + 1] = source[s * 2 + 1];
        }
        if (stereo) {
            stereo->process(block.data(), n);
        } else {
            // Deinterleaves one channel into its own lane, processes it and writes it back. The
            // two threads touch disjoint lanes and disjoint slots of block, so they can run
            // together. The join must come before block is read.
            const auto lane = [&](int c) {
                for (uint32_t i = 0; i < n; ++i)
                    lanes[c][i] = block[i * 2 + size_t(c)];
                mono[c]->process(lanes[c].data(), n);
                for (uint32_t i = 0; i < n; ++i)
                    block[i * 2 + size_t(c)] = lanes[c][i];
            };
            std::thread other(lane, 1);
            lane(0);
            other.join();
        }
        // Reads one processed sample per block so the kernel's output is used. It is printed to
        // stderr so that stdout carries only the time.
        check += block[0];
    }
    // The timed span also includes filling block from the source and, for eq, starting a thread
    // per block.
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.3f\n", elapsed);
    std::fprintf(stderr, "checksum %g\n", check);
    return 0;
}
