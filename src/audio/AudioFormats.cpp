/*
 * Holds one fixed table of audio formats (names, lower-case extensions and FFmpeg demuxer names)
 * and answers two questions from it: which entries the linked FFmpeg can read, and which format
 * name an extension belongs to.
 */
#include "audio/AudioFormats.h"

extern "C" {
#include <libavformat/avformat.h>
}

const std::vector<TAudioFormat> &TAudioFormats::known()
{
    // The table is built once, on the first call. Opus shares the ogg demuxer with Ogg Vorbis and
    // MP2 shares the mp3 one, so each pair is available or missing together.
    static const std::vector<TAudioFormat> formats{
        {QStringLiteral("MP3"), {QStringLiteral("mp3")}, "mp3"},
        {QStringLiteral("WAV"), {QStringLiteral("wav")}, "wav"},
        {QStringLiteral("WMA"), {QStringLiteral("wma")}, "asf"},
        {QStringLiteral("AIFF"), {QStringLiteral("aiff"), QStringLiteral("aif"), QStringLiteral("aifc")},
         "aiff"},
        {QStringLiteral("FLAC"), {QStringLiteral("flac")}, "flac"},
        {QStringLiteral("Ogg Vorbis"), {QStringLiteral("ogg"), QStringLiteral("oga")}, "ogg"},
        {QStringLiteral("Opus"), {QStringLiteral("opus")}, "ogg"},
        {QStringLiteral("M4A/AAC"), {QStringLiteral("m4a"), QStringLiteral("m4b"), QStringLiteral("aac")},
         "mp4"},
        {QStringLiteral("WavPack"), {QStringLiteral("wv")}, "wv"},
        {QStringLiteral("Monkey's Audio"), {QStringLiteral("ape")}, "ape"},
        {QStringLiteral("Musepack"), {QStringLiteral("mpc")}, "mpc"},
        {QStringLiteral("True Audio"), {QStringLiteral("tta")}, "tta"},
        {QStringLiteral("MP2"), {QStringLiteral("mp2")}, "mp3"},
        {QStringLiteral("AC-3"), {QStringLiteral("ac3")}, "ac3"},
        {QStringLiteral("AMR"), {QStringLiteral("amr")}, "amr"},
        {QStringLiteral("Core Audio"), {QStringLiteral("caf")}, "caf"},
        {QStringLiteral("Sun Audio"), {QStringLiteral("au"), QStringLiteral("snd")}, "au"},
        {QStringLiteral("Matroska Audio"), {QStringLiteral("mka"), QStringLiteral("weba")},
         "matroska"},
    };
    return formats;
}

std::vector<TAudioFormat> TAudioFormats::available()
{
    std::vector<TAudioFormat> result;
    for (const TAudioFormat &format : known()) {
        // A null result means this FFmpeg build has no such demuxer, so the entry is left out; the
        // table order is kept.
        if (av_find_input_format(format.Demuxer))
            result.push_back(format);
    }
    return result;
}

QString TAudioFormats::nameOfExtension(const QString &Extension)
{
    // Extensions are stored in lower case, so "AIF" becomes "aif" and yields "AIFF". No extension
    // appears in two entries, so the first match is the only one.
    const QString lower = Extension.toLower();
    for (const TAudioFormat &format : known()) {
        if (format.Extensions.contains(lower))
            return format.Name;
    }
    return {};
}
