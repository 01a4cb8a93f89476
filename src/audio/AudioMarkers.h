#pragma once
// TAudioMarkers: markers and regions in audio files, the one place that knows where each format
// keeps them. WAV: `cue ` points with `LIST`/`adtl` labels (TWavMarkerChunks); FLAC (and Ogg
// Vorbis, Opus when read): CHAPTERnnn Vorbis comments (TChapterComments); MP3: ID3v2 chapter
// frames (CHAP, one per item, start == end for a marker, listed in order by a CTOC frame), in
// milliseconds; AIFF: a MARK chunk, which holds positions only: a region is written as two
// markers, NAME at its start and NAME + EndSuffix at its end, and such a pair is read back as the
// region. Reading never fails: what is malformed or out of range is skipped and counted.
// Plain functions; any thread.
#include "core/MarkerList.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

namespace TagLib::ID3v2 {
class Tag;
}

namespace TAudioMarkers {

// The name suffix of a region's end marker in AIFF.
inline constexpr char EndSuffix[] = " (end)";

// The most markers and regions a file gives: the first ones in time are kept, the rest left out
// and counted, so a file built to hold millions costs a bounded time and memory to open.
inline constexpr qsizetype MaxMarkers = 100'000;

struct ReadResult {
    TMarkerList Markers;
    int Skipped = 0;  // items (or whole chunks) that could not be taken
    qsizetype LeftOut = 0;  // items past the first MaxMarkers
    bool Cancelled = false;  // the read stopped when asked to: Markers are incomplete
};

// Polled between steps of a read; true ends it.
using CancelCheck = std::function<bool()>;

// The markers of FileName (a regular file; anything else gives none), by its extension ("wav",
// "flac", "mp3", "aiff"/"aif", "ogg", "opus"), at SampleRate frames per second; Frames is the
// audio's length: items past it are skipped, regions cut back to it. O(n log n) in the items
// found, and at most MaxMarkers kept.
ReadResult Read(const QString &FileName, uint32_t SampleRate, int64_t Frames,
                const CancelCheck &Cancelled = {});

// Adds Markers to an ID3v2 tag as CHAP frames and one top-level, ordered CTOC frame.
void AddChapters(TagLib::ID3v2::Tag &Tag, const TMarkerList &Markers, uint32_t SampleRate);
// The AIFF `MARK` chunk (header included, padded to even length) holding Markers; empty when
// there are none. Positions past 2^32 - 1 frames cannot be held and are left out.
QByteArray AiffMarkChunk(const TMarkerList &Markers);
// Markers from the body of a `MARK` chunk (see EndSuffix for regions): a start is paired with
// the first unused end marker of its name that follows it in the chunk and lies later in time.
ReadResult ReadAiffMarkChunk(const QByteArray &Body, int64_t Frames,
                             const CancelCheck &Cancelled = {});
// How many positions of Markers (starts and region ends) an ID3v2 chapter, which counts whole
// milliseconds, cannot hold exactly at SampleRate.
qsizetype RoundedToMs(const TMarkerList &Markers, uint32_t SampleRate);

// Markers as a save of the frames [Start, Stop) holds them: those inside, moved to its start.
TMarkerList InRange(const TMarkerList &Markers, int64_t Start, int64_t Stop);

}  // namespace TAudioMarkers
