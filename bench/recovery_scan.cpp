// Start-up scan in a crowded shared temporary folder: plants ENTRIES "~tvws-*" folders that
// belong to another user (run as root; as anyone else they are this user's own, empty and
// without a lock, and the first scan removes them), then compares the median time of the
// recovery scan with a plain listing of the same folder (opendir/readdir, the least any scan
// must do). The folder is removed at the end.
//
//   bench_recovery_scan [ENTRIES] [RUNS]
#include "document/RecoveryScan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds of one bare listing of Folder; the entry count in Count.
double listSeconds(const QByteArray &Folder, long &Count)
{
    QElapsedTimer timer;
    timer.start();
    Count = 0;
    if (DIR *dir = ::opendir(Folder.constData())) {
        while (::readdir(dir))
            ++Count;
        ::closedir(dir);
    }
    return timer.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int entries = args.size() > 1 ? std::max(1, args[1].toInt()) : 200000;
    const int runs = args.size() > 2 ? std::max(1, args[2].toInt()) : 7;

    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    ::chmod(folder.constData(), 01777);  // shared, sticky, like /tmp
    const uid_t other = ::geteuid() == 0 ? 4242 : ::geteuid();
    for (int i = 0; i < entries; ++i) {
        const QByteArray name = folder + "/~tvws-" + QByteArray::number(i, 36).rightJustified(6, '0');
        if (::mkdir(name.constData(), 0700) != 0 || ::lchown(name.constData(), other, other) != 0) {
            std::fprintf(stderr, "cannot plant %s\n", name.constData());
            return 1;
        }
    }
    std::printf("%d planted entries owned by uid %u\n", entries, unsigned(other));

    std::vector<double> scans;
    std::vector<double> lists;
    long count = 0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        { const TRecoveryScan scan(dir.path()); }
        scans.push_back(timer.nsecsElapsed() / 1e9);
        lists.push_back(listSeconds(folder, count));
    }
    const double scan = median(scans);
    const double list = median(lists);
    std::printf("scan: %.3f s median of %d; plain listing (%ld entries): %.3f s; ratio %.2f\n",
                scan, runs, count, list, list > 0 ? scan / list : 0.0);
    return 0;
}
