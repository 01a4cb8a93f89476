// bench_effects WAV [TEMPDIR]: times fade in over the whole document, normalize, reverse, invert
// and amplify on a canonical 16-bit WAV (e.g. the corpus's 60-minute stereo long.wav), each next
// to sox doing the same effect on the same file and to a plain copy of the file (cp).
// Targets: every effect at most 0.5 x sox's wall time and at most 2 x the copy.
#include "document/EffectOperations.h"
#include "core/LargeFile.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

namespace {

double timeTool(const QString &tool, const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(tool),
                     process.readAllStandardError().constData());
        return -1;
    }
    return timer.nsecsElapsed() / 1e9;
}

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Wall seconds of one effect; its CPU seconds in `cpu`.
double timeEffect(Twavefile &doc, const std::function<void(Twavefile &)> &effect, double &cpu)
{
    QElapsedTimer timer;
    const double cpuBefore = cpuSeconds();
    timer.start();
    effect(doc);
    const double seconds = timer.nsecsElapsed() / 1e9;
    cpu = cpuSeconds() - cpuBefore;
    doc.UndoStack.Clear(doc.StoreName);  // keep one store on disk at a time
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_effects WAV [TEMPDIR]\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QTemporaryDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench-XXXXXX"
                               : QDir::tempPath() + "/bench-XXXXXX");
    const QString copy = dir.filePath("copy.wav");
    const QString soxOut = dir.filePath("sox.wav");

    // The document's first store is a copy of the source (its 44-byte header is canonical);
    // the copy that is timed is the second one, with the source in the page cache as for sox.
    timeTool("cp", {source, copy});
    const double cpSeconds = timeTool("cp", {source, dir.filePath("timed.wav")});
    QFile::remove(dir.filePath("timed.wav"));
    Twavefile doc;
    doc.TempFolder = dir.path();
    doc.StoreName = copy;
    doc.Store = std::make_unique<TLargeFile>(copy, false, 0);
    TWaveHeader header;
    doc.Store->ReadHeader(&header);
    doc.SetHeader(header);
    doc.BuildIndex();
    doc.Ready = true;
    const double seconds = doc.Duration;
    std::printf("%s: %lld frames, %u channels, %.0f s; cp %.2f s\n", qPrintable(source),
                static_cast<long long>(doc.Samples),
                unsigned(doc.Channels), seconds, cpSeconds);

    struct Case {
        const char *name;
        std::function<void(Twavefile &)> effect;
        QStringList soxEffect;
    };
    const QString whole = QString::number(seconds, 'f', 3);
    const Case cases[] = {
        {"fade in", [](Twavefile &d) { d.RangeStart = 0; d.RangeStop = int(d.Samples);
                                        EffectOperations::Fade(d, true); },
         {"fade", "q", whole}},
        {"normalize", [](Twavefile &d) { d.NormLevel = 100; d.RangeStart = 0;
                                          d.RangeStop = int(d.Samples);
                                          EffectOperations::Normalize(d); },
         {"norm"}},
        {"reverse", [](Twavefile &d) { d.RangeStart = 0; d.RangeStop = int(d.Samples);
                                        EffectOperations::Reverse(d); },
         {"reverse"}},
        {"invert", [](Twavefile &d) { d.RangeStart = 0; d.RangeStop = int(d.Samples);
                                       EffectOperations::Invert(d); },
         {"vol", "-1"}},
        {"amplify", [](Twavefile &d) { d.Factor = 50; d.RangeStart = 0;
                                        d.RangeStop = int(d.Samples);
                                        EffectOperations::Amplify(d); },
         {"vol", "0.5"}},
    };
    std::printf("%-10s %9s %9s %9s %9s %9s  %s\n", "effect", "tarvelo", "(cpu)", "sox", "x sox",
                "x cp", "");
    bool allMet = true;
    for (const Case &c : cases) {
        double cpu = 0;
        const double ours = timeEffect(doc, c.effect, cpu);
        const double sox = timeTool("sox", QStringList{source, soxOut} + c.soxEffect);
        QFile::remove(soxOut);
        const bool met = ours <= 0.5 * sox && ours <= 2.0 * cpSeconds;
        allMet = allMet && met;
        std::printf("%-10s %8.2fs %8.2fs %8.2fs %9.2f %9.2f  %s\n", c.name, ours, cpu, sox,
                    ours / sox, ours / cpSeconds, met ? "ok" : "MISSED");
        std::fflush(stdout);
    }
    doc.Close();
    return allMet ? 0 : 1;
}
