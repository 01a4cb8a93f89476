#pragma once
// TAudioFormats: the audio file formats a user opens, as Open's file filters list them and the
// properties window names them. Which of them open is the linked FFmpeg's decision: Open lists
// only those whose demuxer FFmpeg has, and anything else is still tried when given by name.
#include <QString>
#include <QStringList>
#include <vector>

struct TAudioFormat {
    QString Name;            // shown in filters and the properties window ("Ogg Vorbis")
    QStringList Extensions;  // lower case, without the point, preferred first
    const char *Demuxer;     // FFmpeg's input format name that reads it
};

class TAudioFormats {
public:
    // Every format we offer, in filter order (MP3, WAV, WMA, AIFF, FLAC, Ogg Vorbis, Opus,
    // M4A/AAC, WavPack, then the rarer ones).
    static const std::vector<TAudioFormat> &known();
    // Those of known() whose demuxer the linked FFmpeg has.
    static std::vector<TAudioFormat> available();
    // The name of the format whose extensions hold Extension (any case, without the point);
    // '' when none does.
    static QString nameOfExtension(const QString &Extension);
};
