#pragma once
// SaveVerifier: reads a finished save back through its descriptor before it may replace
// anything: the size is what was written, the container's own sizes agree with it and with the
// frames written at the depth written (RF64's 64-bit sizes for a WAV file past 4 GB), the audio
// starts where it should, and the tags read back as they were given. An Ogg file (Opus, Vorbis)
// is read page by page: each page's CRC, one stream in order, its end marked, and the last
// granule position equal to the frames written.
#include <QString>
#include <cstdint>

class TAudioTags;

struct SaveExpectation {
    QString Extension;    // "mp3", "wav", "aiff", "flac", "opus", "ogg"
    int64_t Size = 0;     // the bytes written, tags included
    int64_t Origin = 0;   // where the encoder's bytes start (after a leading tag)
    int64_t Frames = 0;   // sample frames written, at the rate the file holds (Opus: 48 kHz)
    int BlockAlign = 0;   // bytes of one frame at the depth written (WAV, AIFF, FLAC); 0 = any
    const TAudioTags *Tags = nullptr;
};

namespace SaveVerifier {

// Throws EngineError naming what is wrong with the file open as Fd.
void check(int Fd, const SaveExpectation &Expected);

} // namespace SaveVerifier
