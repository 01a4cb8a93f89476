#pragma once
// DecodeErrorText: a decoding failure put into words for the user, from the audio library's error
// code (BASS_ERROR_*) and, where known, the FFmpeg or system error behind it. Any thread.
#include <QString>

class DecodeErrorText {
public:
    // "the audio data cannot be read: the data is invalid or damaged" and the like: what failed,
    // then why (when Reason, a negative AVERROR, is not 0). Never a bare number.
    static QString of(int Code, int Reason);
    // The words for Reason alone: a table of FFmpeg's errors, the system's text for errno values,
    // else FFmpeg's own description.
    static QString reason(int Reason);
};
