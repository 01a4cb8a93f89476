// bench_open FILE [RUNS]: wall time of opening FILE into a document (Open to OnReady), side by
// side with `cp FILE copy.wav` and `ffmpeg -v error -y -i FILE -c:a pcm_s16le out.wav` in the
// same run, alternating.
// Prints every run, the medians, the ratio, and the peak resident memory of this process and of
// the ffmpeg children (getrusage maxima, so run one file per process to compare lengths).
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double openOnce(const QString &file, const QString &tempFolder, uint32_t &frames)
{
    Twavefile doc;
    doc.TempFolder = tempFolder;
    QEventLoop loop;
    bool ok = false;
    QObject::connect(&doc, &Twavefile::OnReady, &loop, [&](bool) { loop.quit(); });
    QObject::connect(&doc, &Twavefile::OnLoaded, &loop, [&](bool) { ok = true; });
    QElapsedTimer timer;
    timer.start();
    doc.Open(file);
    loop.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (!ok) {
        std::fprintf(stderr, "open failed: %s\n", qPrintable(doc.ErrorText));
        std::exit(1);
    }
    frames = doc.Samples;
    doc.Close();
    return seconds;
}

double ffmpegOnce(const QString &file, const QString &out)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-i", file, "-c:a",
                                             "pcm_s16le", out});
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        std::exit(1);
    }
    QFile::remove(out);
    return seconds;
}

double cpuSeconds(const rusage &usage)
{
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// `cp FILE out` as a whole process, the peer a copy of the samples is measured against; Cpu
// gets its user + system seconds.
double cpOnce(const QString &file, const QString &out, double &cpu)
{
    const QByteArray from = QFile::encodeName(file), to = QFile::encodeName(out);
    char *const args[] = {const_cast<char *>("cp"), const_cast<char *>(from.constData()),
                          const_cast<char *>(to.constData()), nullptr};
    QElapsedTimer timer;
    timer.start();
    pid_t child = 0;
    int status = 0;
    rusage usage{};
    if (::posix_spawnp(&child, "cp", nullptr, nullptr, args, environ) != 0
        || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cp failed\n");
        std::exit(1);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    cpu = cpuSeconds(usage);
    QFile::remove(out);
    return seconds;
}

long maxRssKb(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_open FILE [RUNS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    QTemporaryDir temp(QDir::tempPath() + QStringLiteral("/bench-open-XXXXXX"));
    std::vector<double> ours, theirs, copies, oursCpu, copiesCpu;
    uint32_t frames = 0;
    for (int run = 0; run < runs; ++run) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        ours.push_back(openOnce(file, temp.path(), frames));
        getrusage(RUSAGE_SELF, &after);
        oursCpu.push_back(cpuSeconds(after) - cpuSeconds(before));
        // PEERS=0: opens only, for a profiler.
        const bool peers = qEnvironmentVariable("PEERS") != QLatin1String("0");
        double cpu = 0;
        copies.push_back(peers ? cpOnce(file, temp.filePath(QStringLiteral("copy.wav")), cpu) : 1);
        copiesCpu.push_back(peers ? cpu : 1);
        theirs.push_back(peers ? ffmpegOnce(file, temp.filePath(QStringLiteral("out.wav"))) : 1);
        std::printf("run %d: open %.3f s (cpu %.3f s), cp %.3f s (cpu %.3f s), ffmpeg %.3f s\n",
                    run + 1, ours.back(), oursCpu.back(), copies.back(), copiesCpu.back(),
                    theirs.back());
        std::fflush(stdout);
    }
    const double a = median(ours), b = median(theirs), c = median(copies);
    std::printf("%s: %u frames\n", argv[1], frames);
    std::printf("median open %.3f s, cp %.3f s (ratio %.3f), ffmpeg %.3f s (ratio %.3f)\n", a, c,
                a / c, b, a / b);
    std::printf("median cpu: open %.3f s, cp %.3f s (ratio %.3f)\n", median(oursCpu),
                median(copiesCpu), median(oursCpu) / median(copiesCpu));
    std::printf("peak RSS: open %ld MiB, ffmpeg %ld MiB\n", maxRssKb(RUSAGE_SELF) / 1024,
                maxRssKb(RUSAGE_CHILDREN) / 1024);
    return 0;
}
