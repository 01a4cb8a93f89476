// Waveform view speed: full renders of a 1920 x 1080 view over a long store file (by default
// the 60-minute stereo 44.1 kHz long.wav of the benchmark corpus) with the whole document,
// 1 s and 50 frames visible, and cursor updates (the marker moved by one column). Prints the
// median and the slowest of RUNS runs of each. Run with QT_QPA_PLATFORM=offscreen.
//
//   bench_view_render [STORE.wav] [RUNS]
#include "core/LargeFile.h"
#include "document/WaveFile.h"
#include "view/WaveView.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Median and largest of RUNS timings of `step`, in milliseconds.
void measure(const char *name, int runs, const std::function<void(int)> &step)
{
    std::vector<double> ms;
    step(-1);   // untimed: pages in the samples it reads
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step(i);
        ms.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-28s median %8.3f ms   max %8.3f ms   (%d runs)\n", name, ms[ms.size() / 2],
                ms.back(), runs);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args[1] : QStringLiteral("/tmp/tarvelo-corpus/long.wav");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 101;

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
    view.resize(1920, 1080);
    view.Document = &doc;
    view.DocumentLoaded(&doc);

    measure("full render, whole document", runs, [&](int) { view.Repaint(); });

    const int64_t middle = doc.Samples / 2;
    view.SetCursorPosition(middle);
    while (view.ViewLength > doc.SampleRate)
        view.ZoomIn();
    std::printf("zoomed to %lld frames\n", static_cast<long long>(view.ViewLength));
    measure("full render, ~1 s visible", runs, [&](int) { view.Repaint(); });

    while (view.ViewLength > 50)
        view.ZoomIn();
    measure("full render, 50 frames", runs, [&](int) { view.Repaint(); });

    view.ZoomFull();
    measure("cursor update", runs, [&](int i) {
        view.SetCursorPosition(middle + uint32_t((i + 2) * (doc.Samples / 1890)));
    });
    return 0;
}
