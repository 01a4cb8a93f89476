#pragma once
// TWavMarkerChunks: markers and regions in a RIFF WAVE file, as the `cue ` chunk (one point per
// item) with a `LIST`/`adtl` chunk naming them (`labl`) and giving region lengths (`ltxt`), the
// form most audio programs read and write.
#include "core/MarkerList.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>

namespace TWavMarkerChunks {

// What a read found, and what it had to skip (said once to the user, never a failed open).
struct ReadResult {
    TMarkerList Markers;
    int Skipped = 0;  // points past the audio, duplicate ids, labels without a point, ...
};

// Reads the markers of a whole RIFF WAVE (or RF64) file image. Frames is the audio's length:
// points past it are skipped and regions are cut back to it. Never throws; anything malformed
// is skipped.
ReadResult Read(const QByteArray &File, int64_t Frames);
// Reads from the bodies of a `cue ` chunk and of a `LIST` chunk (starting with "adtl").
ReadResult ReadChunks(const QByteArray &Cue, const QByteArray &AdtlList, int64_t Frames);
// The `cue ` and `LIST`/`adtl` chunks (headers included, each padded to even length) that hold
// Markers; empty when there are none. Positions past 2^32 - 1 frames cannot be held and are
// left out.
QByteArray Write(const TMarkerList &Markers);

}  // namespace TWavMarkerChunks
