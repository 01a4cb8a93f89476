#pragma once
// TMp3SourceInfo: how an MP3 file was encoded, read from its first audio frame, so that saving
// it again as MP3 can propose the same mode and bitrate. Knows the frame header, the ID3v2 tag
// before it and the "Xing"/"Info"/"VBRI" frames encoders put first. Any thread.
#include <QByteArray>
#include <QString>

struct TMp3SourceInfo {
    bool Valid = false;  // an MPEG layer III frame was found
    int Mode = 0;        // 0 constant bitrate, 1 variable bitrate (as TMP3Settings::Mode)
    int Bitrate = 0;     // kbit/s of the first frame (the constant bitrate)

    // Reads the start of FileName; not Valid when it cannot be read or holds no MP3 frame.
    static TMp3SourceInfo fromFile(const QString &FileName);
    // The same for the first bytes of a file.
    static TMp3SourceInfo fromBytes(const QByteArray &Head);
};
