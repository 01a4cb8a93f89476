#pragma once
// The peak scans that build a state's index (TIndexData: Channels entries {min, max} per block of
// IndexBlockFrames frames, the last block possibly shorter).
#include "core/PeakIndex.h"
#include "core/StoreKind.h"

#include <functional>
#include <vector>

class TLargeFile;

namespace IndexScan {

// Samples: Frames * Channels interleaved 16-bit samples (Frames >= 1, Channels 1..8).
// Writes Channels entries {min, max} to Out, channel 0 first.
void scanBlock(const int16_t *Samples, int Frames, int Channels, TIndexType *Out);
// The same over float samples: the entries stay on the 16-bit scale (they serve drawing and the
// level display): the smallest and largest finite value of the channel × 32768, rounded to
// nearest and clipped (SampleConvert::nearest16). NaN and infinities are left out; a channel
// without a finite value in the block gets {0, 0}.
void scanBlock(const float *Samples, int Frames, int Channels, TIndexType *Out);
// Either of the above for samples of Kind.
void scanBlock(TStoreKind Kind, const void *Samples, int Frames, int Channels, TIndexType *Out);

// The largest magnitude among Count float samples, NaN and infinities left out; 0 when there is
// no finite sample. Vectorised as the block scans are (normalize's peak of a float document).
float finitePeak(const float *Samples, int64_t Count);

// Index blocks of a store of Frames frames (0 for a channel count the index does not cover).
uint64_t blockCount(int64_t Frames, int Channels);

// Scans index blocks [FromBlock, ToBlock) of Store (Frames frames of Channels channels) into
// Index, which is already sized for the whole store. Throws the store's errors.
void scanStore(TLargeFile &Store, int64_t Frames, int Channels, uint64_t FromBlock,
               uint64_t ToBlock, TIndexData &Index);

// A run of frames of a new state: Frames frames from the old store starting at Source, or
// silence when Source is negative.
struct Piece {
    int64_t Frames = 0;
    int64_t Source = -1;
};

// The index of a new state made of Pieces (in order) of the old store (OldFrames frames; its
// index OldIndex, or null when it has none to trust): entries of whole old blocks that land on
// whole new blocks are taken over, silent blocks are {0, 0}, the rest is scanned from Old.
// Polls Stopped once per 64 Ki frames and returns early (an incomplete index) when it says so.
// Any thread: reads Old with pread only.
TIndexData ofPieces(TLargeFile &Old, int64_t OldFrames, const TIndexData *OldIndex,
                    int Channels, const std::vector<Piece> &Pieces,
                    const std::function<bool()> &Stopped);

} // namespace IndexScan
