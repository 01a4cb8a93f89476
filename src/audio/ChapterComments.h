#pragma once
// TChapterComments: markers and regions as the chapter comments of Vorbis-comment files (FLAC,
// Ogg): CHAPTER001=00:01:02.500 and CHAPTER001NAME=Verse, numbered from 001 in order (with more
// digits past 999). Times have three decimals where whole milliseconds hold the frame exactly,
// else as many (up to nine) as the exact frame needs. A region keeps its end as CHAPTER001END
// (read back; plain chapter readers ignore it).
#include "core/MarkerList.h"

#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>

namespace TChapterComments {

using Comments = QList<QPair<QString, QString>>;  // field name (any case), value

// The chapters among Fields (in time order, whatever their numbers), at SampleRate, each time
// rounded to the nearest frame; malformed times and chapters starting past Frames are skipped
// (Skipped counts them). Never throws.
TMarkerList Read(const Comments &Fields, uint32_t SampleRate, int64_t Frames, int *Skipped = nullptr);
// The comments that hold Markers, in order.
Comments Write(const TMarkerList &Markers, uint32_t SampleRate);
// True for a field name Write produces or Read takes (to drop stale chapters before writing).
bool IsChapterField(const QString &Name);

}  // namespace TChapterComments
