// Spectrogram speed: a 1920 x 1080 view over a long store file (by default the 60-minute stereo
// 44.1 kHz long.wav of the benchmark corpus). Measures the time from switching to the
// spectrogram until the whole window is computed and drawn (a new view, nothing cached),
// then frames with everything cached: full renders after a selection change and after a scroll
// of one column-width back and forth, and cursor updates. Beside them, the waveform's full render
// of the same view as the peer. Medians of RUNS runs. Run with QT_QPA_PLATFORM=offscreen.
//
//   bench_view_spectrogram [STORE.wav] [RUNS]
#include "core/LargeFile.h"
#include "view/Spectrogram.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double median(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void report(const char *name, const std::vector<double> &ms)
{
    std::printf("%-34s median %9.3f ms   max %9.3f ms   (%zu runs)\n", name, median(ms),
                *std::max_element(ms.begin(), ms.end()), ms.size());
}

std::vector<double> timed(int runs, const std::function<void(int)> &step)
{
    std::vector<double> ms;
    step(-1);
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step(i);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args[1] : QStringLiteral("/tmp/tarvelo-corpus/long.wav");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 5;

    Twavefile doc;
    try {
        doc.Store = std::make_unique<TLargeFile>(path, false, 0);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), error.what());
        return 1;
    }
    TWaveHeader header;
    doc.Store->ReadHeader(&header);
    doc.SetHeader(header);
    doc.BuildIndex();
    doc.Ready = true;
    std::printf("%s: %lld frames, %u channels, %u Hz\n", qPrintable(path), static_cast<long long>(doc.Samples),
                unsigned(doc.Channels), doc.SampleRate);

    TWaveView view;
    view.Document = &doc;
    view.resize(1920 + 30, 1080);
    view.DocumentLoaded(&doc);

    const auto waveform = timed(runs * 4, [&](int) { view.Repaint(); });
    view.ShowSpectrogram = true;

    // First complete: from the switch until nothing is pending, the arrivals drawn as they come;
    // a view of its own each run, so nothing is cached.
    const auto complete = timed(runs, [&](int) {
        TWaveView fresh;
        fresh.Document = &doc;
        fresh.resize(view.size());
        fresh.DocumentLoaded(&doc);
        fresh.ShowSpectrogram = true;
        fresh.Repaint();
        while (fresh.Spectrogram().Pending() > 0)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        fresh.Repaint();
    });
    const auto selection = timed(runs * 4, [&](int i) {
        view.SetSelection(uint32_t(i + 2) * 100000, uint32_t(i + 2) * 300000, true);
    });
    // Zoomed in on a cached stretch: scrolling by one column-width renders from the cache.
    view.ZoomIn();
    view.ZoomIn();
    while (view.Spectrogram().Pending() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const auto cursor = timed(runs * 4, [&](int i) { view.SetCursorPosition(uint32_t(i) * 1000); });

    report("waveform full render (peer)", waveform);
    report("spectrogram first complete", complete);
    report("spectrogram selection frame", selection);
    report("spectrogram cursor update", cursor);
    std::printf("first complete / waveform render: %.1f\n", median(complete) / median(waveform));
    std::printf("cache: %.1f MiB\n", view.Spectrogram().Cache().Bytes() / 1048576.0);
    return 0;
}
