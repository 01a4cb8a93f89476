#pragma once
// TSaveReport: what a save did to the samples, for the user: the depth it wrote, the depth the
// document's samples have, whether the reduction was dithered, and how many samples were clipped
// or were NaN or infinite and written as 0. Written by the save (worker), read after OnReady.
#include "audio/SampleDepth.h"

#include <QString>
#include <cstdint>

struct TSaveReport {
    TSampleDepth From = TSampleDepth::Int16;  // the resolution of the document's samples
    TSampleDepth To = TSampleDepth::Int16;    // what the file holds (MP3: what the encoder took)
    bool Reduced = false;
    bool Dithered = false;
    int64_t Clipped = 0;
    int64_t NonFinite = 0;
    bool Written = false;  // the save completed: the file holds what this says
    bool TagsLeftOut = false;  // the tags could not be written into this file (RF64)
    int64_t MarkersLeftOut = 0;  // markers and regions this file could not hold (RF64)
    int64_t MarkersRounded = 0;  // positions moved to whole milliseconds (MP3 chapters)
    // The samples came from 32-bit integers, which the float store holds at 24-bit precision.
    bool Precision24 = false;

    // Whether the user must be told: a reduction, a clipped or a non-finite sample, lost tags
    // or markers, moved markers, lost precision.
    bool Noteworthy() const
    {
        return Reduced || Clipped > 0 || NonFinite > 0 || TagsLeftOut || MarkersLeftOut > 0
            || MarkersRounded > 0 || Precision24;
    }
    // Adds what the save of one more piece (an export's) did: counts summed, flags joined.
    void Merge(const TSaveReport &Piece);
    // One or more sentences saying so ('' when not Noteworthy), e.g. "Saved as 16-bit from
    // 24-bit samples, with dither. 12 samples were clipped."
    QString Text() const;
};
