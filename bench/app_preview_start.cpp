// bench_app_preview_start [RUNS] -- how soon a preview sounds: the milliseconds from pressing
// Preview (the render thread started and the stream played, as TEffectPreview::start does) to
// the output callback's first handing of processed frames, for each kind of preview over 5 s of
// stereo 48 kHz audio. The peer is the same start with no processing (a plain gain of 1), in the
// same run. Medians of RUNS (default 9). Run with SDL_AUDIODRIVER=dummy where there is no sound
// card; the device buffer (1024 frames, 21 ms) adds to what a listener hears.
#include "app/PreviewRender.h"
#include "audio/PreviewPlayer.h"
#include "dsp/Compressor.h"
#include "dsp/Equalizer.h"
#include "dsp/TruePeakLimiter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t Rate = 48000;

TPreviewSource source()
{
    TPreviewSource in;
    in.Channels = 2;
    in.Rate = Rate;
    in.Frames = 5 * Rate;
    in.Samples.resize(size_t(in.Frames) * 2);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    for (int64_t f = 0; f < in.Frames; ++f) {
        const float tone = 0.5f * std::sin(float(f) * 6.2831853f * 440.0f / Rate);
        in.Samples[size_t(f) * 2] = tone + noise(random);
        in.Samples[size_t(f) * 2 + 1] = tone + noise(random);
    }
    return in;
}

// Milliseconds to the first processed frames handed to the device.
double firstSound(const TPreviewSource &In, const TPreviewRender &Render)
{
    TPreviewPlayer player;
    auto buffer = std::make_shared<TPreviewBuffer>(Render.Length(In.Frames), In.Channels);
    const auto pressed = std::chrono::steady_clock::now();
    std::thread render([&] {
        Render.Run(In, *buffer);
        buffer->Finish();
    });
    player.Play(buffer, In.Rate);
    const double startMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pressed)
            .count();
    while (player.FirstSoundMs() < 0 && player.Playing())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    const double heard = player.FirstSoundMs();
    buffer->Cancel();
    render.join();
    return heard < 0 ? -1.0 : startMs + heard;
}

double median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    return Values[Values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const TPreviewSource in = source();
    const double rate = Rate;
    EqualizerSettings eq = EqualizerSettings::preset(EqualizerSettings::Preset::VoiceClarity);
    TNoiseReductionSettings automatic;
    TStretchSettings best;
    best.Tempo = 1.25;
    TStretchSettings fast = best;
    fast.Quality = TStretchSettings::TQuality::Fast;
    const struct {
        const char *Name;
        TPreviewRender Render;
    } kinds[] = {
        {"plain (peer)", TPreviewRender::gain(1.0)},
        {"equalizer", TPreviewRender::kernel(
                          [=](int C) { return std::make_unique<Equalizer>(eq, rate, C); }, true)},
        {"compressor",
         TPreviewRender::kernel(
             [=](int C) { return std::make_unique<Compressor>(CompressorSettings(), rate, C); },
             false)},
        {"limiter",
         TPreviewRender::kernel(
             [=](int C) { return std::make_unique<TruePeakLimiter>(LimiterSettings(), rate, C); },
             false, 4.0)},
        {"noise reduction", TPreviewRender::noise(automatic, TNoiseProfile())},
        {"tempo best", TPreviewRender::stretch(best)},
        {"tempo fast", TPreviewRender::stretch(fast)},
        {"speed", TPreviewRender::speed(1.25)},
    };
    double peer = 0.0;
    std::printf("%-16s %10s %8s\n", "preview", "median ms", "x peer");
    for (const auto &kind : kinds) {
        std::vector<double> times;
        for (int r = 0; r < runs; ++r)
            times.push_back(firstSound(in, kind.Render));
        const double m = median(times);
        if (peer == 0.0)
            peer = m;
        std::printf("%-16s %10.1f %8.2f\n", kind.Name, m, m / peer);
    }
    return 0;
}
