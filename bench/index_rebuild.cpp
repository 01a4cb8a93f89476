// Index rebuild speed: rebuilds the peak index of a store file (by default the 60-minute stereo
// 44.1 kHz long.wav of the benchmark corpus) several times and compares the median throughput
// with a plain sequential read of the same file by `dd of=/dev/null bs=1M`.
// Both run with the file in the page cache (one untimed read first).
//
//   bench_index_rebuild [STORE.wav] [RUNS]
#include "core/LargeFile.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds of one `dd` read of the whole file; negative on failure.
double ddSeconds(const QString &path)
{
    QProcess dd;
    QElapsedTimer timer;
    timer.start();
    dd.start(QStringLiteral("dd"), {QStringLiteral("if=") + path, QStringLiteral("of=/dev/null"),
                                    QStringLiteral("bs=1M")});
    if (!dd.waitForFinished(600000) || dd.exitCode() != 0)
        return -1;
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.size() > 1 ? args[1] : QStringLiteral("/tmp/tarvelo-corpus/long.wav");
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 7;
    const double megabytes = QFileInfo(path).size() / 1e6;
    if (megabytes <= 0) {
        std::fprintf(stderr, "no such store file: %s\n", qPrintable(path));
        return 1;
    }

    Twavefile doc;
    doc.Store = std::make_unique<TLargeFile>(path, false, 0);
    TWaveHeader header;
    doc.Store->ReadHeader(&header);
    doc.SetHeader(header);
    std::printf("%s: %lld frames, %u channels, %u Hz, %.1f MB\n", qPrintable(path), static_cast<long long>(doc.Samples),
                doc.Channels, doc.SampleRate, megabytes);

    ddSeconds(path);  // into the page cache
    std::vector<double> rebuild;
    std::vector<double> read;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        doc.BuildIndex();  // on this (the document's) thread: no worker, no event loop
        rebuild.push_back(timer.nsecsElapsed() / 1e9);
        const double dd = ddSeconds(path);
        if (dd < 0) {
            std::fprintf(stderr, "dd failed\n");
            return 1;
        }
        read.push_back(dd);
        std::printf("run %d: rebuild %.3f s (%.0f MB/s), dd %.3f s (%.0f MB/s)\n", run + 1,
                    rebuild.back(), megabytes / rebuild.back(), read.back(),
                    megabytes / read.back());
    }
    const double rebuildMBs = megabytes / median(rebuild);
    const double readMBs = megabytes / median(read);
    std::printf("median of %d: index rebuild %.0f MB/s, dd read %.0f MB/s, read/rebuild %.2fx\n",
                runs, rebuildMBs, readMBs, readMBs / rebuildMBs);
    std::printf("index: %zu entries, MaxPeak %d, MaxLevel %d dB\n", doc.Index.size(), doc.MaxPeak,
                doc.MaxLevel);
    return 0;
}
