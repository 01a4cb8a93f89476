// GUI liveness on a long file: the real main window (offscreen by default) opens FILE through
// File › Open's path, then fades the whole document in. A 1 ms timer on the GUI thread records
// the gaps between its ticks; the longest gap is the longest stall a user would feel.
// Then switches the view to the spectrogram (View › Spectrogram) and waits until every column
// is computed and drawn. Prints the time from the open to the first drawn waveform, the open's,
// the fade's and the spectrogram's whole duration, and the longest stall during each.
//
// The open is repeated OPENS times (default 5, the document closed in between), and each time
// the view is watched while the file is decoded: the time to the first drawn pixels of the
// waveform (the first render with a decoded column), to the complete waveform (every column
// decoded) and to the ready document, as medians; the open's own total is their peer. Every
// 100 ms of an open one render of the picture being opened is timed on its own.
//
//   bench_app_gui_stall [FILE]      (default: the corpus' 60-minute MP3)
#include "app/Mainform.h"
#include "view/Spectrogram.h"
#include "view/WaveView.h"
#include "document/WaveFile.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Runs the event loop until `done` holds, ticking a 1 ms timer; returns the longest gap between
// two ticks (ms) and sets `elapsed` to the loop's whole duration (ms).
double runMeasured(const std::function<bool()> &done, double &elapsed,
                   const std::function<void(double)> &onTick = {})
{
    QElapsedTimer clock;
    clock.start();
    double last = 0, worst = 0;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e6;
        worst = std::max(worst, now - last);
        last = now;
        if (onTick)
            onTick(now);
        if (done())
            loop.quit();
    });
    tick.start();
    loop.exec();
    elapsed = clock.nsecsElapsed() / 1e6;
    return worst;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("SDL_AUDIODRIVER"))
        qputenv("SDL_AUDIODRIVER", "dummy");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());   // no update check, no old state
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarvelo"));
    QApplication::setOrganizationName(QStringLiteral("Velmoria"));
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args[1] : QStringLiteral("/tmp/tarvelo-corpus/long.mp3");

    TPrompts prompts;
    prompts.Ask = [](QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return QMessageBox::No;
    };
    prompts.AskFileName = [](TFileDialogRequest &) { return false; };
    prompts.RunFilterForm = [](Tfilterform &) { return false; };
    Tmainform window({args[0]}, prompts);
    window.show();
    Twavefile &doc = *window.document();
    double settle = 0;
    runMeasured([n = 0]() mutable { return ++n > 50; }, settle);   // the window's first frames

    // Opening: the waveform is drawn while the file is decoded, stretch by stretch.
    const int opens = std::max(1, qEnvironmentVariableIntValue("OPENS") > 0
                                      ? qEnvironmentVariableIntValue("OPENS") : 5);
    std::vector<double> firsts, completes, readies, totals, stalls, renders;
    TWaveView &view = *window.view();
    double firstWave = -1, openTime = 0, openStall = 0;
    for (int run = 0; run < opens; ++run) {
        if (run > 0) {
            window.closeDocument({});
            double idle = 0;
            runMeasured([n = 0]() mutable { return ++n > 20; }, idle);
        }
        double first = -1, complete = -1, ready = -1, lastRender = 0;
        window.openfile(path);
        openStall = runMeasured([&] { return !doc.Busy; }, openTime, [&](double now) {
            // Every 100 ms, one render of the picture being opened, timed on its own.
            if (doc.Busy && !doc.Ready && view.ShownSamples() > 0 && now - lastRender >= 100) {
                QElapsedTimer render;
                render.start();
                view.Repaint();
                renders.push_back(render.nsecsElapsed() / 1e6);
                lastRender = now;
            }
            if (first < 0 && view.DecodedColumns() > 0)
                first = now;
            if (complete < 0 && view.WaveWidth() > 0 && view.DecodedColumns() == view.WaveWidth())
                complete = now;
            if (ready < 0 && doc.Ready && doc.Samples > 0)
                ready = now;
        });
        if (doc.Samples == 0) {
            std::fprintf(stderr, "could not open %s\n", qPrintable(path));
            return 1;
        }
        firstWave = ready;
        // A document ready at the last tick has its complete picture then.
        firsts.push_back(first < 0 ? openTime : first);
        completes.push_back(complete < 0 ? openTime : complete);
        readies.push_back(ready < 0 ? openTime : ready);
        totals.push_back(openTime);
        stalls.push_back(openStall);
    }
    double fadeTime = 0;
    doc.FadeIn(0, int(doc.Samples));
    const double fadeStall = runMeasured([&] { return !doc.Busy; }, fadeTime);

    // The switch renders once at once; the columns arrive from the pool and are drawn as they come.
    double spectrumTime = 0;
    auto *toggle = window.findChild<QAction *>(QStringLiteral("spectrogramAction"));
    toggle->trigger();
    const double spectrumStall = runMeasured(
        [&] { return window.view()->Spectrogram().Pending() == 0; }, spectrumTime);

    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    };
    const double total = median(totals);
    std::printf("%s: %lld frames, %d opens, medians:\n", qPrintable(path),
                static_cast<long long>(doc.Samples), opens);
    std::printf("  first waveform pixels        %8.1f ms   %.3f of the open\n", median(firsts),
                median(firsts) / total);
    std::printf("  complete waveform            %8.1f ms   %.3f of the open\n", median(completes),
                median(completes) / total);
    std::printf("  document ready               %8.1f ms   %.3f of the open\n", median(readies),
                median(readies) / total);
    std::printf("  open, whole (peer)           %8.1f ms   longest GUI stall %6.1f ms (median)\n",
                total, median(stalls));
    if (!renders.empty())
        std::printf("  render while opening         %8.1f ms   worst %.1f ms (%zu renders)\n",
                    median(renders), *std::max_element(renders.begin(), renders.end()),
                    renders.size());
    std::printf("last open:\n");
    std::printf("open to first drawn waveform   %8.1f ms\n", firstWave);
    std::printf("open, whole                    %8.1f ms   longest GUI stall %6.1f ms\n", openTime,
                openStall);
    std::printf("fade in over the whole file    %8.1f ms   longest GUI stall %6.1f ms\n", fadeTime,
                fadeStall);
    std::printf("spectrogram, switch to complete %7.1f ms   longest GUI stall %6.1f ms\n",
                spectrumTime, spectrumStall);
    return 0;
}
