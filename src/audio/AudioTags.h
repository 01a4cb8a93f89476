#pragma once
// TAudioTags: a file's descriptive tags and front cover picture, read and written with TagLib.
// The one place that knows tag formats: opening reads the source's tags, saving writes them
// into the new file (MP3: ID3v2.4 with APIC; FLAC: Vorbis comments and a PICTURE block; WAV:
// an id3 chunk and RIFF INFO; AIFF: an id3 chunk). Plain value; any thread.
#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

class TAudioTags {
public:
    // The fields kept, in display order: title, artist, album, albumartist, date, track, disc,
    // genre, comment, composer (TagLib's property names in lower case).
    static const QStringList &keys();

    // The tags of FileName, read by its content's format (the extension picks TagLib's reader).
    // A file without tags, a format without a reader, and a damaged tag block give empty tags:
    // tags never keep audio from opening. Anything but a regular file (a FIFO, a device) gives
    // empty tags without being opened. Never throws.
    static TAudioTags read(const QString &FileName);
    // Writes the tags into FileName, a complete file of the format Extension names ("mp3",
    // "flac", "wav", "aiff"; other formats are left alone). Empty tags write nothing. Throws
    // EngineError when TagLib cannot save the file.
    void write(const QString &FileName, const QString &Extension) const;

    bool isEmpty() const { return Fields.isEmpty() && Cover.isEmpty(); }
    bool operator==(const TAudioTags &Other) const = default;

    // Sets or (with an empty value) removes one field; false for a key not in keys().
    bool set(const QString &Key, const QString &Value);

    QMap<QString, QString> Fields;  // key of keys() -> value; only non-empty values
    QByteArray Cover;               // the front cover picture's file bytes; empty = none
    QString CoverMimeType;          // "image/jpeg", "image/png", ...
};
