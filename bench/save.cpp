// bench_save [CORPUS_DIR] [OUT_DIR]: saves the 60-minute stereo corpus file as WAV and as
// 128 kbit/s CBR MP3 through the document's save operation, side by side with `cp` of the same
// store and `lame -b 128` of the same WAV. Each figure is printed as soon as it is measured.
// Targets: WAV at most 1.5 x cp, MP3 at most 1.05 x lame.
#include "LargeFile.h"
#include "WaveFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <cstdio>
#include <functional>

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
    const double cp = seconds("cp", [&] { tool("cp", {source, copy}); });
    const double saveWav = seconds("save WAV", [&] { save(doc, wav); });
    const double lame =
        seconds("lame", [&] { tool("lame", {"--quiet", "-b", "128", source, lameMp3}); });
    const double saveMp3 = seconds("save MP3", [&] { save(doc, mp3); });
    for (const QString &f : {copy, wav, lameMp3, mp3})
        QFile::remove(f);

    std::printf("WAV: save %6.2f s   cp   %6.2f s   ratio %.2f (target <= 1.50)\n", saveWav, cp,
                saveWav / cp);
    std::printf("MP3: save %6.2f s   lame %6.2f s   ratio %.2f (target <= 1.05)\n", saveMp3, lame,
                saveMp3 / lame);
    return 0;
}
