#pragma once
// TagPlacement: puts a save's tags into its new file through the file's descriptor, where the
// format keeps them and without moving the audio: MP3's ID3v2 tag before the audio (the writer
// starts after it), the WAV and AIFF tag chunks appended after it, FLAC's blocks into the room
// the encoder left in its header for them. Every byte is written by us and checked, so a full
// disk or a size limit fails the save instead of leaving a file whose tags were lost.
#include "audio/AudioTags.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class TagPlacement {
public:
    // Renders Tags, with Markers at SampleRate, for Extension ("mp3", "wav", "aiff", "flac").
    // Throws EngineError when the format cannot hold them.
    TagPlacement(const TAudioTags &Tags, const QString &Extension, const TMarkerList &Markers = {},
                 uint32_t SampleRate = 0);

    // Where the writer's own bytes start in the file (after MP3's tag; else 0).
    int64_t Origin() const;
    // The bytes of header room a FLAC writer is to leave for the tags; 0 for other formats.
    uint32_t FlacRoom() const;
    // Before the writer starts: writes what goes first (MP3's tag) into Fd.
    void Begin(int Fd) const;
    // After the writer closed, its file ending at byte End: writes the rest of the tags into Fd
    // and fixes the container's size. The size the whole file has now.
    int64_t Finish(int Fd, int64_t End) const;

private:
    void fillFlacRoom(int Fd) const;

    QString m_extension;
    QByteArray m_bytes;
};
