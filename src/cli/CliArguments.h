#pragma once
// The parsed command line of tarvelo-cli:
//   tarvelo-cli [OPTIONS] INPUT [STEP ARGS...]...
// Options may stand anywhere. --temp and --quiet apply to the whole run; the MP3 options,
// --flac-level, --bits, --no-dither, --opus-bitrate and --vorbis-quality apply to the saves that follow them. Positions and lengths are frames (non-negative 32-bit).
#include "cli/CliStep.h"

#include <QString>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <vector>

class CliArguments {
public:
    // Parses the arguments after the program name. Throws UsageError with a one-line message.
    static CliArguments parse(const QStringList &arguments);
    // The arguments after the program name as given (bytes) turned into text. Throws UsageError
    // naming the first argument that is not valid UTF-8: a file name like that could not be
    // used with the very bytes given, so it is refused rather than read or written under another.
    static QStringList decode(const QList<QByteArray> &arguments);
    // The short usage text printed with every usage error and by --help.
    static QString usage();

    QString input;
    QString tempFolder;      // '' = the default folder of the store files
    bool quiet = false;      // no progress line
    bool times = false;      // print each step's wall time on stderr (for bench/run.sh)
    bool help = false;       // --help: print the usage and do nothing else
    bool normalizedDownMix = false;  // --normalized-downmix given so far (later channels steps)
    // --record SOURCE SECONDS: the document is a take of SECONDS from the input SOURCE
    // ("default": the server's default) instead of an INPUT file; --record-rate, --record-channels
    // and --record-float say its format (48000 Hz, 2 channels, 16-bit by default).
    bool record = false;
    QString recordSource;
    double recordSeconds = 0.0;
    int32_t recordRate = 48000;
    int32_t recordChannels = 2;
    bool recordFloat = false;
    std::vector<CliStep> steps;
    // Batch: more input files after the first (before the first step), --batch FILE-LIST,
    // --out PATTERN, --jobs N (0: every core), --chain FILE, --existing skip|replace|rename.
    QStringList moreInputs;
    QString batchList;
    QString outPattern;
    QString chainFile;
    int jobs = 0;
    QString existing = QStringLiteral("skip");
    // The save options in force at the end of the command line (for the save --out makes).
    CliStep finalOptions;
    // Whether the run is a batch: any of its options, or more than one input.
    bool batch() const
    {
        return !moreInputs.isEmpty() || !batchList.isEmpty() || !outPattern.isEmpty()
               || !chainFile.isEmpty();
    }

private:
    // --stretch and --formants as they stand so far: later tempo and pitch steps take them.
    TStretchSettings m_stretch;
    // Applies the option at arguments[i] (consuming its value); false when it is not an option.
    bool takeOption(const QStringList &arguments, qsizetype &i, TMP3Settings &mp3,
                    int32_t &flacLevel, CliDepth &depth, TOpusSettings &opus, TVorbisSettings &vorbis);
};
