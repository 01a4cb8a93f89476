// bench_save [CORPUS_DIR] [OUT_DIR]: saves the 60-minute stereo corpus file as WAV and as
// 128 kbit/s CBR MP3 through the document's save operation, side by side with `cp` of the same
// store and `lame -b 128` of the same WAV. Each figure is printed as soon as it is measured.
// The WAV save flushes its file to the disk before it replaces anything, so it also runs beside
// `cp` followed by `sync FILE` (the same bytes made as durable); REPS runs each (default 5),
// alternating, each after an untimed `sync`; medians. Targets: WAV at most 1.3 x cp, MP3 at most
// 1.05 x lame. WAV_ONLY=1 leaves out the MP3 pair.
#include "core/LargeFile.h"
#include "document/WaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

double seconds(const char *label, const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    const double s = timer.nsecsElapsed() / 1e9;
    std::printf("%-10s %7.2f s\n", label, s);
    std::fflush(stdout);
    return s;
}

void tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0)
        std::fprintf(stderr, "%s failed\n", qPrintable(program));
}

void save(Twavefile &doc, const QString &target)
{
    QEventLoop loop;
    const auto connection = QObject::connect(&doc, &Twavefile::OnReady, &loop, &QEventLoop::quit);
    QObject::connect(&doc, &Twavefile::OnMessage,
                     [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    if (doc.SaveRange(target, 0, int(doc.Samples)))
        loop.exec();
    QObject::disconnect(connection);
}

double median(std::vector<double> Values)
{
    std::sort(Values.begin(), Values.end());
    const size_t n = Values.size();
    return n == 0 ? 0 : n % 2 ? Values[n / 2] : (Values[n / 2 - 1] + Values[n / 2]) / 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString corpus = argc > 1 ? argv[1] : QStringLiteral("/tmp/tarvelo-corpus");
    const QString outDir = argc > 2 ? argv[2] : corpus;
    const QString source = corpus + "/long.wav";
    if (!QFile::exists(source)) {
        std::fprintf(stderr, "%s missing: run shared/bench/make-corpus.sh first\n",
                     qPrintable(source));
        return 1;
    }

    Twavefile doc;
    doc.TempFolder = outDir;
    doc.Store = std::make_unique<TLargeFile>(source, false, 0);
    TWaveHeader header;
    doc.Store->ReadHeader(&header);
    doc.SetHeader(header);
    doc.Ready = true;
    doc.AskMp3Settings = [](TMP3Settings &s) {
        s = TMP3Settings{};
        s.Mode = 0;
        s.Bitrate = 128;
        return true;
    };

    const QString copy = outDir + "/bench-cp.wav";
    const QString wav = outDir + "/bench-save.wav";
    const QString lameMp3 = outDir + "/bench-lame.mp3";
    const QString mp3 = outDir + "/bench-save.mp3";
    std::printf("%.1f min, %u channels, %u Hz\n", doc.Samples / double(doc.SampleRate) / 60,
                doc.Channels, doc.SampleRate);
    const int reps = std::max(1, std::getenv("REPS") ? std::atoi(std::getenv("REPS")) : 5);
    std::vector<double> cps, syncedCps, saves;
    for (int i = 0; i < reps; ++i) {
        tool("sync", {});
        cps.push_back(seconds("cp", [&] { tool("cp", {source, copy}); }));
        QFile::remove(copy);
        tool("sync", {});
        syncedCps.push_back(seconds("cp + sync", [&] {
            tool("cp", {source, copy});
            tool("sync", {copy});
        }));
        QFile::remove(copy);
        tool("sync", {});
        saves.push_back(seconds("save WAV", [&] { save(doc, wav); }));
        QFile::remove(wav);
    }
    const double cp = median(cps);
    const double syncedCp = median(syncedCps);
    const double saveWav = median(saves);
    // WAV_ONLY=1 leaves out the MP3 pair (over a minute each for the hour).
    const bool mp3Too = !std::getenv("WAV_ONLY");
    const double lame = !mp3Too ? 0
        : seconds("lame", [&] { tool("lame", {"--quiet", "-b", "128", source, lameMp3}); });
    const double saveMp3 = !mp3Too ? 0 : seconds("save MP3", [&] { save(doc, mp3); });
    for (const QString &f : {copy, wav, lameMp3, mp3})
        QFile::remove(f);

    std::printf("WAV (medians of %d): save %6.2f s   cp %6.2f s   ratio %.2f (target <= 1.30)\n",
                reps, saveWav, cp, saveWav / cp);
    std::printf("                   save %6.2f s   cp + sync %6.2f s   ratio %.2f\n", saveWav,
                syncedCp, saveWav / syncedCp);
    if (mp3Too)
        std::printf("MP3: save %6.2f s   lame %6.2f s   ratio %.2f (target <= 1.05)\n", saveMp3,
                    lame, saveMp3 / lame);
    return 0;
}
