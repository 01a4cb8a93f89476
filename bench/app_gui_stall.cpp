// GUI liveness on a long file: the real main window (offscreen by default) opens FILE through
// File › Open's path, then fades the whole document in. A 1 ms timer on the GUI thread records
// the gaps between its ticks; the longest gap is the longest stall a user would feel.
// Then switches the view to the spectrogram (View › Spectrogram) and waits until every column
// is computed and drawn. Prints the time from the open to the first drawn waveform, the open's,
// the fade's and the spectrogram's whole duration, and the longest stall during each.
//
//   bench_app_gui_stall [FILE]      (default: the corpus' 60-minute MP3)
#include "Mainform.h"
#include "Spectrogram.h"
#include "WaveView.h"
#include "WaveFile.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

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

    // Opening: the waveform is drawn in the handler that sees the document ready.
    double firstWave = -1, openTime = 0;
    window.openfile(path);
    const double openStall = runMeasured([&] { return !doc.Busy; }, openTime, [&](double now) {
        if (firstWave < 0 && doc.Ready && doc.Samples > 0)
            firstWave = now;
    });
    if (doc.Samples == 0) {
        std::fprintf(stderr, "could not open %s\n", qPrintable(path));
        return 1;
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

    std::printf("%s: %lld frames\n", qPrintable(path), static_cast<long long>(doc.Samples));
    std::printf("open to first drawn waveform   %8.1f ms\n", firstWave);
    std::printf("open, whole                    %8.1f ms   longest GUI stall %6.1f ms\n", openTime,
                openStall);
    std::printf("fade in over the whole file    %8.1f ms   longest GUI stall %6.1f ms\n", fadeTime,
                fadeStall);
    std::printf("spectrogram, switch to complete %7.1f ms   longest GUI stall %6.1f ms\n",
                spectrumTime, spectrumStall);
    return 0;
}
