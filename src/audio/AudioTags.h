#pragma once
// TAudioTags: a file's descriptive tags and front cover picture, read and written with TagLib.
// The one place that knows tag formats: opening reads the source's tags, saving puts them into
// the new file as bytes rendered here (MP3: ID3v2.4 with APIC; FLAC: Vorbis comments and a
// PICTURE block; WAV: an id3 chunk and RIFF INFO; AIFF: an id3 chunk; Opus and Ogg Vorbis:
// Vorbis comments the encoder writes) and reads them back.
// Plain value; any thread.
#include "core/MarkerList.h"

#include <QByteArray>
#include <QList>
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
    // The tags as a save stores them in a new file of the format Extension ("mp3", "flac",
    // "wav", "aiff"; another format, or empty tags: nothing), for the save to write itself:
    // MP3 a whole ID3v2.4 tag (padding included) to put before the audio; WAV a "LIST" INFO and
    // an "ID3 " chunk, AIFF an "ID3 " chunk, to append after the audio (each padded to an even
    // size); FLAC a VORBIS_COMMENT and a PICTURE metadata block (last-block flags clear). Throws
    // EngineError when the tags cannot be held (a FLAC block over 16 MiB).
    QByteArray render(const QString &Extension) const;
    // The tags as Vorbis comments for an Ogg stream's comment header (Opus, Vorbis), each
    // "KEY=value" in UTF-8, the cover as a METADATA_BLOCK_PICTURE (a FLAC picture block in
    // base64); the encoder writes them itself.
    QList<QByteArray> vorbisComments() const;
    // The same followed by Markers (at SampleRate) as chapter comments (TChapterComments), as a
    // FLAC file keeps them.
    QList<QByteArray> vorbisComments(const TMarkerList &Markers, uint32_t SampleRate) const;
    // The same with Markers (at SampleRate) kept where the format keeps them (TAudioMarkers):
    // MP3 chapter frames in the ID3v2 tag, WAV `cue ` and `LIST`/`adtl` chunks after the tag
    // chunks, an AIFF `MARK` chunk, FLAC chapter comments in the comment block.
    QByteArray render(const QString &Extension, const TMarkerList &Markers, uint32_t SampleRate) const;
    // The tags of the file open as Fd (through a duplicate; Fd stays open), a file of one of the
    // formats render() knows or "opus", "ogg", read as read() reads it. *Valid: whether TagLib
    // could read the file.
    static TAudioTags read(int Fd, const QString &Extension, bool *Valid);

    bool isEmpty() const { return Fields.isEmpty() && Cover.isEmpty(); }
    bool operator==(const TAudioTags &Other) const = default;

    // Sets or (with an empty value) removes one field; false for a key not in keys().
    bool set(const QString &Key, const QString &Value);

    QMap<QString, QString> Fields;  // key of keys() -> value; only non-empty values
    QByteArray Cover;               // the front cover picture's file bytes; empty = none
    QString CoverMimeType;          // "image/jpeg", "image/png", ...
};
