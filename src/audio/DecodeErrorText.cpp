/*
 * Turns a decoding failure into translated text for the user: `of` picks a phrase for the
 * library's error code and, when a reason is given, appends the words from `reason`. `reason`
 * checks a table of FFmpeg codes first, then system errno values, then FFmpeg's own description.
 */
#include "audio/DecodeErrorText.h"

#include "audio/AudioLibrary.h"

#include <QCoreApplication>

extern "C" {
#include <libavutil/error.h>
}

#include <cstring>

namespace {

// Translations are looked up under the context "DecodeErrorText".
QString tr(const char *Text)
{
    return QCoreApplication::translate("DecodeErrorText", Text);
}

// The largest errno value; FFmpeg's own codes lie far below -4095.
constexpr int MaxErrno = 4095;

} // namespace

QString DecodeErrorText::of(int Code, int Reason)
{
    QString what;
    switch (Code) {
    case BASS_ERROR_FILEOPEN: what = tr("the file cannot be opened"); break;
    case BASS_ERROR_FORMAT: what = tr("no audio in a known format was found"); break;
    case BASS_ERROR_DECODE: what = tr("the audio data cannot be read"); break;
    case BASS_ERROR_CANCEL: what = tr("cancelled"); break;
    case BASS_ERROR_INIT:
    case BASS_ERROR_HANDLE:
    case BASS_ERROR_ILLPARAM:
    case BASS_ERROR_NOTAVAIL: what = tr("the decoder was used wrongly"); break;
    default: what = tr("the decoder failed"); break;
    }
    // A Reason of 0 means the code says everything, so no ": …" suffix is added.
    if (Reason == 0)
        return what;
    return what + QStringLiteral(": ") + reason(Reason);
}

QString DecodeErrorText::reason(int Reason)
{
    switch (Reason) {
    case AVERROR_INVALIDDATA: return tr("the data is invalid or damaged");
    case AVERROR_EOF: return tr("the file ends too early");
    case AVERROR_PATCHWELCOME: return tr("the file uses a feature that is not supported");
    case AVERROR_DECODER_NOT_FOUND: return tr("there is no decoder for this kind of audio");
    case AVERROR_DEMUXER_NOT_FOUND: return tr("the file's format is not known");
    case AVERROR_STREAM_NOT_FOUND: return tr("the file holds no audio");
    case AVERROR(ENOMEM): return tr("there is not enough memory");
    default: break;
    }
    // The system's text, in its language; an errno it has no name for reads "Unknown error N".
    if (Reason < 0 && Reason >= -MaxErrno) {
        // For example, Reason -2 gives strerror(2). An errno the system has no name for gets the
        // generic phrase instead.
        if (::strerrorname_np(-Reason))
            return QString::fromLocal8Bit(std::strerror(-Reason));
        return tr("an error the decoder did not explain");
    }
    char text[128] = {};
    // av_strerror returns 0 only when it found a description. The zeroed buffer keeps the text
    // terminated.
    if (av_strerror(Reason, text, sizeof text) == 0)
        return QString::fromUtf8(text);
    return tr("an error the decoder did not explain");
}
